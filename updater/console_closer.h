#pragma once
// Finds running copies of the console and ends them, within a bounded number of tries.

#include <QString>

#include <functional>
#include <vector>

namespace updater {

// The console's executable file name: the product name plus this platform's suffix.
QString consoleExecutableName(const QString& productName);

std::vector<int> findConsoleProcesses(const QString& executableName);

struct TerminateSettings {
    int rounds = 3;
    int waitMs = 1000;  // per round, for the ended processes to disappear
    std::function<bool(int pid)> terminate;
};

// Ends every process of that name, looking again after each round, until none runs. False
// when some still run after the last round (no rights to end them).
bool terminateConsoleProcesses(const QString& executableName, const TerminateSettings& settings);

}  // namespace updater
