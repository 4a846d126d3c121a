#include "updater/update_session.h"

#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>

namespace updater {
namespace {

constexpr const char* kTimedOutProperty = "varnexConnectTimedOut";

}  // namespace

UpdateSession::UpdateSession(QUrl server, int connectTimeoutMs, int stallTimeoutMs,
                             QList<QSslCertificate> extraCaCertificates, QObject* parent)
    : QObject(parent),
      m_server(std::move(server)),
      m_extraCaCertificates(std::move(extraCaCertificates)),
      m_connectTimeoutMs(connectTimeoutMs),
      m_stallTimeoutMs(stallTimeoutMs) {
    // The proxy the user configured for the desktop ($http_proxy, $no_proxy).
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    m_manager.setCache(nullptr);
}

UpdateSession::UrlCheck UpdateSession::splitUrl(const QString& text, QUrl& server,
                                                QString& objectPath) {
    // The scheme is judged on the text: QUrl keeps no parts of a URL it refuses.
    static const QRegularExpression schemePattern(
        QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch scheme = schemePattern.match(text);
    const QString name = scheme.captured(1).toLower();
    if (!scheme.hasMatch() || (name != QLatin1String("http") && name != QLatin1String("https")))
        return UrlCheck::WrongScheme;
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) return UrlCheck::Malformed;
    server = QUrl();
    server.setScheme(url.scheme());
    server.setHost(url.host());
    server.setPort(url.port(name == QLatin1String("https") ? 443 : 80));
    objectPath = url.path(QUrl::FullyEncoded);
    if (objectPath.isEmpty()) objectPath = QStringLiteral("/");
    if (url.hasQuery()) objectPath += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return UrlCheck::Ok;
}

QUrl UpdateSession::urlFor(const QString& objectPath) const {
    QString path = objectPath;
    if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
    QUrl url = m_server;
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    // Host and port stay those of the update server, whatever the path holds.
    url.setPath(path.left(query), QUrl::TolerantMode);
    if (query >= 0) url.setQuery(path.mid(query + 1), QUrl::TolerantMode);
    return url;
}

QNetworkReply* UpdateSession::get(const QString& objectPath) {
    QNetworkRequest request(urlFor(objectPath));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(m_stallTimeoutMs);
    if (!m_extraCaCertificates.isEmpty()) {
        // Added for these requests only; the system's store stays as it is.
        QSslConfiguration tls = request.sslConfiguration();
        tls.addCaCertificates(m_extraCaCertificates);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = m_manager.get(request);

    // QNetworkAccessManager has no connect time-out of its own: the timer runs until the
    // request is on the wire or anything comes back.
    auto* connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    connect(connectTimer, &QTimer::timeout, reply, [reply] {
        reply->setProperty(kTimedOutProperty, true);
        reply->abort();
    });
    for (auto signal :
         {&QNetworkReply::requestSent, &QNetworkReply::metaDataChanged, &QNetworkReply::finished})
        connect(reply, signal, connectTimer, &QTimer::stop);
    connect(reply, &QIODevice::readyRead, connectTimer, &QTimer::stop);
    connectTimer->start(m_connectTimeoutMs);
    return reply;
}

bool UpdateSession::timedOut(const QNetworkReply* reply) {
    return reply->property(kTimedOutProperty).toBool();
}

QString UpdateSession::failureText(const QNetworkReply* reply) {
    if (timedOut(reply)) return QStringLiteral("连接服务器超时。");
    // Nothing else aborts a reply that is still being read: the stall time-out did.
    if (reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::TimeoutError)
        return QStringLiteral("服务器长时间没有响应。");
    return reply->errorString();
}

}  // namespace updater
