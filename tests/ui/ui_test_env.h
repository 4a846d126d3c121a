#pragma once
// Shared set-up of the widget tests: one QApplication per process, the per-user store in
// a temporary XDG_CONFIG_HOME and a temporary program folder for each test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>

#include "core/model/language.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "ui/kit/ui_services.h"
#include "ui/shell/app.h"
#include "ui/shell/settings.h"

namespace uitest {

inline QApplication& App() {
    // QSettings reads XDG_CONFIG_HOME once, so it is set before anything opens a store.
    static QTemporaryDir configHome;
    static int argc = 1;
    static char name[] = "ui_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);
        QCoreApplication::setOrganizationName(shellcfg::kOrganisation);
        QCoreApplication::setApplicationName(shellcfg::kApplication);
        return a;
    }();
    return *app;
}

// Runs the current test again in this test program as another user, for the checks that
// root would pass by its rights alone (read-only folders). True when that run passed.
inline bool RunThisTestAs(const QString& user) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TMPDIR"));  // the caller's may be closed to that user
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(
        QStringLiteral("runuser"),
        {QStringLiteral("-u"), user, QStringLiteral("--"), QCoreApplication::applicationFilePath(),
         QStringLiteral("--gtest_filter=%1.%2")
             .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    if (!run.waitForFinished(120000)) run.kill();
    run.waitForFinished();
    const QByteArray output = run.readAll();
    const bool passed = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 &&
                        output.contains("[  PASSED  ] 1 test.");
    if (!passed) ADD_FAILURE() << "as " << user.toStdString() << ":\n" << output.toStdString();
    return passed;
}

// A fresh program folder and per-user store for each test, Chinese UI unless told.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(m_folder.isValid());
        platform::setProgramFolderForTesting(Folder());
        QSettings(shellcfg::kOrganisation, shellcfg::kApplication).clear();
        SetChineseUi(true);
        SetOemMode(false);
        // Nobody is there to answer: an unscripted box or dialog must not hang the test.
        services.setUnanswered(QMessageBox::Cancel);
        services.setUnscripted(QDialog::Rejected);
    }
    void TearDown() override {
        EXPECT_FALSE(services.hasPendingHandlers()) << "a scripted dialog never opened";
        services.reset();
        platform::setProgramFolderForTesting({});
        CTavikManageApp::SetExitForTesting({});
    }

    std::string Folder() const { return m_folder.path().toStdString() + "/"; }
    std::string Path(const std::string& name) const { return Folder() + name; }

    // Writes a key of a program-folder .ini file; section and value are UTF-8 here.
    void WriteIni(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value) {
        ASSERT_TRUE(platform::writeProfileString(platform::utf8ToGbk(section), key,
                                                 platform::utf8ToGbk(value), Path(file)));
    }

    void WriteFile(const std::string& name, const std::string& content, bool executable = false) {
        std::ofstream(Path(name), std::ios::binary) << content;
        if (executable)
            QFile::setPermissions(QString::fromStdString(Path(name)),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir m_folder;
    // What the pages, dialogs and frame of the test show and read instead of real boxes,
    // dialogs and the clock.
    ui::ScriptedServices services;
};

}  // namespace uitest
