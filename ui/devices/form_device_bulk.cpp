// The device page's operations on many devices: export and import of the CSV file,
// delete, point call and renewal of the ticked devices, batch add.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "core/devices/device_batch.h"
#include "core/devices/device_csv.h"
#include "core/link/link_port.h"
#include "core/link/requests.h"
#include "core/model/language.h"
#include "ui/devices/dlg_dev_add_mult.h"
#include "ui/devices/dlg_pair_lists.h"
#include "ui/devices/dlg_pay.h"
#include "ui/devices/form_device.h"
#include "ui/devices/import_job.h"
#include "ui/kit/clock.h"
#include "ui/kit/texts.h"
#include "ui/kit/ui_services.h"

using ui::T;

namespace {

// Today's date from ui::Clock, split into year, month and day for the batch parser's dates of add.
devices::Date Today() {
    const QDate d = ui::Clock::now().date();
    return {d.year(), d.month(), d.day()};
}

}  // namespace

void CFormDevice::OnExport() {
    // While a job exists a second click does nothing. m_export goes back to null only in the
    // finished handler.
    if (m_export) return;
    const QString name = ui::FileDialogService::getSaveFileName(
        this, QString(), QString::fromUtf8("CSV文件 (*.csv)"), QString::fromUtf8("设备数据.csv"));
    if (name.isEmpty()) return;
    QString path = name;
    // A name with no suffix gets .csv appended, so "devices" becomes "devices.csv", while "a.txt"
    // is kept as it is.
    if (QFileInfo(path).suffix().isEmpty()) path += ".csv";
    // What the list shows now, in its order; the cells come from the caches as the rows are
    // built.
    std::vector<int> ids;
    ids.reserve(Model().Rows().size());
    for (const lists::Row& row : Model().Rows()) ids.push_back(row.id);
    m_export = new ExportJob(m_link, std::move(ids), path, ChineseUi(), this);
    m_exportButton->setEnabled(false);
    // The handler runs inside the job's own signal, so the job is deleted later rather than now.
    // m_export is cleared before the error box, so a new export can start afterwards.
    connect(m_export, &ExportJob::finished, this, [this](bool saved, const QString& error) {
        m_exportButton->setEnabled(true);
        m_export->deleteLater();
        m_export = nullptr;
        if (!saved)
            ui::MessageService::show(
                this, ui::MessageService::Icon::Error, T(devices::kTitleError),
                T({"The file could not be written: ", "文件写入失败："}) + error);
    });
    m_export->Start();
}

// Rows are not removed here, and the ticks stay. A send that fails does not stop the others.
void CFormDevice::OnDelete() {
    const std::vector<int> ticked = Model().CheckedIds();
    if (Refuse(devices::CheckDelete(m_link.IsLoggedIn(), ticked.size()))) return;
    const devices::Question q = devices::DeleteQuestion(ticked.size());
    if (ui::MessageService::show(this, ui::MessageService::Icon::Question, T(q.title), T(q.message),
                                 true) != QMessageBox::Ok)
        return;
    // The ticks stay; rows go when the server's delete notifications arrive.
    std::size_t notSent = 0;
    for (int id : devices::DeleteTargets(ticked))
        if (!m_link.Send(requests::DeleteDevice(id))) ++notSent;
    if (notSent) Refuse(devices::Refusal{devices::kNotSent, devices::kTitleError});
}

// CheckPointCall refuses when logged out or when the tick count is out of its range. Each
// remaining device gets the on or off request by its serial.
void CFormDevice::OnPointCall(bool on) {
    const std::vector<int> ticked = Model().CheckedIds();
    if (Refuse(devices::CheckPointCall(m_link.IsLoggedIn(), ticked.size()))) return;
    SendToTicked(ticked,
                 [on](const std::string& serial) { return requests::SetPointCall(serial, on); });
}

// Serials are collected under the lock and sent after it is released. Ticked ids whose record is
// gone count as skipped. For example, 10 ticked, 1 gone and 2 failed sends report sent 7, skipped
// 1, not sent 2. No box appears when everything went out.
void CFormDevice::SendToTicked(const std::vector<int>& ticked,
                               const std::function<std::string(const std::string&)>& request) {
    std::vector<std::string> serials;
    std::size_t gone = 0;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        for (int id : ticked) {
            if (const DeviceRecord* d = data.devices.Find(id))
                serials.emplace_back(d->serial());
            else
                ++gone;
        }
    }
    std::size_t notSent = 0;
    for (const std::string& serial : serials)
        if (!m_link.Send(request(serial))) ++notSent;
    if (notSent || gone) {
        devices::RunCounts c;
        c.sent = serials.size() - notSent;
        c.skipped = gone;
        c.notSent = notSent;
        ui::MessageService::show(this, ui::MessageService::Icon::Error, T(devices::kTitleTip),
                                 QString::fromStdString(devices::RunSummary(c, ChineseUi())));
    }
}

