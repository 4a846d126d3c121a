// "lang" of a console that may not write its program folder, as after a package install:
// the language choice goes to a per-user copy of cfg.ini. Root writes read-only folders
// too, so as root the cases run again as the unprivileged user "nobody".

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "ui/shell/settings.h"
#include "ui_test_env.h"

namespace {

// Reads the file in binary mode, so the \r\n line endings and the GBK bytes come back unchanged
// for the byte-exact comparisons below.
std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Read and search bits for everyone and no write bit. The search bits keep the folder enterable,
// so its files can still be read, and the cases add WriteOwner back whenever the folder must take
// writes again.
constexpr QFile::Permissions kReadOnlyFolder = QFile::ReadOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther;

class LangCopy : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() == 0)
            GTEST_SKIP() << "root writes read-only folders; LangCopyAsNobody runs these cases";
        ASSERT_TRUE(m_program.isValid() && m_config.isValid());
        // Points the XDG per-user configuration folder at m_config, so per-user files written by
        // the cases land in that temporary folder.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        platform::setProgramFolderForTesting(m_program.path().toStdString());
        // Each test starts from the installed cfg.ini, written into the temporary program folder.
        std::ofstream(Cfg(), std::ios::binary) << Installed();
    }
    // Gives the owner write permission back, which removing the folder's files when QTemporaryDir
    // is destroyed needs; the empty path ends the program folder override.
    void TearDown() override {
        platform::setProgramFolderForTesting({});
        QFile::setPermissions(m_program.path(), kReadOnlyFolder | QFile::WriteOwner);
    }

    std::string Cfg() const { return m_program.path().toStdString() + "/cfg.ini"; }
    // In GBK, as the section is written that way into cfg.ini.
    static std::string Section() { return platform::utf8ToGbk("程序配置"); }
    // The installed cfg.ini: English by default, a title of its own.
    static std::string Installed() {
        return "[" + Section() + "]\r\nlang=1\r\ntitle=" + platform::utf8ToGbk("值班台") + "\r\n";
    }

    QTemporaryDir m_program;
    QTemporaryDir m_config;
};

TEST_F(LangCopy, GoesToThePerUserCopyWhereTheProgramFolderMayNotBeWritten) {
    struct Case {
        const char* what;
        bool readOnly;
        bool marker;
        bool intoProgramFolder;
    };
    const Case cases[] = {
        {"portable install", false, false, true},
        {"read-only program folder", true, false, false},
        {"package install", false, true, false},
        {"read-only package install", true, true, false},
    };
    const std::string marker = m_program.path().toStdString() + "/" + shellcfg::kPackageMarker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A previous case may have left the folder read-only; it must be writable to rewrite
        // cfg.ini and the marker on the next lines.
        QFile::setPermissions(m_program.path(), kReadOnlyFolder | QFile::WriteOwner);
        std::ofstream(Cfg(), std::ios::binary) << Installed();
        QFile::remove(QString::fromStdString(marker));
        // With no per-user copy, ReadLang starts from the installed lang=1.
        QFile::remove(QString::fromStdString(shellcfg::UserCfgIniPath()));
        if (c.marker) std::ofstream(marker) << "managed by dpkg\n";
        if (c.readOnly) QFile::setPermissions(m_program.path(), kReadOnlyFolder);

        // Only the writable folder without the marker counts as writable: the marker alone is
        // enough to send the choice to the per-user copy.
        EXPECT_EQ(shellcfg::ProgramFolderWritable(), c.intoProgramFolder);
        EXPECT_EQ(shellcfg::ReadLang(), 1);  // the installed default, no choice made yet
        ASSERT_TRUE(shellcfg::WriteLang(0));
        EXPECT_EQ(shellcfg::ReadLang(), 0);
        // The title still comes from the installed cfg.ini, as the per-user copy holds only the
        // lang key.
        EXPECT_EQ(shellcfg::WindowTitle(true), QStringLiteral("值班台"));
        if (c.intoProgramFolder) {
            EXPECT_EQ(platform::readProfileInt(Section(), "lang", -1, Cfg()), 0);
            EXPECT_FALSE(QFile::exists(QString::fromStdString(shellcfg::UserCfgIniPath())));
        } else {
            // The installed file stays byte for byte as it was written.
            EXPECT_EQ(ReadAll(Cfg()), Installed());
            EXPECT_EQ(ReadAll(shellcfg::UserCfgIniPath()), "[" + Section() + "]\r\nlang=0\r\n");
        }
    }
}

// A writable program folder without the marker reads lang from cfg.ini only, so the copy's lang=0
// is ignored and the installed 1 is returned.
TEST_F(LangCopy, ALeftOverCopyDoesNotReachAPortableInstall) {
    ASSERT_TRUE(QDir().mkpath(
        QFileInfo(QString::fromStdString(shellcfg::UserCfgIniPath())).absolutePath()));
    ASSERT_TRUE(platform::writeProfileInt(Section(), "lang", 0, shellcfg::UserCfgIniPath()));
    EXPECT_EQ(shellcfg::ReadLang(), 1);
}

TEST(LangCopyAsNobody, RunsTheCasesAsAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "not root: LangCopy runs the cases itself";
    uitest::App();
    // A copy of this program where "nobody" may run it: the build folder may sit in a
    // home folder that others cannot enter.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Owner write lets the copy be made and the folder be removed afterwards; read and search for
    // others let "nobody" reach the copy.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), kReadOnlyFolder | QFile::WriteOwner));
    const QString copy = folder.filePath(QStringLiteral("lang_copy_test"));
    // /proc/self/exe points to the running test binary.
    ASSERT_TRUE(QFile::copy(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, kReadOnlyFolder));

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Only LangCopy runs in the child, and its effective user is not root there, so SetUp does not
    // skip.
    child.start(QStringLiteral("runuser"),
                {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), copy,
                 QStringLiteral("--gtest_filter=LangCopy.*")});
    ASSERT_TRUE(child.waitForStarted()) << "runuser: " << child.errorString().toStdString();
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A run whose cases all skip still exits with 0, so the output must show passed cases and no
    // skipped one.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ]"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("[  SKIPPED ]"))) << output.toStdString();
}

}  // namespace
