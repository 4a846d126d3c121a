/*
 * Downloads an update's files one after another and puts them in place only once all are complete.
 * startFile requests a file. onReadyRead and onFinished feed its body through beginBody, which
 * checks the status and creates "<target>.upg", and through drain, which writes and hashes it.
 * completeFile verifies the file, hands a duplicated descriptor to the disk thread to sync, and
 * moves on to the next file. onFlushed counts finished syncs, and replaceWhenAllOnDisk renames
 * once the last file is fetched and none is still syncing. Every failure goes through fail, which
 * ends the attempt.
 */
#include "updater/download_run.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "updater/replace_files.h"
#include "updater/update_rules.h"
#include "updater/update_session.h"

namespace updater {
namespace {

// The body arrives as sent when no content coding was applied; only then does its size
// have to match the announced length.
bool identityCoded(const QNetworkReply* reply) {
    const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return coding.isEmpty() || coding == "identity";
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

DownloadRun::DownloadRun(UpdateSession& session, std::vector<FileEntry> files, SyncFile syncFile,
                         QObject* parent)
    : QObject(parent),
      m_session(session),
      m_files(std::move(files)),
      m_syncFile(syncFile ? std::move(syncFile) : [](int fd) { return ::fdatasync(fd) == 0; }) {
    // The context object lives on m_disk, so lambdas queued to it run on that thread.
    m_diskContext.moveToThread(&m_disk);
    m_disk.setObjectName(QStringLiteral("update-disk"));
    m_disk.start();
}

DownloadRun::~DownloadRun() {
    stopTransfer();
    // The flushes queued before this point run to their end, so no descriptor is lost.
    QMetaObject::invokeMethod(
        &m_diskContext, [] {}, Qt::BlockingQueuedConnection);
    m_disk.quit();
    m_disk.wait();
}

void DownloadRun::start() {
    if (m_running) return;
    m_running = true;
    // A new attempt number makes sync results from an earlier attempt fail the check in onFlushed,
    // which is why m_flushing can safely restart at 0.
    ++m_attempt;
    m_index = 0;
    m_flushing = 0;
    startFile();
}

void DownloadRun::cancel() {
    if (!m_running) return;
    m_running = false;
    ++m_attempt;
    stopTransfer();
}

void DownloadRun::startFile() {
    // Past the last file, the run only tries to replace. If syncs are still running, the last
    // onFlushed does the replace instead.
    if (m_index >= m_files.size()) {
        replaceWhenAllOnDisk();
        return;
    }
    const FileEntry& file = m_files[m_index];
    m_received = 0;
    m_total = -1;
    // -2 lies outside the values the progress signal carries, so it marks that nothing has been
    // reported for this file yet.
    m_percent = -2;
    m_hash.reset();
    // Files listed without a SHA-256 are not hashed, so any content passes the check in
    // completeFile.
    m_hashing = !file.sha256.isEmpty();
    m_reply = m_session.get(file.objectPath);
    emit statusChanged(QStringLiteral("正在下载文件：") + file.objectPath);
    connect(m_reply, &QIODevice::readyRead, this, &DownloadRun::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadRun::onFinished);
}

bool DownloadRun::beginBody() {
    // An open file means the body has already begun, so the status was checked on an earlier call.
    if (m_file.isOpen()) return true;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 404) {
        fail(DownloadFailure::Kind::NotFound, QStringLiteral("HTTP 404"));
        return false;
    }
    if (status < 200 || status > 299) {
        const QString reason =
            m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail(DownloadFailure::Kind::HttpError,
             QStringLiteral("HTTP %1 %2").arg(status).arg(reason).trimmed());
        return false;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Without a Content-Length the total stays -1. Progress then reports an unknown size, and the
    // length check in onFinished is skipped.
    m_total = length.isValid() ? length.toLongLong() : -1;

    // A fresh file, never one found under that name: a link planted there would lead the
    // data anywhere.
    const QString upg = upgName(m_files[m_index].target);
    QFile::remove(upg);
    m_file.setFileName(upg);
    // NewOnly fails if anything has reappeared under the name since the remove, instead of writing
    // through it.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(DownloadFailure::Kind::CannotCreate, m_file.errorString());
        return false;
    }
    m_percent = progressPercent(0, m_total);
    emit progressChanged(m_percent);
    return true;
}

bool DownloadRun::drain() {
    char buffer[kChunkSize];
    for (;;) {
        const qint64 n = m_reply->read(buffer, kChunkSize);
        // Zero means nothing is buffered for now; more comes with the next readyRead or at
        // finished.
        if (n <= 0) return true;
        if (m_file.write(buffer, n) != n) {
            fail(DownloadFailure::Kind::WriteError, m_file.errorString());
            return false;
        }
        // Hashed as it arrives: the digest is ready with the last piece.
        if (m_hashing) m_hash.add(QByteArrayView(buffer, n));
        m_received += n;
        const int percent = progressPercent(m_received, m_total);
        if (percent != m_percent) {
            m_percent = percent;
            emit progressChanged(percent);
        }
    }
}

void DownloadRun::onReadyRead() {
    if (!m_running || !beginBody()) return;
    // drain's result is ignored because a failing drain has already called fail.
    drain();
}

void DownloadRun::onFinished() {
    if (!m_running) return;
    // No status at all means no HTTP response arrived, as when the connection was refused or timed
    // out.
    if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        fail(DownloadFailure::Kind::ConnectionError, UpdateSession::failureText(m_reply));
        return;
    }
    // beginBody is called again because a reply with an empty body can finish without any
    // readyRead. It then still checks the status and creates an empty ".upg".
    if (!beginBody() || !drain()) return;
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(DownloadFailure::Kind::ConnectionError, UpdateSession::failureText(m_reply));
        return;
    }
    // For example, a Content-Length of 4096 with 3000 bytes received fails as "3000 / 4096". Under
    // a content coding the received size need not match the announced one, so no check is made.
    if (m_total >= 0 && m_received < m_total && identityCoded(m_reply)) {
        fail(DownloadFailure::Kind::ConnectionError,
             QStringLiteral("只收到 %1 / %2 字节。").arg(m_received).arg(m_total));
        return;
    }
    completeFile();
}

