#pragma once
// Where the updater works and the services and periods it uses. Production takes the
// defaults; tests point the folders at temporary ones, answer the message boxes and
// shorten the periods.

#include <QString>

#include <functional>

namespace updater {

class MessageService;

struct UpdaterOptions {
    QString programFolder;  // folder of the updater's executable, with a trailing '/'
    // The user's temporary folder, with a trailing '/'. Often shared with other users, so
    // "update.ini" goes into a private folder made inside it for each run.
    QString tempFolder;
    QString lockPath;  // the single-instance lock file
    MessageService* messages = nullptr;
    std::function<void(const QString&)> openFile;   // opens a document for the user
    std::function<bool(int pid)> terminateProcess;  // forced end of a process
    // Puts a downloaded file's data on disk (fdatasync when empty); never called on the
    // dialog's thread.
    std::function<bool(int fd)> syncFile;

    // Tests only: certificate authorities (PEM file) trusted beside the system's store, for
    // a test server's certificate. Production leaves it empty.
    QString testCaFile;

    int connectTimeoutMs = 5000;
    // A server that accepts and then goes silent must not keep an invisible updater
    // alive for ever.
    int stallTimeoutMs = 30000;
    // A process that survives this many rounds of termination is beyond our rights. The
    // rounds run while the dialog waits, so they are kept short: a killed process is gone
    // within milliseconds.
    int terminateRounds = 3;
    int terminateWaitMs = 1000;
};

// The real folders (program folder, $TMPDIR), the "ZEVAVAZA" lock, the desktop's
// opener and forced termination.
UpdaterOptions defaultOptions(MessageService& messages);

}  // namespace updater
