#pragma once
// A small HTTP/1.1 server (https when given a certificate) on loopback for the updater's
// tests and benchmark: serves the files of a folder, and per path can answer with another status,
// leave out the length, hold back the rest of a body until told, or break the connection.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <optional>

class QThread;

namespace testing_support {

class HttpTestServer {
public:
    struct Behaviour {
        int status = 200;              // anything but 200 answers that status, no file
        bool noContentLength = false;  // body ends when the connection closes
        qint64 holdAfter = -1;         // send this many body bytes, the rest on release()
        qint64 truncateAfter = -1;     // send this many body bytes, then close
        bool dropConnection = false;   // close without answering
    };

    // A certificate and its key (PEM files): the server then speaks https.
    struct Tls {
        QString certificateFile;
        QString keyFile;
    };

    // Serves root's files under their relative paths ("/files/a.bin").
    explicit HttpTestServer(const QString& root, std::optional<Tls> tls = std::nullopt);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    quint16 port() const;
    QString url(const QString& path) const;
    void setBehaviour(const QString& path, const Behaviour& behaviour);

    // Paths requested so far, in order.
    QStringList requests() const;
    // Bodies held back and still connected.
    int heldCount() const;
    // Number of held connections the client has closed.
    int heldClosedByClient() const;
    // Sends the rest of every held body and closes those connections.
    void release();

private:
    class Worker;
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<Worker> m_worker;
    std::unique_ptr<QThread> m_thread;
    quint16 m_port = 0;
    bool m_tls = false;
};

}  // namespace testing_support
