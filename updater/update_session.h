#pragma once
// The HTTP side of the updater: one QNetworkAccessManager for every request to the update
// server, so one connection is reused across the files of a run.

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class QNetworkReply;

namespace updater {

class UpdateSession : public QObject {
    Q_OBJECT
public:
    // server: scheme, host and port; the path of each request comes with get(). An https
    // server's certificate must be trusted by the system's store or, in tests only, by one
    // of extraCaCertificates.
    UpdateSession(QUrl server, int connectTimeoutMs, int stallTimeoutMs,
                  QList<QSslCertificate> extraCaCertificates = {}, QObject* parent = nullptr);

    enum class UrlCheck {
        Ok,
        WrongScheme,  // neither http nor https (no scheme or another one)
        Malformed,    // an http(s) URL that Qt's parser refuses, or one without a host
    };
    // The address of an http or https URL's server and its object path. The URL is taken as Qt's
    // parser takes it: characters a URL may not hold as such, spaces for instance, are
    // encoded rather than refused.
    static UrlCheck splitUrl(const QString& text, QUrl& server, QString& objectPath);

    QUrl urlFor(const QString& objectPath) const;

    // A GET that always goes to the server (no cache anywhere). The reply belongs to the
    // caller. A connection not made within the connect time-out, or a transfer silent for
    // the stall time-out, ends the reply with an error.
    QNetworkReply* get(const QString& objectPath);

    // True when the reply ended because the server could not be reached in time.
    static bool timedOut(const QNetworkReply* reply);

    // Why a reply failed, in words for the user.
    static QString failureText(const QNetworkReply* reply);

private:
    QNetworkAccessManager m_manager;
    QUrl m_server;
    QList<QSslCertificate> m_extraCaCertificates;
    int m_connectTimeoutMs;
    int m_stallTimeoutMs;
};

}  // namespace updater
