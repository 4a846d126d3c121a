#pragma once
// Finds running copies of the console and ends them, within a bounded number of tries.

#include <QObject>
#include <QString>

#include <functional>
#include <stop_token>
#include <thread>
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
// when some still run after the last round (no rights to end them) or when stopped.
bool terminateConsoleProcesses(const QString& executableName, const TerminateSettings& settings,
                               std::stop_token stop = {});

// Runs terminateConsoleProcesses on a thread of its own, since its waits would freeze the
// window, and reports on the thread that owns it.
class ConsoleCloser : public QObject {
    Q_OBJECT
public:
    explicit ConsoleCloser(QObject* parent = nullptr);
    // Stops the work and waits for it (no longer than one termination call and a poll).
    ~ConsoleCloser() override;

    void start(const QString& executableName, TerminateSettings settings);
    // The work stops at its next look; no signal follows.
    void cancel();

signals:
    void finished(bool allEnded);

private:
    quint64 m_generation = 0;  // a report of a cancelled start is dropped
    std::jthread m_worker;
};

}  // namespace updater
