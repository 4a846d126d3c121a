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

bool terminateConsoleProcesses(const QString& executableName, const TerminateSettings& settings) {
    using Clock = std::chrono::steady_clock;
    for (int round = 0; round < settings.rounds; ++round) {
        const std::vector<int> pids = findConsoleProcesses(executableName);
        if (pids.empty()) return true;
        for (int pid : pids) settings.terminate(pid);
        // A killed process is gone within milliseconds; poll rather than wait the full
        // period.
        const auto deadline = Clock::now() + std::chrono::milliseconds(settings.waitMs);
        for (int pid : pids)
            while (platform::isProcessRunning(pid) && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return findConsoleProcesses(executableName).empty();
}

}  // namespace updater
