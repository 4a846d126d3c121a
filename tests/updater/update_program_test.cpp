#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <fstream>

#include <unistd.h>

#include "platform/gbk.h"
#include "platform/instance_lock.h"
#include "platform/profile.h"
#include "tests/updater/http_test_server.h"
#include "tests/updater/updater_fixture.h"
#include "updater/update_app.h"

namespace {

// The real `update` program, copied into a program folder of its own.
class UpdateProgram : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::ensureQtApplication();
        ASSERT_TRUE(m_program.isValid() && m_site.isValid() && m_temp.isValid());
        const QString bin = qEnvironmentVariable("VARNEX_BIN_DIR");
        ASSERT_FALSE(bin.isEmpty());
        m_exe = m_program.path() + QStringLiteral("/update");
        ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/update"), m_exe));
        m_server = std::make_unique<testing_support::HttpTestServer>(m_site.path());
        QFile description(m_site.path() + QStringLiteral("/update.ini"));
        ASSERT_TRUE(description.open(QIODevice::WriteOnly));
        description.write("[update]\r\nVERSION=1.5\r\n");
    }

    void writeAppIni(const QString& url, const char* version) {
        const std::string file = (m_program.path() + QStringLiteral("/app.ini")).toStdString();
        const std::string section = platform::utf8ToGbk("更新配置");
        ASSERT_TRUE(platform::writeProfileString(section, "url", url.toStdString(), file));
        ASSERT_TRUE(platform::writeProfileString(section, "VERSION", version, file));
    }

    // Runs the program; false when it had to be killed (it sat in a window).
    bool run() {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), m_temp.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("http_proxy"));
        process.setProcessEnvironment(env);
        process.start(m_exe, {});
        if (!process.waitForStarted()) return false;
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            return false;
        }
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QTemporaryDir m_program;
    QTemporaryDir m_site;
    QTemporaryDir m_temp;
    QString m_exe;
    std::unique_ptr<testing_support::HttpTestServer> m_server;
};

TEST_F(UpdateProgram, ChecksItsOwnFoldersSettingsAndEndsWhenNothingIsNewer) {
    writeAppIni(m_server->url(QStringLiteral("/update.ini")), "1.5");
    ASSERT_TRUE(run());
    EXPECT_EQ(m_server->requests(), QStringList{QStringLiteral("/update.ini")});
    // Nothing of the run is left in the temporary folder but the instance lock.
    const QStringList left = QDir(m_temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    EXPECT_EQ(left.filter(QStringLiteral("update")), QStringList()) << left.join(' ').toStdString();
}

TEST_F(UpdateProgram, SecondInstanceEndsAtOnce) {
    // An ftp address would stop a first instance in a message box.
    writeAppIni(QStringLiteral("ftp://127.0.0.1/update.ini"), "1.0");
    platform::InstanceLock running(m_temp.path().toStdString() + "/ZEVAVAZA-" +
                                   std::to_string(::getuid()) + ".lock");
    ASSERT_EQ(running.tryAcquire(), platform::InstanceLock::Result::Acquired);
    EXPECT_TRUE(run());
    EXPECT_TRUE(m_server->requests().isEmpty());
}

TEST_F(UpdateProgram, APackageInstallEndsAtOnceWithoutAWindow) {
    // Without the marker the first address would open the update dialog and the second
    // the message box about the scheme; run() fails on either.
    const QString addresses[] = {m_server->url(QStringLiteral("/update.ini")),
                                 QStringLiteral("https://127.0.0.1/update.ini")};
    std::ofstream(m_program.filePath(QString::fromLatin1(updater::kPackageMarker)).toStdString())
        << "managed by dpkg\n";
    for (const QString& address : addresses) {
        writeAppIni(address, "1.0");
        EXPECT_TRUE(run()) << address.toStdString();
    }
    EXPECT_TRUE(m_server->requests().isEmpty());
}

}  // namespace