void CFormDevice::OnRenew() {
    // A second renewal while one runs would drop the first one's queue: the button is
    // disabled meanwhile, and a command that still gets here does nothing.
    if (m_renewing) return;
    // The ticks are cleared while the queue is taken, before the check and the dialog, so a
    // refusal or a cancel still leaves them cleared.
    lists::ListModel& model = Model();
    std::vector<int> queue;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (!model.RowAt(row).checked) continue;
        queue.push_back(model.IdAt(row));
        model.SetChecked(row, false);
    }
    if (Refuse(devices::CheckRenewalTicks(queue.size()))) return;
    // The dialog opens with the last months and fee, which are kept for next time only when it is
    // accepted.
    CDlgPay dialog(queue.size(), m_payMonths, m_payFee, this);
    if (ui::DialogRunner::exec(dialog) != QDialog::Accepted) return;
    m_payMonths = dialog.Months();
    m_payFee = dialog.Fee();
    const devices::RenewalAmounts amounts =
        devices::ComputeAmounts(m_payMonths, m_payFee, queue.size());
    // A fresh pump and an empty tally. The answer wait is stopped so a wait left from an earlier
    // run cannot end this one.
    m_pump = devices::RenewalPump(std::move(queue), m_payMonths, amounts);
    m_renewAnswers = devices::AnswerTally();
    m_renewing = true;
    m_renewButton->setEnabled(false);
    m_answerWait.stop();
    m_pumpTimer.start(m_timings.pumpMs);
    m_progressTimer.start(m_timings.progressMs);
}

// Each tick, the pump asks whether an id still exists (taking the lock per question) and sends
// frames through the link. It returns the ids it sent.
void CFormDevice::PumpRenewals() {
    const ClientData& data = m_link.Data();
    const std::vector<int> sent = m_pump.Tick(
        [&data](int id) {
            auto lock = data.Lock();
            return data.devices.Find(id) != nullptr;
        },
        [this](const std::string& frame) { return m_link.Send(frame); });
    // Answers reach this thread only after this tick, so expecting them now is in time.
    for (int id : sent) m_renewAnswers.Expect(std::to_string(id));
    // Once the pump is done, the run finishes at once if no answer is open; otherwise it waits
    // answerWaitMs for the rest.
    if (!m_pump.Done()) return;
    m_pumpTimer.stop();
    if (m_renewAnswers.Open() == 0)
        FinishRenewal();
    else
        m_answerWait.start(m_timings.answerWaitMs);
}

// Until the pump is done, %d becomes the remaining count, so 120 left shows that number.
// Afterwards the timer stops and the label keeps its text until FinishRenewal writes.
void CFormDevice::ShowRenewalProgress() {
    if (m_pump.Done()) {
        m_progressTimer.stop();
        return;
    }
    m_progress->setText(
        T(devices::kRenewalRemaining)
            .replace("%d", QString::number(static_cast<qulonglong>(m_pump.Remaining()))));
}

void CFormDevice::FinishRenewal() {
    // With no renewal running this returns at once, so a second call changes nothing.
    if (!m_renewing) return;
    m_renewing = false;
    m_pumpTimer.stop();
    m_progressTimer.stop();
    m_answerWait.stop();
    m_renewButton->setEnabled(true);
    devices::RunCounts c;
    c.sent = m_pump.Sent();
    c.confirmed = m_renewAnswers.Confirmed();
    c.refused = m_renewAnswers.Refused();
    c.unanswered = m_renewAnswers.Open();
    c.skipped = m_pump.Skipped();
    c.notSent = m_pump.NotSent();
    // A complete run only updates the label. Otherwise the summary goes to the label and also to a
    // box, with each refusal reason on its own line.
    if (c.Complete()) {
        m_progress->setText(T(devices::kRenewalComplete));
        return;
    }
    // Never "complete" when a renewal was refused, unanswered or not sent.
    const QString summary = QString::fromStdString(devices::RunSummary(c, ChineseUi()));
    m_progress->setText(summary);
    QString text = summary;
    for (const std::string& reason : m_renewAnswers.Reasons())
        text += "\n" + QString::fromStdString(reason);
    ui::MessageService::show(this, ui::MessageService::Icon::Error, T(devices::kTitleTip), text);
}

