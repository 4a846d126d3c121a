/*
 * Runs one batch add of devices. Start takes lines from a dialog, parses them, notes the rejected
 * lines, sends one add request per parsed device and tallies the expected answers by serial.
 * Answers come in through TakeRefusal and OnAdded. Finish reports once no answer is open or when
 * the single-shot wait fires, and Stop ends a batch without a report.
 */
#include "ui/devices/device_batch_add.h"

#include <QPushButton>

#include "core/devices/device_batch.h"
#include "core/link/link_port.h"
#include "core/link/requests.h"
#include "core/model/language.h"
#include "ui/devices/dlg_dev_add_mult.h"
#include "ui/devices/page_support.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"

using ui::T;

DeviceBatchAdd::DeviceBatchAdd(ui::Services& services, LinkPort& link, QPushButton& button,
                               QWidget& parent)
    : m_services(services), m_link(link), m_button(button), m_parent(parent) {
    // The timeout calls Finish, which does nothing when the batch has already finished.
    m_answerWait.setSingleShot(true);
    connect(&m_answerWait, &QTimer::timeout, this, &DeviceBatchAdd::Finish);
}

void DeviceBatchAdd::Start() {
    // A second Start while answers are awaited is ignored.
    if (m_running) return;
    CDlgDevAddMult dialog(&m_parent);
    if (m_services.execDialog(dialog) != QDialog::Accepted || dialog.Result().empty()) return;
    const devices::BatchParse parsed =
        devices::ParseBatch(dialog.Result(), devices::DatesOfAdd(devices::Today(m_services)));
    // Input with no device and no rejected line ends quietly, with no box.
    if (parsed.devices.empty() && parsed.shortLines.empty() && parsed.quoteLines.empty()) return;
    m_notes.clear();
    for (int line : parsed.shortLines)
        m_notes += T({"line %1: fewer than 6 fields, not added", "第%1行: 少于6个字段，未添加"})
                       .arg(line) +
                   "\n";
    for (int line : parsed.quoteLines)
        m_notes += T({"line %1: a single quote in the name or serial, not added",
                      "第%1行: 名称或序号含单引号，未添加"})
                       .arg(line) +
                   "\n";
    m_answers = devices::AnswerTally();
    m_notSent = 0;
    m_running = true;
    m_button.setEnabled(false);
    // Sent back to back: the answers come on this thread after this loop.
    for (const DeviceFields& d : parsed.devices) {
        m_answers.Expect(d.serial);
        // A request that could not be sent is withdrawn from the tally, so it is not awaited, and
        // counted as not sent.
        if (!m_link.Send(requests::AddDevice(d))) {
            m_answers.Withdraw(d.serial);
            ++m_notSent;
        }
    }
    // When nothing is open (every send failed, or only rejected lines), the summary comes at once.
    if (m_answers.Open() == 0)
        Finish();
    else
        m_answerWait.start(m_answerWaitMs);
}

bool DeviceBatchAdd::TakeRefusal(const std::string& reason) {
    if (!m_running) return false;
    m_answers.Refuse(reason);
    if (m_answers.Open() == 0) Finish();
    return true;
}

// The serial is read under the data lock, and the block releases it before Finish can open a box.
// A device missing from the cache leaves the serial empty.
void DeviceBatchAdd::OnAdded(int id) {
    if (!m_running) return;
    std::string serial;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        if (const DeviceRecord* d = data.devices.Find(id)) serial = d->serial();
    }
    if (m_answers.Confirm(serial) && m_answers.Open() == 0) Finish();
}

// Unlike Finish, no summary is shown.
void DeviceBatchAdd::Stop() {
    m_running = false;
    m_answerWait.stop();
    m_button.setEnabled(true);
}

void DeviceBatchAdd::Finish() {
    if (!m_running) return;
    m_running = false;
    m_answerWait.stop();
    m_button.setEnabled(true);
    devices::RunCounts c;
    c.sent = m_answers.Expected();
    c.confirmed = m_answers.Confirmed();
    c.refused = m_answers.Refused();
    c.unanswered = m_answers.Open();
    c.notSent = m_notSent;
    QString text = QString::fromStdString(devices::RunSummary(c, ChineseUi()));
    for (const std::string& reason : m_answers.Reasons())
        text += "\n" + QString::fromStdString(reason);
    if (!m_notes.isEmpty()) text += "\n" + m_notes.trimmed();
    // The Information icon is used only when every count is complete and no line was left out.
    const bool clean = c.Complete() && m_notes.isEmpty();
    m_services.showMessage(&m_parent,
                           clean ? ui::Services::Icon::Information : ui::Services::Icon::Error,
                           T(devices::kTitleTip), text);
}
