#include "ui/devices/import_job.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include "core/link/link_port.h"
#include "platform/gbk.h"
#include "ui/kit/ui_services.h"

ImportJob::ImportJob(ui::Services& services, LinkPort& link, devices::ImportRun run, int pauseMs,
                     int answerWaitMs, QString notes, QWidget* parent)
    : QObject(parent),
      m_services(services),
      m_link(link),
      m_run(std::move(run)),
      m_pauseMs(pauseMs),
      m_notes(std::move(notes)),
      m_parent(parent) {
    m_answerWait.setSingleShot(true);
    m_answerWait.setInterval(answerWaitMs);
    // The server answers in order: when nothing came within the wait, nothing in flight will.
    connect(&m_answerWait, &QTimer::timeout, this, [this] {
        while (m_run.InFlight()) m_run.Unanswered();
        ScheduleNext();
    });
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &ImportJob::Step);
}

ImportJob::~ImportJob() {
    if (m_progress) m_progress->deleteLater();
}

void ImportJob::Start() {
    m_progress = new QProgressDialog(QString::fromUtf8("正在导入设备..."),
                                     QString::fromUtf8("取消"), 0, 1, m_parent);
    m_progress->setObjectName("importProgress");
    m_progress->setWindowTitle(QString::fromUtf8("导入设备"));
    m_progress->setMinimumDuration(0);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    connect(m_progress, &QProgressDialog::canceled, this, &ImportJob::Cancel);
    m_progress->show();
    m_lastAdd = std::chrono::steady_clock::now() - std::chrono::milliseconds(m_pauseMs);
    m_next.start(0);
}

void ImportJob::Cancel() {
    if (m_finished) return;
    // Requests in flight are not waited for: they count as unanswered, and the summary comes
    // at once.
    m_run.Cancel();
    Finish();
}

void ImportJob::Step() {
    if (m_finished) return;
    devices::ImportRun::Request req;
    {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        req = m_run.Next(data);
    }
    if (req.phase == devices::ImportPhase::Done) {
        Finish();
        return;
    }
    if (req.wait) return;  // the next answer, or the answer wait, steps again
    if (req.isAdd) m_lastAdd = std::chrono::steady_clock::now();
    if (!m_link.Send(req.frame)) {
        m_run.NotSent();
        m_run.Cancel();
        Finish();
        return;
    }
    if (!m_answerWait.isActive()) m_answerWait.start();
    // After the send: a progress dialog may turn the event loop, and requests must reach the
    // link in the order they were handed out.
    if (m_progress) {
        const auto [done, of] = m_run.Progress();
        m_progress->setMaximum(static_cast<int>(of));
        m_progress->setValue(static_cast<int>(done));
        m_progress->setLabelText(
            QString::fromUtf8("正在导入%1: %2 / %3")
                .arg(QString::fromUtf8(devices::ImportPhaseName(req.phase, true)))
                .arg(done)
                .arg(of));
    }
    ScheduleNext();
}

void ImportJob::OnEvent(const LinkEvent& event) {
    if (m_finished || m_run.InFlight() == 0) return;
    if (event.message == LinkMessage::WM_LOG_LINE) {
        if (!event.serverError) return;
        m_run.Refused("错误码 " + std::to_string(event.errorCode) + ": " +
                      platform::gbkToUtf8(event.errorText));
    } else {
        const ClientData& data = m_link.Data();
        auto lock = data.Lock();
        if (!m_run.Confirm(event, data)) return;
    }
    // The answer wait counts from the last answer.
    if (m_run.InFlight())
        m_answerWait.start();
    else
        m_answerWait.stop();
    ScheduleNext();
}

void ImportJob::ScheduleNext() {
    if (m_run.Cancelled()) {
        Finish();
        return;
    }
    // The pause is the least time between two adds; the next add waits for what is left.
    const auto since = std::chrono::steady_clock::now() - m_lastAdd;
    const auto left = std::chrono::milliseconds(m_pauseMs) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(since);
    m_next.start(static_cast<int>(std::max<long long>(0, left.count())));
}

void ImportJob::Finish() {
    if (m_finished) return;
    m_finished = true;
    m_next.stop();
    m_answerWait.stop();
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
    }
    const QString summary = m_notes + QString::fromStdString(m_run.Summary());
    m_services.showMessage(m_parent, ui::Services::Icon::Information,
                           QCoreApplication::applicationName(), summary);
    emit finished();
}
