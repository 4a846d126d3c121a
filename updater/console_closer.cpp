/*
 * Ends running copies of the console by process name. terminateConsoleProcesses loops in rounds of
 * find, terminate and wait. ConsoleCloser runs that loop on a jthread and posts the outcome back
 * to its own thread. A generation counter ensures that a cancelled or replaced run never emits
 * finished.
 */
#include "updater/console_closer.h"

#include <chrono>
#include <thread>

#include <QFile>

#include "platform/paths.h"
#include "platform/process.h"

namespace updater {

QString consoleExecutableName(const QString& productName) {
    return productName + QString::fromStdString(platform::executableSuffix());
}

std::vector<int> findConsoleProcesses(const QString& executableName) {
    return platform::findProcessesByName(QFile::encodeName(executableName).toStdString());
}

bool terminateConsoleProcesses(const QString& executableName, const TerminateSettings& settings,
                               std::stop_token stop) {
    using Clock = std::chrono::steady_clock;
    // With the defaults of 3 rounds and 1000 ms, there are at most three terminate passes and
    // about three seconds of waiting before the final look. Zero rounds skips straight to that
    // look.
    for (int round = 0; round < settings.rounds && !stop.stop_requested(); ++round) {
        const std::vector<int> pids = findConsoleProcesses(executableName);
        if (pids.empty()) return true;
        for (int pid : pids) settings.terminate(pid);
        // A killed process is gone within milliseconds; poll rather than wait the full
        // period.
        const auto deadline = Clock::now() + std::chrono::milliseconds(settings.waitMs);
        // One deadline serves every pid of the round, polled every 5 ms, so a round waits at most
        // waitMs in total rather than per process.
        for (int pid : pids)
            while (platform::isProcessRunning(pid) && Clock::now() < deadline &&
                   !stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stop.stop_requested() && findConsoleProcesses(executableName).empty();
}

ConsoleCloser::ConsoleCloser(QObject* parent) : QObject(parent) {}

ConsoleCloser::~ConsoleCloser() {
    cancel();
}

void ConsoleCloser::start(const QString& executableName, TerminateSettings settings) {
    cancel();
    // The generation is read after cancel's increment. Any later start or cancel changes
    // m_generation, so this run's report is then dropped.
    const quint64 generation = m_generation;
    m_worker = std::jthread([this, executableName, settings, generation](std::stop_token stop) {
        const bool allEnded = terminateConsoleProcesses(executableName, settings, stop);
        // Queued: delivered on the owner's thread, and dropped if the owner is gone by then
        // (the owner waits for this thread before it goes).
        QMetaObject::invokeMethod(
            this,
            [this, allEnded, generation] {
                if (generation == m_generation) emit finished(allEnded);
            },
            Qt::QueuedConnection);
    });
}

void ConsoleCloser::cancel() {
    // The counter is raised before the join, so a report the old worker has already queued is
    // ignored when it arrives.
    ++m_generation;
    if (!m_worker.joinable()) return;
    m_worker.request_stop();
    m_worker.join();
}

}  // namespace updater