void DownloadRun::completeFile() {
    const FileEntry& file = m_files[m_index];
    if (m_hashing) {
        const QByteArray digest = m_hash.hexResult();
        if (digest != file.sha256) {
            fail(DownloadFailure::Kind::ChecksumMismatch,
                 QStringLiteral("SHA-256 %1").arg(QString::fromLatin1(digest)));
            return;
        }
    }
    // This pushes QFile's own buffer into the descriptor, so the later sync on the disk thread
    // covers every byte written.
    if (!m_file.flush()) {
        fail(DownloadFailure::Kind::WriteError, m_file.errorString());
        return;
    }
    // The flush to disk goes to the run's own thread with a descriptor of its own: a slow
    // disk must not freeze the dialog, and the next file can arrive meanwhile.
    const int fd = ::dup(m_file.handle());
    // The duplicate keeps the file open for the disk thread after m_file.close() below.
    if (fd < 0) {
        fail(DownloadFailure::Kind::WriteError, systemError());
        return;
    }
    m_file.close();
    // The new file takes the place of the old one with its rights, so a program stays
    // executable after its update.
    if (QFile::exists(file.target))
        QFile::setPermissions(upgName(file.target), QFile::permissions(file.target));

    ++m_flushing;
    const std::size_t index = m_index;
    const quint64 attempt = m_attempt;
    QMetaObject::invokeMethod(
        &m_diskContext,
        [this, fd, index, attempt, sync = m_syncFile] {
            const bool ok = sync(fd);
            const QString error = ok ? QString() : systemError();
            ::close(fd);
            QMetaObject::invokeMethod(
                this, [=, this] { onFlushed(index, attempt, ok, error); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);

    // The reply is detached before deletion so none of its later signals reach this run.
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;
    if (m_percent != 100) emit progressChanged(m_percent = 100);
    emit statusChanged(file.objectPath + QStringLiteral("完成更新!"));
    ++m_index;
    startFile();
}

void DownloadRun::onFlushed(std::size_t index, quint64 attempt, bool ok, const QString& error) {
    // A result from a stale or stopped attempt is dropped without touching m_flushing, which start
    // resets.
    if (attempt != m_attempt || !m_running) return;
    --m_flushing;
    if (!ok) {
        // The failure carries the flushed file's index, which may lie behind m_index because later
        // files kept downloading.
        fail(DownloadFailure::Kind::WriteError, error, index);
        return;
    }
    replaceWhenAllOnDisk();
}

void DownloadRun::replaceWhenAllOnDisk() {
    // A crash after a rename must not leave a target that is empty or half written.
    if (m_index < m_files.size() || m_flushing > 0) return;
    QStringList targets;
    for (const FileEntry& file : m_files) targets << file.target;
    const ReplaceResult result = replaceTargets(targets);
    // The run is marked stopped before either signal, so a handler sees it as stopped and may call
    // start again.
    m_running = false;
    if (result.replaced) {
        emit succeeded();
        return;
    }
    DownloadFailure failure;
    failure.kind = DownloadFailure::Kind::ReplaceError;
    failure.target = result.failedTarget;
    failure.detail = result.reason;
    failure.notRestored = result.notRestored;
    emit failed(failure);
}

void DownloadRun::fail(DownloadFailure::Kind kind, const QString& detail) {
    fail(kind, detail, m_index);
}

void DownloadRun::fail(DownloadFailure::Kind kind, const QString& detail, std::size_t index) {
    DownloadFailure failure;
    failure.kind = kind;
    failure.detail = detail;
    // An index outside the list leaves objectPath and target empty.
    if (index < m_files.size()) {
        failure.objectPath = m_files[index].objectPath;
        failure.target = m_files[index].target;
    }
    // The attempt ends before any signal: later sync results are ignored, and the reply and any
    // partial file are gone by the time handlers run.
    m_running = false;
    ++m_attempt;
    stopTransfer();
    emit statusChanged(kind == DownloadFailure::Kind::NotFound
                           ? failure.objectPath + QStringLiteral("不存在！")
                           : failure.objectPath + QStringLiteral("下载失败！"));
    emit failed(failure);
}

void DownloadRun::stopTransfer() {
    if (m_reply) {
        // The reply is disconnected before abort so that the finished signal abort raises does not
        // reach onFinished.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    // An incomplete file is of no use to anyone; complete ".upg" files stay.
    if (m_file.isOpen()) {
        m_file.close();
        m_file.remove();
    }
}

}  // namespace updater
