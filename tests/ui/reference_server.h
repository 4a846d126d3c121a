#pragma once
// The reference server with the demo data on a free loopback port, for the tests that run
// the real console (or varnexctl) against it.

#include <gtest/gtest.h>

#include <QProcess>

namespace uitest {

class ReferenceServer {
public:
    // Starts the server; check Port() > 0 (failures are reported to the test).
    void Start() {
        const QString bin = qEnvironmentVariable("VARNEX_BIN_DIR");
        const QString program = bin + "/varnex-server";
        ASSERT_TRUE(QFile::exists(program)) << "varnex-server not built in " << bin.toStdString();
        m_process.setProgram(program);
        m_process.setArguments({"--listen", "127.0.0.1:0", "--seed", "demo", "--quiet"});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        ASSERT_TRUE(m_process.waitForStarted(5000));
        // "ready ADDRESS:PORT" once it accepts connections.
        QByteArray line;
        while (!line.contains('\n') && m_process.waitForReadyRead(10000))
            line += m_process.readAllStandardOutput();
        const QByteArray ready = line.trimmed();
        ASSERT_TRUE(ready.startsWith("ready 127.0.0.1:")) << ready.constData();
        m_port = ready.mid(ready.lastIndexOf(':') + 1).toInt();
        ASSERT_GT(m_port, 0);
    }
    void Stop() {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    ~ReferenceServer() { Stop(); }

    int Port() const { return m_port; }

    // Runs varnexctl against the server; returns its exit code and stdout.
    std::pair<int, QString> Varnexctl(const QString& user, const QStringList& command) const {
        QProcess p;
        QStringList args = {"--server",   QStringLiteral("127.0.0.1:%1").arg(m_port),
                            "--user",     user,
                            "--password", "demo2026"};
        p.start(qEnvironmentVariable("VARNEX_BIN_DIR") + "/varnexctl", args + command);
        p.waitForFinished(30000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
    }

private:
    QProcess m_process;
    int m_port = 0;
};

}  // namespace uitest
