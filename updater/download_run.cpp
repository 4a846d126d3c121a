#include "updater/download_run.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "updater/update_rules.h"
#include "updater/update_session.h"

namespace updater {
namespace {

QString upgName(const QString& target) {
    return target + QStringLiteral(".upg");
}

// The body arrives as sent when no content coding was applied; only then does its size
// have to match the announced length.
bool identityCoded(const QNetworkReply* reply) {
    const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return coding.isEmpty() || coding == "identity";
}

}  // namespace

DownloadRun::DownloadRun(UpdateSession& session, std::vector<FileEntry> files, QObject* parent)
    : QObject(parent), m_session(session), m_files(std::move(files)) {}

DownloadRun::~DownloadRun() {
    stopTransfer();
}

void DownloadRun::start() {
    if (m_running) return;
    m_running = true;
    m_index = 0;
    startFile();
}

void DownloadRun::cancel() {
    if (!m_running) return;
    m_running = false;
    stopTransfer();
}

void DownloadRun::startFile() {
    if (m_index >= m_files.size()) {
        replaceTargets();
        return;
    }
    const FileEntry& file = m_files[m_index];
    m_received = 0;
    m_total = -1;
    m_percent = -2;
    m_hash.reset();
    // Hashing costs more than the transfer itself on loopback: only when there is a digest
    // to compare with.
    m_hashing = !file.sha256.isEmpty();
    m_reply = m_session.get(file.objectPath);
    emit statusChanged(QStringLiteral("正在下载文件：") + file.objectPath);
    connect(m_reply, &QIODevice::readyRead, this, &DownloadRun::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &DownloadRun::onFinished);
}

bool DownloadRun::beginBody() {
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
    m_total = length.isValid() ? length.toLongLong() : -1;

    const FileEntry& file = m_files[m_index];
    m_file.setFileName(upgName(file.target));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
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
        if (n <= 0) return true;
        if (m_file.write(buffer, n) != n) {
            fail(DownloadFailure::Kind::WriteError, m_file.errorString());
            return false;
        }
        if (m_hashing) m_hash.addData(QByteArrayView(buffer, n));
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
    drain();
}

void DownloadRun::onFinished() {
    if (!m_running) return;
    if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        fail(DownloadFailure::Kind::ConnectionError, UpdateSession::failureText(m_reply));
        return;
    }
    if (!beginBody() || !drain()) return;
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(DownloadFailure::Kind::ConnectionError, UpdateSession::failureText(m_reply));
        return;
    }
    if (m_total >= 0 && m_received < m_total && identityCoded(m_reply)) {
        fail(DownloadFailure::Kind::ConnectionError,
             QStringLiteral("只收到 %1 / %2 字节。").arg(m_received).arg(m_total));
        return;
    }
    completeFile();
}

void DownloadRun::completeFile() {
    const FileEntry& file = m_files[m_index];
    // On disk before it may replace anything: a crash after the rename must not leave a
    // target that is empty or half written.
    if (!m_file.flush() || ::fdatasync(m_file.handle()) != 0) {
        fail(DownloadFailure::Kind::WriteError, m_file.errorString());
        return;
    }
    m_file.close();
    if (!file.sha256.isEmpty() && m_hash.result().toHex() != file.sha256) {
        QFile::remove(upgName(file.target));
        fail(DownloadFailure::Kind::ChecksumMismatch,
             QStringLiteral("SHA-256 %1").arg(QString::fromLatin1(m_hash.result().toHex())));
        return;
    }
    // The new file takes the place of the old one with its rights, so a program stays
    // executable after its update.
    if (QFile::exists(file.target))
        QFile::setPermissions(upgName(file.target), QFile::permissions(file.target));

    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;
    if (m_percent != 100) emit progressChanged(m_percent = 100);
    emit statusChanged(file.objectPath + QStringLiteral("完成更新!"));
    ++m_index;
    startFile();
}

void DownloadRun::replaceTargets() {
    // rename() puts the new file in place in one step: at every moment the target is
    // either the old or the new file, never missing.
    QStringList notReplaced;
    for (const FileEntry& file : m_files) {
        const QByteArray from = QFile::encodeName(upgName(file.target));
        const QByteArray to = QFile::encodeName(file.target);
        if (std::rename(from.constData(), to.constData()) != 0)
            notReplaced << file.target + QStringLiteral(" (") +
                               QString::fromLocal8Bit(std::strerror(errno)) + QLatin1Char(')');
    }
    m_running = false;
    if (notReplaced.isEmpty()) {
        emit succeeded();
        return;
    }
    DownloadFailure failure;
    failure.kind = DownloadFailure::Kind::ReplaceError;
    failure.notReplaced = notReplaced;
    emit failed(failure);
}

void DownloadRun::fail(DownloadFailure::Kind kind, const QString& detail) {
    DownloadFailure failure;
    failure.kind = kind;
    failure.detail = detail;
    if (m_index < m_files.size()) {
        failure.objectPath = m_files[m_index].objectPath;
        failure.target = m_files[m_index].target;
    }
    m_running = false;
    stopTransfer();
    emit statusChanged(kind == DownloadFailure::Kind::NotFound
                           ? failure.objectPath + QStringLiteral("不存在！")
                           : failure.objectPath + QStringLiteral("下载失败！"));
    emit failed(failure);
}

void DownloadRun::stopTransfer() {
    if (m_reply) {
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
