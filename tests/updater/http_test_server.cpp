/*
 * Runs a loopback HTTP or TLS server whose sockets all live on a worker thread of their own. The
 * constructor moves a Worker onto a QThread and blocks until it listens. Every later call that
 * touches sockets (heldCount, release, the destructor) is queued to that thread and waited for.
 * The request log, the per-path behaviours and the count of held connections closed by the client
 * sit in a shared State behind one mutex, so the test thread reads and writes them directly. Each
 * connection is read up to the end of its headers, answered once from its path's Behaviour, then
 * closed, unless it is held back.
 */
#include "tests/updater/http_test_server.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <vector>

namespace testing_support {

// Shared by the test thread and the worker; every field but root is touched only under mutex, and
// root is set before the thread starts.
struct HttpTestServer::State {
    QString root;
    mutable QMutex mutex;
    QHash<QString, Behaviour> behaviours;
    QStringList requests;
    // Incremented on the worker thread each time a held socket is closed from the client side.
    int heldClosedByClient = 0;
};

// Lives on the server's thread after construction; its methods are only ever run there, through
// blocking queued calls or signals.
class HttpTestServer::Worker : public QObject {
public:
    explicit Worker(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    quint16 listen(const std::optional<Tls>& tls) {
        if (tls) {
            auto* server = new QSslServer(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificateChain(
                QSslCertificate::fromPath(tls->certificateFile, QSsl::Pem));
            QFile key(tls->keyFile);
            if (key.open(QIODevice::ReadOnly))
                configuration.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
            // No certificate is asked of the client.
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(configuration);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        // Port 0 lets the system choose a free port, which serverPort() then reports.
        m_server->listen(QHostAddress::LocalHost, 0);
        // A TLS connection is handed over once its handshake is done.
        const auto take = [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) serve(socket);
        };
        // take drains every pending connection, so whichever of the two signals fires first serves
        // them and the other finds the queue empty.
        connect(m_server, &QTcpServer::newConnection, this, take);
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, take);
        return m_server->serverPort();
    }

    // A held socket closed by the client deletes itself, which nulls its QPointer, so it drops out
    // of this count.
    int heldCount() const {
        int n = 0;
        for (const Held& h : m_held)
            if (h.socket && h.socket->state() == QAbstractSocket::ConnectedState) ++n;
        return n;
    }

    void release() {
        for (Held& h : m_held) {
            if (!h.socket) continue;
            // Drops the heldClosedByClient handler first, so the server's own close is not counted
            // as the client's.
            h.socket->disconnect(this);
            h.socket->write(h.rest);
            h.socket->disconnectFromHost();
        }
        m_held.clear();
    }

private:
    struct Held {
        QPointer<QTcpSocket> socket;
        QByteArray rest;
    };

    void serve(QTcpSocket* socket) {
        // Each served socket deletes itself once disconnected, which is why held entries keep only
        // a QPointer to it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The buffer is shared with the lambda so that partial reads accumulate across readyRead
        // calls.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Only the request line matters; headers and any body are ignored, and nothing is
            // answered until the blank line has arrived.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            // "GET /a.bin?x=1 HTTP/1.1" splits into three parts and part 1, "/a.bin?x=1", is the
            // target; a line with fewer than two parts is answered as "/".
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            // Cutting readyRead off here means each connection is answered exactly once, whatever
            // bytes follow.
            socket->disconnect(this);
            answer(socket, requestLine.size() >= 2 ? requestLine[1] : QByteArray("/"));
        });
    }