void CFormDevice::OnImport() {
    // One import at a time: m_import stays set until the job reports finished.
    if (m_import) return;
    const QString path = ui::FileDialogService::getOpenFileName(
        this, QString(), QString::fromUtf8("CSV文件 (*.csv)"));
    if (path.isEmpty()) return;
    const QString title = QCoreApplication::applicationName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ui::MessageService::show(this, ui::MessageService::Icon::Error, title,
                                 QString::fromUtf8("文件无法读取：") + file.errorString());
        return;
    }
    // The whole file is read at once. ReadCsv checks the header, and lines of the wrong width come
    // back as line numbers.
    const QByteArray bytes = file.readAll();
    devices::CsvRead read = devices::ReadCsv(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!read.headerOk) {
        ui::MessageService::show(this, ui::MessageService::Icon::None, title,
                                 QString::fromUtf8(devices::kImportBadHeader));
        return;
    }
    QString notes;
    for (int line : read.malformed)
        notes += QString::fromUtf8("第%1行: 不是20列，未导入\n").arg(line);
    // The run is checked against the own account; any message it returns stops the import before a
    // job exists.
    devices::ImportRun run(std::move(read.rows), m_link.OwnAccount());
    if (auto message = run.Check()) {
        ui::MessageService::show(this, ui::MessageService::Icon::None, title,
                                 QString::fromStdString(*message));
        return;
    }
    m_import = new ImportJob(m_link, std::move(run), m_timings.importPauseMs,
                             m_timings.answerWaitMs, notes, this);
    m_importButton->setEnabled(false);
    // As with export, the job is deleted later because this handler runs inside its signal.
    connect(m_import, &ImportJob::finished, this, [this] {
        m_importButton->setEnabled(true);
        m_import->deleteLater();
        m_import = nullptr;
    });
    m_import->Start();
}

void CFormDevice::OnBatchAdd() {
    // While a batch runs, the button is disabled and a command that still gets here returns.
    if (m_batchRunning) return;
    CDlgDevAddMult dialog(this);
    if (ui::DialogRunner::exec(dialog) != QDialog::Accepted || dialog.Result().empty()) return;
    const devices::BatchParse parsed =
        devices::ParseBatch(dialog.Result(), devices::DatesOfAdd(Today()));
    // A blank result, or lines that yield neither devices nor notes, ends the command without a
    // message.
    if (parsed.devices.empty() && parsed.shortLines.empty() && parsed.quoteLines.empty()) return;
    m_batchNotes.clear();
    for (int line : parsed.shortLines)
        m_batchNotes +=
            T({"line %1: fewer than 6 fields, not added", "第%1行: 少于6个字段，未添加"})
                .arg(line) +
            "\n";
    for (int line : parsed.quoteLines)
        m_batchNotes += T({"line %1: a single quote in the name or serial, not added",
                           "第%1行: 名称或序号含单引号，未添加"})
                            .arg(line) +
                        "\n";
    m_batchAnswers = devices::AnswerTally();
    m_batchNotSent = 0;
    m_batchRunning = true;
    m_batchButton->setEnabled(false);
    // Sent back to back: the answers come on this thread after this loop.
    for (const DeviceFields& d : parsed.devices) {
        // The serial is expected before its send. If the send fails it is withdrawn, so the run
        // never waits for it, and it is counted as not sent.
        m_batchAnswers.Expect(d.serial);
        if (!m_link.Send(requests::AddDevice(d))) {
            m_batchAnswers.Withdraw(d.serial);
            ++m_batchNotSent;
        }
    }
    // When nothing is open, because every send failed or there were only notes, the batch finishes
    // at once.
    if (m_batchAnswers.Open() == 0)
        FinishBatch();
    else
        m_batchWait.start(m_timings.answerWaitMs);
}

void CFormDevice::FinishBatch() {
    if (!m_batchRunning) return;
    m_batchRunning = false;
    m_batchWait.stop();
    m_batchButton->setEnabled(true);
    devices::RunCounts c;
    // Expected already excludes withdrawn serials, so sent does not count the sends that failed.
    c.sent = m_batchAnswers.Expected();
    c.confirmed = m_batchAnswers.Confirmed();
    c.refused = m_batchAnswers.Refused();
    c.unanswered = m_batchAnswers.Open();
    c.notSent = m_batchNotSent;
    QString text = QString::fromStdString(devices::RunSummary(c, ChineseUi()));
    for (const std::string& reason : m_batchAnswers.Reasons())
        text += "\n" + QString::fromStdString(reason);
    if (!m_batchNotes.isEmpty()) text += "\n" + m_batchNotes.trimmed();
    // The information icon is used only when every add was confirmed and no line was left out.
    const bool clean = c.Complete() && m_batchNotes.isEmpty();
    ui::MessageService::show(
        this, clean ? ui::MessageService::Icon::Information : ui::MessageService::Icon::Error,
        T(devices::kTitleTip), text);
}

