// The Debian package as an administrator gets it: built by CPack from this build,
// unpacked into a temporary root with dpkg-deb, and its programs run from there. The
// console runs offscreen with a driver preloaded that logs in like a user, against the
// unpacked server.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <map>
#include <memory>
#include <set>

#include <csignal>

#include "platform/gbk.h"
#include "platform/profile.h"

namespace {

struct Result {
    int code = -1;
    QString output;
};

Result RunProgram(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted()) return {-1, program + ": " + process.errorString()};
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {-1, program + " did not end: " + QString::fromUtf8(process.readAll())};
    }
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, QString::fromUtf8(process.readAll())};
}

QByteArray ReadAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "Key=value" lines of a desktop entry or unit file; the first of each key.
std::map<QString, QString> Keys(const QString& file) {
    std::map<QString, QString> keys;
    for (const QString& line : QString::fromUtf8(ReadAll(file)).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && !line.startsWith('#')) keys.emplace(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

QString FirstWord(const QString& text) {
    return text.section(' ', 0, 0);
}

class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "package_e2e_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        s_dir = new QTemporaryDir;
        const Result built =
            RunProgram(QStringLiteral(VARNEX_CPACK),
                       {"-G", "DEB", "--config", VARNEX_BUILD_DIR "/CPackConfig.cmake", "-B",
                        s_dir->filePath("out")});
        const QStringList debs =
            QDir(s_dir->filePath("out")).entryList({"varnex_*.deb"}, QDir::Files);
        if (built.code != 0 || debs.size() != 1) {
            s_problem = "cpack: " + built.output;
            return;
        }
        s_deb = s_dir->filePath("out/" + debs.front());
        const Result unpacked = RunProgram("dpkg-deb", {"-x", s_deb, s_dir->filePath("root")});
        if (unpacked.code != 0) s_problem = "dpkg-deb -x: " + unpacked.output;
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_problem.isEmpty()) << s_problem.toStdString(); }

    static QString Root(const QString& path) { return s_dir->filePath("root") + path; }
    static QString Field(const char* name) {
        return RunProgram("dpkg-deb", {"--field", s_deb, name}).output.trimmed();
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_deb;
    static inline QString s_problem;
};

TEST_F(Package, ItsPartsReferToEachOther) {
    EXPECT_EQ(Field("Version"), QStringLiteral(VARNEX_VERSION));
    // Computed from the programs' shared libraries, not listed by hand.
    const QString depends = Field("Depends");
    for (const char* library : {"libqt6widgets6", "libqt6network6", "libsqlite3-0"})
        EXPECT_TRUE(depends.contains(QLatin1String(library))) << depends.toStdString();

    // Every file under /etc is a conffile, so upgrades keep the administrator's changes.
    std::set<QString> etc;
    for (QDirIterator it(Root("/etc"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        etc.insert(it.next().mid(Root("").size()));
    const QString conffiles = RunProgram("dpkg-deb", {"--info", s_deb, "conffiles"}).output;
    const QStringList listed = conffiles.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(etc, std::set<QString>(listed.begin(), listed.end()));

    // The program folder refers to the settings in /etc/varnex and carries the marker.
    for (const char* ini : {"cfg.ini", "app.ini"}) {
        const QString link = Root("/usr/lib/varnex/") + ini;
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), QStringLiteral("/etc/varnex/") + ini);
        EXPECT_TRUE(QFileInfo::exists(Root("/etc/varnex/") + ini)) << ini;
    }
    EXPECT_TRUE(QFileInfo::exists(Root("/usr/lib/varnex/package-managed")));

    auto desktop = Keys(Root("/usr/share/applications/varnex.desktop"));
    EXPECT_TRUE(QFileInfo(Root(FirstWord(desktop["Exec"]))).isExecutable())
        << desktop["Exec"].toStdString();
    EXPECT_EQ(desktop["Name[zh_CN]"], QStringLiteral("设备管理系统"));
    EXPECT_TRUE(
        QFileInfo::exists(Root("/usr/share/icons/hicolor/32x32/apps/") + desktop["Icon"] + ".png"));

    auto unit = Keys(Root("/usr/lib/systemd/system/varnex-server.service"));
    EXPECT_TRUE(QFileInfo(Root(FirstWord(unit["ExecStart"]))).isExecutable());
    EXPECT_TRUE(QString::fromUtf8(ReadAll(Root("/usr/lib/sysusers.d/varnex-server.conf")))
                    .contains(QRegularExpression("^u " + unit["User"] + " ",
                                                 QRegularExpression::MultilineOption)))
        << unit["User"].toStdString();

    // Every program on the PATH has its manual page, compressed.
    for (const QString& program : QDir(Root("/usr/bin")).entryList(QDir::Files)) {
        const QByteArray page = ReadAll(Root("/usr/share/man/man1/") + program + ".1.gz");
        EXPECT_TRUE(page.startsWith("\x1f\x8b")) << program.toStdString();
    }
}

TEST_F(Package, PassesLintian) {
    const Result lintian = RunProgram("lintian", {"--fail-on", "error", s_deb});
    EXPECT_EQ(lintian.code, 0) << lintian.output.toStdString();
}

class UnpackedPrograms : public Package {
protected:
    void TearDown() override {
        // Whatever still runs from the temporary root when a check failed: a console the
        // driver could not finish, an updater in a message box.
        const QString root = Root("");
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (pid.toInt() > 0 && QFile::symLinkTarget("/proc/" + pid + "/exe").startsWith(root) &&
                pid.toLongLong() != m_server.processId())
                ::kill(pid.toInt(), SIGKILL);
        }
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", s_dir->filePath("config"));
        return env;
    }

    int StartServer() {
        m_server.setProgram(Root("/usr/bin/varnex-server"));
        m_server.setArguments({"--listen", "127.0.0.1:0", "--seed", "demo", "--db",
                               s_dir->filePath("demo.db"), "--quiet"});
        m_server.start();
        if (!m_server.waitForStarted()) return 0;
        QByteArray line;
        while (!line.contains('\n') && m_server.waitForReadyRead(20000))
            line += m_server.readAllStandardOutput();
        const QRegularExpressionMatch ready =
            QRegularExpression("^ready 127\\.0\\.0\\.1:(\\d+)").match(QString::fromUtf8(line));
        return ready.hasMatch() ? ready.captured(1).toInt() : 0;
    }

    QProcess m_server;
};