    void answer(QTcpSocket* socket, const QByteArray& target) {
        // The query is dropped and the rest percent-decoded, so "/new%20files/u.ini?v=1" is logged
        // and looked up as "/new files/u.ini".
        QString path = QUrl::fromPercentEncoding(
            target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
        Behaviour b;
        {
            QMutexLocker lock(&m_state->mutex);
            m_state->requests << path;
            // Paths with no behaviour set get the defaults: status 200, full body, Content-Length
            // sent.
            b = m_state->behaviours.value(path);
        }
        if (b.dropConnection) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        QByteArray body;
        int status = b.status;
        QFile file(m_state->root + path);
        // Only a 200 reaches the file system; a path containing ".." or a file that cannot be
        // opened becomes 404, while any other configured status is answered without a file.
        if (status == 200 &&
            (path.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly)))
            status = 404;
        if (status == 200)
            body = file.readAll();
        else
            body = "<html><body>error " + QByteArray::number(status) + "</body></html>";

        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
        // Content-Length is left out only for a 200 with noContentLength; error pages always carry
        // it.
        if (!b.noContentLength || status != 200)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);

        // The header still announces the full size: a 10-byte body with truncateAfter 4 sends
        // "Content-Length: 10" and 4 bytes, then closes. Truncation is checked before holding, so
        // it wins when both are set.
        if (status == 200 && b.truncateAfter >= 0) {
            socket->write(body.left(b.truncateAfter));
            socket->disconnectFromHost();
            return;
        }
        // The socket stays open with the unsent rest kept in m_held until release().
        if (status == 200 && b.holdAfter >= 0) {
            socket->write(body.left(b.holdAfter));
            connect(socket, &QTcpSocket::disconnected, this, [this] {
                QMutexLocker lock(&m_state->mutex);
                ++m_state->heldClosedByClient;
            });
            m_held.push_back({socket, body.mid(b.holdAfter)});
            return;
        }
        socket->write(body);
        socket->disconnectFromHost();
    }

    // Statuses outside this list get the generic phrase "Status".
    static QByteArray reason(int status) {
        switch (status) {
            case 200:
                return "OK";
            case 404:
                return "Not Found";
            case 500:
                return "Internal Server Error";
            case 503:
                return "Service Unavailable";
            default:
                return "Status";
        }
    }

    std::shared_ptr<State> m_state;
    QTcpServer* m_server = nullptr;
    std::vector<Held> m_held;
};

HttpTestServer::HttpTestServer(const QString& root, std::optional<Tls> tls)
    : m_state(std::make_shared<State>()),
      m_worker(std::make_unique<Worker>(m_state)),
      m_thread(std::make_unique<QThread>()),
      m_tls(tls.has_value()) {
    m_state->root = root;
    // Must precede start() and the queued listen call, so the server and its sockets are created
    // with the worker's thread affinity.
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    quint16 port = 0;
    // The call blocks until listen has run on the worker thread, so port() is valid as soon as the
    // constructor returns.
    QMetaObject::invokeMethod(
        m_worker.get(), [&] { port = m_worker->listen(tls); }, Qt::BlockingQueuedConnection);
    m_port = port;
}

HttpTestServer::~HttpTestServer() {
    // The worker's sockets and server die on their own thread.
    QMetaObject::invokeMethod(
        m_worker.get(), [this] { delete m_worker.release(); }, Qt::BlockingQueuedConnection);
    // Only after the worker is gone is the thread stopped and joined.
    m_thread->quit();
    m_thread->wait();
}

quint16 HttpTestServer::port() const {
    return m_port;
}

QString HttpTestServer::url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port)
        .arg(path);
}

void HttpTestServer::setBehaviour(const QString& path, const Behaviour& behaviour) {
    QMutexLocker lock(&m_state->mutex);
    m_state->behaviours.insert(path, behaviour);
}

QStringList HttpTestServer::requests() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}

// Asked on the worker thread because socket states belong there.
int HttpTestServer::heldCount() const {
    int n = 0;
    QMetaObject::invokeMethod(
        m_worker.get(), [&] { n = m_worker->heldCount(); }, Qt::BlockingQueuedConnection);
    return n;
}

int HttpTestServer::heldClosedByClient() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->heldClosedByClient;
}

// Returns only after every held body has been written and its close requested.
void HttpTestServer::release() {
    QMetaObject::invokeMethod(
        m_worker.get(), [this] { m_worker->release(); }, Qt::BlockingQueuedConnection);
}

}  // namespace testing_support
