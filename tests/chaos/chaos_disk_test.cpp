// Disk faults for the settings files and the updater: a full disk (a file-size limit,
// RLIMIT_FSIZE, since mounting a small file system needs rights a test should not ask for)
// and a read-only program folder (as the user "nobody": root writes read-only folders).
// Expected: the write is refused, nothing is half written, the old files stay, and the
// updater tells the user.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "chaos_support.h"
#include "platform/profile.h"
#include "tests/updater/updater_fixture.h"

namespace chaos {
namespace {

// Runs the current test again as "nobody"; true when that run passed.
bool RunAsNobody() {
    testing_support::ensureQtApplication();
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TMPDIR"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(
        QStringLiteral("runuser"),
        {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
         QCoreApplication::applicationFilePath(),
         QStringLiteral("--gtest_filter=%1.%2")
             .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    if (!run.waitForFinished(120000)) run.kill();
    run.waitForFinished();
    const QByteArray output = run.readAll();
    std::cout << output.toStdString();
    const bool passed = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 &&
                        output.contains("[  PASSED  ] 1 test.");
    if (!passed) ADD_FAILURE() << "as nobody:\n" << output.toStdString();
    return passed;
}

// A file-size limit for this process while it lives; writes past it fail with EFBIG.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler;
};

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// --- settings: cfg.ini / app.ini through the private-profile writer -------------------

class SettingsDiskFault : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_file = (m_folder.path() + QStringLiteral("/cfg.ini")).toStdString();
        ASSERT_TRUE(platform::writeProfileString("config", "lang", "1", m_file));
        m_before = Read(QString::fromStdString(m_file));
    }
    // A write that must fail leaves the file byte for byte and no other file behind.
    void ExpectOldSettingsKept() {
        EXPECT_EQ(Read(QString::fromStdString(m_file)), m_before);
        EXPECT_EQ(FilesIn(m_folder.path()), QStringList{QStringLiteral("cfg.ini")});
    }

    QTemporaryDir m_folder;
    std::string m_file;
    QByteArray m_before;
};

TEST_F(SettingsDiskFault, FullDiskRefusesTheWriteAndKeepsTheOldFile) {
    const std::string big(900, 'x');  // the file would pass the limit
    bool written = true;
    {
        FullDisk full(512);
        written = platform::writeProfileString("config", "remark", big, m_file);
    }
    EXPECT_FALSE(written);
    ExpectOldSettingsKept();
    Figure("disk faults", "settings write on a full disk refused, old file kept",
           !written && Read(QString::fromStdString(m_file)) == m_before ? "yes" : "no");
}

TEST_F(SettingsDiskFault, ReadOnlyFolderRefusesTheWriteAndKeepsTheOldFile) {
    if (::geteuid() == 0) {
        RunAsNobody();
        return;
    }
    ASSERT_TRUE(
        QFile::setPermissions(m_folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool written = platform::writeProfileString("config", "lang", "0", m_file);
    QFile::setPermissions(m_folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(written);
    ExpectOldSettingsKept();
    Figure("disk faults", "settings write in a read-only folder refused, old file kept",
           !written && Read(QString::fromStdString(m_file)) == m_before ? "yes" : "no");
}

// --- the updater ------------------------------------------------------------------------

class UpdaterDiskFault : public testing_support::UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        writeProgramFile(QStringLiteral("/Varnex"), "old console");
        writeSiteFile(QStringLiteral("/files/2.0/Varnex"), m_console);
        writeAppIni(m_server->url(QStringLiteral("/update.ini")));
        writeDescription(QStringLiteral(
            "[update]\r\nVERSION=2.0\r\n[1.0]\r\nFILE1=/files/2.0/Varnex\r\nfilepath1=\\\r\n"));
        m_appIni = Read(programPath(QStringLiteral("/app.ini")));
    }
    // The user was told which file could not be written (a file that cannot be created
    // gets the two messages the updater has always shown for it), the installed files and
    // app.ini are as before, no ".upg" or backup remains beside them.
    bool ExpectOldVersionKept() {
        const QStringList texts = m_messages.texts();
        const bool told =
            !texts.isEmpty() &&
            texts[0].startsWith(QStringLiteral("写文件") + programPath(QStringLiteral("/Varnex")));
        EXPECT_TRUE(told) << texts.join('|').toStdString();
        const bool kept = programFile(QStringLiteral("/Varnex")) == "old console" &&
                          Read(programPath(QStringLiteral("/app.ini"))) == m_appIni &&
                          installedVersion() == QStringLiteral("1.0");
        EXPECT_TRUE(kept);
        const QStringList files = FilesIn(programPath(QString()));
        EXPECT_EQ(files, (QStringList{QStringLiteral("Varnex"), QStringLiteral("app.ini")}));
        return told && kept;
    }

    QByteArray m_console = QByteArray(300000, 'n');
    QByteArray m_appIni;
};

TEST_F(UpdaterDiskFault, FullDiskDuringTheDownloadIsReportedAndChangesNothing) {
    ASSERT_TRUE(startApp());
    {
        FullDisk full(64 * 1024);
        runUpdate();
    }
    const bool ok = ExpectOldVersionKept();
    for (const QString& text : m_messages.texts())
        std::cout << "message: " << text.toStdString() << std::endl;
    Figure("disk faults", "update on a full disk: told, old version kept", ok ? "yes" : "no");
}

TEST_F(UpdaterDiskFault, ReadOnlyProgramFolderIsReportedAndChangesNothing) {
    if (::geteuid() == 0) {
        RunAsNobody();
        return;
    }
    ASSERT_TRUE(startApp());
    const QString folder = programPath(QString());
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    runUpdate();
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const bool ok = ExpectOldVersionKept();
    for (const QString& text : m_messages.texts())
        std::cout << "message: " << text.toStdString() << std::endl;
    Figure("disk faults", "update into a read-only program folder: told, old version kept",
           ok ? "yes" : "no");
}

}  // namespace
}  // namespace chaos
