#include "updater/update_app.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslCertificate>
#include <QTemporaryDir>

#include "platform/instance_lock.h"
#include "updater/message_service.h"
#include "updater/signature.h"
#include "updater/update_config.h"
#include "updater/update_dlg.h"
#include "updater/update_rules.h"
#include "updater/update_session.h"

namespace updater {

CUpdateApp::CUpdateApp(UpdaterOptions options) : m_options(std::move(options)) {}

CUpdateApp::~CUpdateApp() {
    m_dialog.reset();
    m_session.reset();
}

QString CUpdateApp::descriptionFile() const {
    return m_work ? m_work->filePath(QStringLiteral("update.ini")) : QString();
}

bool CUpdateApp::initInstance() {
    // The package manager updates a package install: replacing files it owns would
    // corrupt its records, and a message at every console start would only annoy.
    if (QFile::exists(m_options.programFolder + QLatin1String(kPackageMarker))) return false;
    m_lock = std::make_unique<platform::InstanceLock>(
        QFile::encodeName(m_options.lockPath).toStdString());
    // Without a usable lock file the update still runs: a missing guard against a rare
    // second instance is better than never updating.
    if (m_lock->tryAcquire() == platform::InstanceLock::Result::HeldElsewhere) return false;

    const UpdaterSettings settings =
        readUpdaterSettings(m_options.programFolder + QStringLiteral("app.ini"));
    QUrl server;
    QString objectPath;
    switch (UpdateSession::splitUrl(settings.url, server, objectPath)) {
        case UpdateSession::UrlCheck::Ok:
            break;
        case UpdateSession::UrlCheck::WrongScheme:
            tell(QStringLiteral("升级地址URL应以http://开头!\n请重新安装客户端。"));
            return false;
        case UpdateSession::UrlCheck::Malformed:
            tell(QStringLiteral("升级地址URL无效：\n%1\n请重新安装客户端。").arg(settings.url));
            return false;
    }
    std::optional<PublicKey> publicKey;
    if (!settings.publicKey.isEmpty()) {
        // A key that cannot be read must not turn the check off.
        publicKey = PublicKey::fromBase64(settings.publicKey);
        if (!publicKey) {
            tell(QStringLiteral(
                "app.ini中的公钥(pubkey)不是有效的Ed25519公钥。\n请重新安装客户端。"));
            return false;
        }
    }
    m_session = std::make_unique<UpdateSession>(
        server, m_options.connectTimeoutMs, m_options.stallTimeoutMs,
        m_options.testCaFile.isEmpty()
            ? QList<QSslCertificate>()
            : QSslCertificate::fromPath(m_options.testCaFile, QSsl::Pem));

    // Another user could plant or hold "update.ini" in a shared folder and so block or
    // steer every update: the file goes into a folder only this user may enter, under a
    // name nobody can guess in advance.
    m_work =
        std::make_unique<QTemporaryDir>(m_options.tempFolder + QStringLiteral("update-XXXXXX"));
    if (!m_work->isValid()) {
        qWarning("update: no private folder in %s: %s", qPrintable(m_options.tempFolder),
                 qPrintable(m_work->errorString()));
        return false;
    }
    QByteArray body;
    if (fetch(objectPath, body) != FetchResult::Ok) return false;
    if (publicKey) {
        QByteArray signature;
        switch (fetch(signaturePath(objectPath), signature)) {
            case FetchResult::Ok:
                break;
            case FetchResult::Refused:
                tell(
                    QStringLiteral("升级失败！更新服务器上没有版本描述的签名（update.ini.sig），"
                                   "已拒绝更新。"));
                return false;
            case FetchResult::Unreachable:
                return false;
        }
        if (!publicKey->verify(body, signature)) {
            tell(QStringLiteral("升级失败！版本描述的签名无效，可能已被篡改，已拒绝更新。"));
            return false;
        }
    }
    const QString description = descriptionFile();
    QSaveFile out(description);
    if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size() || !out.commit())
        return false;
    const QString offered = readOfferedVersion(description);
    if (!isNewerVersion(offered, settings.installedVersion)) return false;

    m_dialog = std::make_unique<CUpdateDlg>(m_options, *m_session,
                                            UpdateOffer{settings, offered, description});
    return true;
}

void CUpdateApp::tell(const QString& text) {
    m_options.messages->show(
        nullptr, {MessageIcon::Critical, QStringLiteral("Update"), text, MessageButtons::Ok});
}

CUpdateApp::FetchResult CUpdateApp::fetch(const QString& objectPath, QByteArray& body) {
    std::unique_ptr<QNetworkReply> reply(m_session->get(objectPath));
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // No answer at all: also a certificate that is not trusted, which the user of a
        // console cannot mend; it is written where an administrator looks.
        qWarning("update: %s: %s", qPrintable(m_session->urlFor(objectPath).toString()),
                 qPrintable(reply->errorString()));
        return FetchResult::Unreachable;
    }
    if (reply->error() != QNetworkReply::NoError || status.toInt() < 200 || status.toInt() > 299)
        return FetchResult::Refused;
    body = reply->readAll();
    return FetchResult::Ok;
}

QString CUpdateApp::signaturePath(const QString& objectPath) {
    // "update.ini.sig" beside the description, whatever query follows its path.
    const qsizetype query = objectPath.indexOf(QLatin1Char('?'));
    return query < 0 ? objectPath + QStringLiteral(".sig")
                     : objectPath.left(query) + QStringLiteral(".sig") + objectPath.mid(query);
}

int CUpdateApp::run() {
    if (!initInstance()) return 0;
    m_dialog->exec();
    return 0;
}

}  // namespace updater