TEST_F(UnpackedPrograms, RunFromTheTemporaryRoot) {
    for (const char* program : {"varnexctl", "varnex-server"}) {
        const Result help = RunProgram(Root("/usr/bin/") + program, {"--help"});
        EXPECT_EQ(help.code, 0) << program;
        EXPECT_TRUE(help.output.contains(QStringLiteral("sage: ") + program))
            << help.output.toStdString();
    }
    // The marker ends the updater before it reads app.ini, which is missing here: without
    // the marker it would sit in a message box about the update address.
    EXPECT_EQ(RunProgram(Root("/usr/lib/varnex/update"), {}, Environment()).code, 0);

    const int port = StartServer();
    ASSERT_GT(port, 0);
    const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
    const Result dump = RunProgram(
        Root("/usr/bin/varnexctl"),
        {"--server", server, "--user", "east1", "--password", "demo2026", "dump", "users"});
    EXPECT_EQ(dump.code, 0) << dump.output.toStdString();
    EXPECT_TRUE(dump.output.contains(QStringLiteral("east2"))) << dump.output.toStdString();

    // In this root /etc/varnex is not the real one: the program folder's links follow the
    // root, as they would inside a container built from the package.
    for (const char* ini : {"cfg.ini", "app.ini"}) {
        const QString link = Root("/usr/lib/varnex/") + ini;
        ASSERT_TRUE(QFile::remove(link) && QFile::link(Root("/etc/varnex/") + ini, link));
    }
    const std::string cfg = Root("/etc/varnex/cfg.ini").toStdString();
    const std::string app = Root("/etc/varnex/app.ini").toStdString();
    const std::string programSection = platform::utf8ToGbk("程序配置");
    ASSERT_TRUE(platform::writeProfileString(platform::utf8ToGbk("服务器"), "oem", "1", cfg));
    ASSERT_TRUE(platform::writeProfileString(programSection, "ip0", "127.0.0.1", app));
    ASSERT_TRUE(platform::writeProfileString(programSection, "port0", std::to_string(port), app));
    ASSERT_TRUE(platform::writeProfileString(programSection, "name0",
                                             platform::utf8ToGbk("演示服务器"), app));
    ASSERT_TRUE(platform::writeProfileString(programSection, "name0E", "Demo server", app));
    const QByteArray installedCfg = ReadAll(QString::fromStdString(cfg));
    const QStringList programFolder = QDir(Root("/usr/lib/varnex")).entryList(QDir::AllEntries);

    // The console starts in Chinese, the user picks English, the console starts again
    // and logs in.
    QProcessEnvironment env = Environment();
    env.insert("LD_PRELOAD", VARNEX_CONSOLE_DRIVER);
    env.insert("VARNEX_DRIVER_REPORT", s_dir->filePath("report"));
    env.insert("VARNEX_DRIVER_USER", "east1");
    env.insert("VARNEX_DRIVER_PASSWORD", "demo2026");
    env.insert("VARNEX_DRIVER_LANGUAGE", "1");
    QProcess console;
    console.setProcessEnvironment(env);
    // Files, not pipes: the console started again writes to them after this one ended.
    console.setStandardOutputFile(s_dir->filePath("console.log"));
    console.setStandardErrorFile(s_dir->filePath("console.log"), QIODevice::Append);
    console.start(Root("/usr/lib/varnex/Varnex"), {});
    ASSERT_TRUE(console.waitForStarted());
    ASSERT_TRUE(console.waitForFinished(60000));
    EXPECT_EQ(console.exitCode(), 0);

    QString report;
    for (int i = 0; i < 900 && !report.contains("logged in") && !report.contains("gave up"); ++i) {
        QThread::msleep(100);
        report = QString::fromUtf8(ReadAll(s_dir->filePath("report")));
    }
    const QString log = QString::fromUtf8(ReadAll(s_dir->filePath("console.log")));
    EXPECT_TRUE(report.contains("language 1\n")) << report.toStdString() << log.toStdString();
    EXPECT_TRUE(report.contains("logged in: Demo server:Logged in\n"))
        << report.toStdString() << log.toStdString();

    // The choice went to the user's copy; the installed settings and the program folder
    // stayed as the package left them.
    const std::string userCfg = s_dir->filePath("config/Holvane/TavikManage/cfg.ini").toStdString();
    EXPECT_EQ(platform::readProfileInt(programSection, "lang", -1, userCfg), 1);
    EXPECT_EQ(ReadAll(QString::fromStdString(cfg)), installedCfg);
    EXPECT_EQ(QDir(Root("/usr/lib/varnex")).entryList(QDir::AllEntries), programFolder);

    // SIGTERM, as systemd stops the service: a clean end.
    m_server.terminate();
    ASSERT_TRUE(m_server.waitForFinished(20000));
    EXPECT_EQ(m_server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_server.exitCode(), 0);
}

}  // namespace
