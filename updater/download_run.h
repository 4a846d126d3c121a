#pragma once
// One update attempt: fetches every listed file to "<target>.upg" beside its target,
// checks and flushes each to disk and, only when all arrived intact and on disk, puts
// them in place (replace_files.h). The transfers run on the event loop of the thread that
// owns the run, the flushes on a thread of the run's own, so the dialog stays responsive
// and a cancel takes effect at once.

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <vector>

#include "updater/sha256.h"
#include "updater/update_config.h"

class QNetworkReply;

namespace updater {

class UpdateSession;

struct DownloadFailure {
    enum class Kind {
        NotFound,          // the server answered 404
        HttpError,         // another status that is no success
        ConnectionError,   // no answer, a broken or incomplete transfer, a time-out
        CannotCreate,      // "<target>.upg" cannot be created (folder missing, no rights)
        WriteError,        // the disk refused the data
        ChecksumMismatch,  // the file differs from its listed SHA-256
        ReplaceError,      // a downloaded file could not take its target's place
    };
    Kind kind = Kind::ConnectionError;
    QString objectPath;
    QString target;
    QString detail;           // the server's status or the system's reason
    QStringList notRestored;  // ReplaceError: targets whose old file could not come back
};

class DownloadRun : public QObject {
    Q_OBJECT
public:
    // Reads the body in pieces of this size, as the files have always been read.
    static constexpr qint64 kChunkSize = 2048;
    // Puts what was written to a file on disk; false (errno set) when the disk refused.
    using SyncFile = std::function<bool(int fd)>;

    // syncFile: fdatasync when empty. It runs on the run's own thread.
    DownloadRun(UpdateSession& session, std::vector<FileEntry> files, SyncFile syncFile = {},
                QObject* parent = nullptr);
    // Waits for the flushes still running.
    ~DownloadRun() override;

    void start();
    // Stops the transfer at once and removes the incomplete file. Files already replaced
    // stay replaced; complete ".upg" files stay. No signal follows.
    void cancel();
    bool running() const { return m_running; }

signals:
    void statusChanged(const QString& text);
    // 0..100, or -1 while the size of the file is unknown.
    void progressChanged(int percent);
    void succeeded();
    void failed(const updater::DownloadFailure& failure);

private:
    void startFile();
    void onReadyRead();
    void onFinished();
    // Checks the status and opens the ".upg" file at the first sign of a body.
    bool beginBody();
    bool drain();
    void completeFile();
    void onFlushed(std::size_t index, quint64 attempt, bool ok, const QString& error);
    void replaceWhenAllOnDisk();
    void fail(DownloadFailure::Kind kind, const QString& detail);
    void fail(DownloadFailure::Kind kind, const QString& detail, std::size_t index);
    void stopTransfer();

    UpdateSession& m_session;
    std::vector<FileEntry> m_files;
    SyncFile m_syncFile;
    std::size_t m_index = 0;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    Sha256 m_hash;
    bool m_hashing = false;
    qint64 m_received = 0;
    qint64 m_total = -1;
    int m_percent = -2;
    bool m_running = false;
    quint64 m_attempt = 0;  // results of flushes from a cancelled attempt are ignored
    int m_flushing = 0;     // files handed to the disk thread, not yet on disk
    QThread m_disk;
    QObject m_diskContext;  // lives on m_disk: flushes are queued to it
};

}  // namespace updater
