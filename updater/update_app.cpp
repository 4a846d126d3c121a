#include "updater/update_app.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTemporaryDir>

#include "platform/instance_lock.h"
#include "updater/message_service.h"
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
    m_session = std::make_unique<UpdateSession>(server, m_options.connectTimeoutMs,
                                                m_options.stallTimeoutMs);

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
    const QString description = descriptionFile();
    if (!fetchDescription(objectPath, description)) return false;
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

bool CUpdateApp::fetchDescription(const QString& objectPath, const QString& file) {
    std::unique_ptr<QNetworkReply> reply(m_session->get(objectPath));
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(reply->readAll());
    return out.commit();
}

int CUpdateApp::run() {
    if (!initInstance()) return 0;
    m_dialog->exec();
    return 0;
}

}  // namespace updater
