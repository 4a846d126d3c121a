/*
 * Runs a paid renewal of many devices. Start asks for months and fee in CDlgPay, then a
 * RenewalPump sends the queue in steps on the pump timer while a second timer shows how many
 * remain. Sent ids are tallied as strings. TakeRefusal and OnRenewed finish the run once the pump
 * is done and nothing is open; otherwise the single-shot wait ends it. Stop drops the run with no
 * report.
 */
#include "ui/devices/device_renewal.h"

#include <QLabel>
#include <QPushButton>

#include "core/link/link_port.h"
#include "core/model/language.h"
#include "ui/devices/dlg_pay.h"
#include "ui/devices/page_support.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"

using ui::T;

DeviceRenewal::DeviceRenewal(ui::Services& services, LinkPort& link, QPushButton& button,
                             QLabel& progress, QWidget& parent)
    : m_services(services), m_link(link), m_button(button), m_progress(progress), m_parent(parent) {
    connect(&m_pumpTimer, &QTimer::timeout, this, &DeviceRenewal::Pump);
    connect(&m_progressTimer, &QTimer::timeout, this, &DeviceRenewal::ShowProgress);
    m_answerWait.setSingleShot(true);
    connect(&m_answerWait, &QTimer::timeout, this, &DeviceRenewal::Finish);
}

void DeviceRenewal::SetTimings(int pumpMs, int progressMs, int answerWaitMs) {
    m_pumpMs = pumpMs;
    m_progressMs = progressMs;
    m_answerWaitMs = answerWaitMs;
}

void DeviceRenewal::Start(std::vector<int> queue) {
    // A second renewal would drop the first one's queue: the button is disabled meanwhile,
    // and a command that still gets here does nothing.
    if (m_running) return;
    if (devices::ShowRefusal(m_services, &m_parent, devices::CheckRenewalTicks(queue.size())))
        return;
    // The dialog opens with the last chosen months and fee, so a later renewal starts from them.
    CDlgPay dialog(m_services, queue.size(), m_payMonths, m_payFee, &m_parent);
    if (m_services.execDialog(dialog) != QDialog::Accepted) return;
    m_payMonths = dialog.Months();
    m_payFee = dialog.Fee();
    // The amounts depend on how many devices are in the queue.
    const devices::RenewalAmounts amounts =
        devices::ComputeAmounts(m_payMonths, m_payFee, queue.size());
    m_pump = devices::RenewalPump(std::move(queue), m_payMonths, amounts);
    m_answers = devices::AnswerTally();
    m_running = true;
    m_button.setEnabled(false);
    m_answerWait.stop();
    // Both timers repeat: the pump ticks every m_pumpMs until it is done.
    m_pumpTimer.start(m_pumpMs);
    m_progressTimer.start(m_progressMs);
}

void DeviceRenewal::Pump() {
    const ClientData& data = m_link.Data();
    // The existence check takes the lock for each id, and the sender returns whether the frame
    // went out; Tick gives back the ids it sent.
    const std::vector<int> sent = m_pump.Tick(
        [&data](int id) {
            auto lock = data.Lock();
            return data.devices.Find(id) != nullptr;
        },
        [this](const std::string& frame) { return m_link.Send(frame); });
    // Answers reach this thread only after this tick, so expecting them now is in time.
    for (int id : sent) m_answers.Expect(std::to_string(id));
    // Once the queue is done pumping stops, and either the run finishes now or the answer wait
    // starts.
    if (!m_pump.Done()) return;
    m_pumpTimer.stop();
    if (m_answers.Open() == 0)
        Finish();
    else
        m_answerWait.start(m_answerWaitMs);
}

// Updates stop once the pump is done; Finish writes the last text.
void DeviceRenewal::ShowProgress() {
    if (m_pump.Done()) {
        m_progressTimer.stop();
        return;
    }
    m_progress.setText(
        T(devices::kRenewalRemaining)
            .replace("%d", QString::number(static_cast<qulonglong>(m_pump.Remaining()))));
}

bool DeviceRenewal::TakeRefusal(const std::string& reason) {
    if (!m_running) return false;
    m_answers.Refuse(reason);
    FinishWhenAnswered();
    return true;
}

void DeviceRenewal::OnRenewed(int id) {
    // Ids are matched as decimal strings, as Pump expected them: id 42 confirms "42".
    if (m_running && m_answers.Confirm(std::to_string(id))) FinishWhenAnswered();
}

// An answer that arrives while the pump is still sending does not finish the run; the end of Pump
// checks again.
void DeviceRenewal::FinishWhenAnswered() {
    if (m_pump.Done() && m_answers.Open() == 0) Finish();
}

void DeviceRenewal::Stop() {
    m_running = false;
    m_pumpTimer.stop();
    m_progressTimer.stop();
    m_answerWait.stop();
    // The stopped run's queue is dropped.
    m_pump = devices::RenewalPump();
    m_button.setEnabled(true);
}

void DeviceRenewal::Finish() {
    if (!m_running) return;
    m_running = false;
    m_pumpTimer.stop();
    m_progressTimer.stop();
    m_answerWait.stop();
    m_button.setEnabled(true);
    devices::RunCounts c;
    c.sent = m_pump.Sent();
    c.confirmed = m_answers.Confirmed();
    c.refused = m_answers.Refused();
    c.unanswered = m_answers.Open();
    c.skipped = m_pump.Skipped();
    c.notSent = m_pump.NotSent();
    // A complete run only sets the label text; no box is shown.
    if (c.Complete()) {
        m_progress.setText(T(devices::kRenewalComplete));
        return;
    }
    // Never "complete" when a renewal was refused, unanswered or not sent.
    const QString summary = QString::fromStdString(devices::RunSummary(c, ChineseUi()));
    m_progress.setText(summary);
    QString text = summary;
    for (const std::string& reason : m_answers.Reasons())
        text += "\n" + QString::fromStdString(reason);
    m_services.showMessage(&m_parent, ui::Services::Icon::Error, T(devices::kTitleTip), text);
}
