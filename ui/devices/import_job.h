#pragma once
// Runs a device import in the window on timers: one request per turn of the event loop,
// as many in flight as the import allows (answers, or the answer wait, let the rest go),
// the pause kept between adds, a progress dialog with the phase and the rows done, Cancel
// between requests, and a closing summary. The event loop is never held while it waits.

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QTimer>

#include <chrono>

#include "core/devices/device_import.h"

namespace ui {
class Services;
}

class LinkPort;

class QWidget;

class ImportJob : public QObject {
    Q_OBJECT
public:
    // `notes` go before the summary (rows that could not be read).
    ImportJob(ui::Services& services, LinkPort& link, devices::ImportRun run, int pauseMs,
              int answerWaitMs, QString notes, QWidget* parent);
    ~ImportJob() override;

    void Start();
    // Every link event while the job runs: answers and error replies.
    void OnEvent(const LinkEvent& event);
    void Cancel();
    bool Finished() const { return m_finished; }
    const devices::ImportRun& Run() const { return m_run; }
    QProgressDialog* Progress() const { return m_progress; }

signals:
    void finished();

private:
    ui::Services& m_services;
    void Step();
    void ScheduleNext();
    void Finish();

    LinkPort& m_link;
    devices::ImportRun m_run;
    int m_pauseMs;
    QString m_notes;
    QWidget* m_parent;
    QPointer<QProgressDialog> m_progress;
    QTimer m_answerWait;
    QTimer m_next;
    bool m_finished = false;
    std::chrono::steady_clock::time_point m_lastAdd{};
};