namespace {

// Each lookup takes the lock for its own call and returns nullopt once the group is gone. It holds
// the link by reference.
devices::PairLookup GroupLookup(LinkPort& link) {
    return [&link](int id) -> std::optional<std::string> {
        const ClientData& data = link.Data();
        auto lock = data.Lock();
        if (const GroupRecord* g = data.groups.Find(id)) return g->name;
        return std::nullopt;
    };
}

devices::PairLookup DeviceLookup(LinkPort& link) {
    return [&link](int id) -> std::optional<std::string> {
        const ClientData& data = link.Data();
        auto lock = data.Lock();
        if (const DeviceRecord* d = data.devices.Find(id)) return std::string(d->serial());
        return std::nullopt;
    };
}

}  // namespace

void CFormDevice::OnSwitchGroups() {
    // id is set to 0 when the device has gone, and the check below reports that.
    int id = m_list->SelectedId();
    if (Refuse(
            devices::CheckSwitchGroupsOne(m_link.IsLoggedIn(), m_link.OwnAccount().level, id != 0)))
        return;
    devices::PairLists lists;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        if (const DeviceRecord* d = data.devices.Find(id))
            lists = devices::SwitchGroupLists(data.groups, &d->switchGroups);
        else
            id = 0;
    }
    if (id == 0) {
        Refuse(devices::Refusal{devices::kDeviceGone, devices::kTitleHints});
        return;
    }
    CDlgDevSetGroups dialog(std::move(lists), GroupLookup(m_link), this);
    if (ui::DialogRunner::exec(dialog) != QDialog::Accepted) return;
    // The serial is read again after the dialog; an empty serial means the device was deleted
    // meanwhile.
    std::string serial;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        if (const DeviceRecord* d = data.devices.Find(id)) serial = d->serial();
    }
    if (serial.empty()) {
        Refuse(devices::Refusal{devices::kDeviceGone, devices::kTitleHints});
        return;
    }
    SendRequest(requests::SetSwitchGroups(serial, devices::RightIds(dialog.Lists())));
}

void CFormDevice::OnSwitchGroupsTicked() {
    const std::vector<int> ticked = Model().CheckedIds();
    if (Refuse(devices::CheckSwitchGroupsTicked(m_link.IsLoggedIn(), m_link.OwnAccount().level,
                                                ticked.size())))
        return;
    devices::PairLists lists;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        // nullptr starts the right-hand list empty, since many devices have no shared current
        // groups.
        lists = devices::SwitchGroupLists(data.groups, nullptr);
    }
    CDlgDevSetGroups dialog(std::move(lists), GroupLookup(m_link), this);
    if (ui::DialogRunner::exec(dialog) != QDialog::Accepted) return;
    const std::vector<int> groups = devices::RightIds(dialog.Lists());
    // The same chosen groups go to each ticked device that still exists. The lambda borrows
    // groups, which outlives the call.
    SendToTicked(ticked, [&groups](const std::string& serial) {
        return requests::SetSwitchGroups(serial, groups);
    });
}

void CFormDevice::OnFriends() {
    const int id = m_list->SelectedId();
    if (Refuse(devices::CheckFriends(m_link.IsLoggedIn(), m_link.OwnAccount().level, id != 0)))
        return;
    std::optional<devices::PairLists> lists;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        // The friend lists are built from all cached devices around the selected one.
        if (const DeviceRecord* d = data.devices.Find(id))
            lists = devices::FriendLists(data.devices, *d);
    }
    if (!lists) {
        Refuse(devices::Refusal{devices::kDeviceGone, devices::kTitleHints});
        return;
    }
    CDlgSetFrends dialog(std::move(*lists), DeviceLookup(m_link), this);
    if (ui::DialogRunner::exec(dialog) != QDialog::Accepted) return;
    // The device's serial and its friends' serials are read under one lock, after the dialog
    // closes.
    std::string serial;
    std::vector<std::string> friends;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        if (const DeviceRecord* d = data.devices.Find(id)) serial = d->serial();
        // Friends deleted while the dialog was open are left out.
        for (int friendId : devices::RightIds(dialog.Lists()))
            if (const DeviceRecord* f = data.devices.Find(friendId))
                friends.emplace_back(f->serial());
    }
    if (serial.empty()) {
        Refuse(devices::Refusal{devices::kDeviceGone, devices::kTitleHints});
        return;
    }
    SendRequest(requests::SetFriends(serial, friends));
}
