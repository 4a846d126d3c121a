// The application object: the updater at every start, the language from cfg.ini, and the
// restart in another language.

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "ui/shell/dlg_login.h"
#include "ui/shell/main_frame.h"
#include "ui_test_env.h"

#include <unistd.h>

#include <memory>

namespace {

class AppTest : public uitest::ShellTest {
protected:
    // A stand-in program that appends a line to <name>.log in the program folder.
    void FakeProgram(const std::string& name) {
        // The script appends its working directory to the log, so each run adds exactly one line:
        // the line count is the number of runs and the text is the folder it ran in.
        WriteFile(name, "#!/bin/sh\necho \"$(pwd)\" >> \"" + Path(name) + ".log\"\n", true);
    }
    // Empty parts are skipped so the trailing newline adds no line; a log that does not exist yet
    // gives an empty list, which the waits below rely on while the program is still starting.
    QStringList Lines(const std::string& log) const {
        QFile f(QString::fromStdString(Path(log)));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Queues a handler for the next dialog, the login, that presses its quit button and returns
    // the dialog's result, plus an Ok answer for the next message box, so InitInstance ends
    // without a real user.
    void QuitAtLogin() {
        services.setNextHandler([](QDialog& d) {
            d.findChild<QPushButton*>("quitButton")->click();
            return d.result();
        });
        services.setNextAnswer(QMessageBox::Ok);
    }
};

TEST_F(AppTest, StartsTheUpdaterOnceFromTheProgramFolderAndTakesTheLanguage) {
    FakeProgram("update");
    // lang 1 turns the Chinese interface off, as the ChineseUi() check below shows.
    WriteIni("cfg.ini", "程序配置", "lang", "1");
    QuitAtLogin();
    CTavikManageApp app(services);
    EXPECT_FALSE(app.InitInstance());  // quit at the login ends the program
    EXPECT_FALSE(ChineseUi());
    // The updater runs on its own, so the test polls its log for up to 5 seconds rather than
    // reading it once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Lines("update.log").isEmpty(); }, 5000));
    const QStringList lines = Lines("update.log");
    // One line means the updater was started once for this start.
    ASSERT_EQ(lines.size(), 1);
    // Run in the program folder, where it finds app.ini.
    EXPECT_EQ(lines[0] + "/", QString::fromStdString(Folder()));
    // Quitting at the login still leaves a main frame behind, and it has been shut down.
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_TRUE(app.MainFrame()->IsShutDown());
}

TEST_F(AppTest, AMissingUpdaterIsIgnored) {
    // No fake updater was written, so starting it fails; InitInstance below goes on to the login
    // regardless.
    EXPECT_FALSE(CTavikManageApp::StartUpdater());
    QuitAtLogin();
    CTavikManageApp app(services);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(ChineseUi());  // no cfg.ini: Chinese
}

TEST_F(AppTest, RestartStoresTheLanguageStartsAgainAndExitsWithZero) {
    FakeProgram("Varnex");
    std::vector<int> exits;
    // The hook takes the place of ending the process, so the test records each exit code and keeps
    // running.
    CTavikManageApp::SetExitForTesting([&](int code) { exits.push_back(code); });
    EXPECT_EQ(CTavikManageApp::RestartInLanguage(1), shellcfg::RestartOutcome::Restarted);
    EXPECT_EQ(exits, std::vector<int>({0}));
    EXPECT_EQ(shellcfg::ReadLang(), 1);
    // The restarted program is a separate process, so wait until it has written its one log line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lines("Varnex.log").size() == 1; }, 5000));

    // Going back to 0 shows the stored value is overwritten on each restart, not only written the
    // first time.
    EXPECT_EQ(CTavikManageApp::RestartInLanguage(0), shellcfg::RestartOutcome::Restarted);
    EXPECT_EQ(shellcfg::ReadLang(), 0);
}

TEST_F(AppTest, RestartWithoutAProgramKeepsRunningInTheOldLanguage) {
    WriteIni("cfg.ini", "程序配置", "lang", "1");
    bool exited = false;
    CTavikManageApp::SetExitForTesting([&](int) { exited = true; });
    // Without a program to start nothing is stored: lang stays 1 and the exit hook is never
    // called.
    EXPECT_EQ(CTavikManageApp::RestartInLanguage(0), shellcfg::RestartOutcome::NotStarted);
    EXPECT_FALSE(exited);
    EXPECT_EQ(shellcfg::ReadLang(), 1);
}

TEST_F(AppTest, LanguageThatCannotBeStoredIsReportedAndTheProgramKeepsRunning) {
    if (::geteuid() == 0) {
        // Root writes into read-only folders: the check runs as nobody, in this program.
        EXPECT_TRUE(uitest::RunThisTestAs("nobody"));
        return;
    }
    FakeProgram("Varnex");  // a restart would succeed but for "lang"
    // Neither the program folder nor the per-user copy can be written.
    const QString folder = m_folder.path();
    // The per-user configuration folder, the second place "lang" could be written; it is created
    // so its permissions can be taken away.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    ASSERT_TRUE(QDir().mkpath(config));
    for (const QString& f : {folder, config})
        ASSERT_TRUE(QFile::setPermissions(f, QFile::ReadOwner | QFile::ExeOwner));
    // A shared_ptr built from nullptr with a deleter still calls the deleter when it goes out of
    // scope, so write permission comes back even when an ASSERT below returns early.
    const std::shared_ptr<void> writableAgain(nullptr, [folder, config](void*) {
        for (const QString& f : {folder, config})
            QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    bool exited = false;
    CTavikManageApp::SetExitForTesting([&](int) { exited = true; });
    {
        CDlgLogin dialog(services, 0);
        dialog.SetLanguageRestart(&CTavikManageApp::RestartInLanguage);  // as the frame passes it
        auto* language = dialog.findChild<QComboBox*>("languageCombo");
        services.setNextAnswer(QMessageBox::Ok);
        // setCurrentIndex does not emit QComboBox::activated, which fires only for user choices,
        // so the signal is emitted by hand to reach the restart.
        language->setCurrentIndex(1);
        language->activated(1);
        EXPECT_FALSE(exited);
        // After the failed store the choice is put back to the language still in use.
        EXPECT_EQ(language->currentIndex(), 0);
        const auto shown = services.takeShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text,
                  QStringLiteral("无法更改语言：%1 无法写入。\n程序将继续以当前语言运行。")
                      .arg(QString::fromStdString(shellcfg::UserCfgIniPath())));
    }
    // Nothing was stored, so the language read back is 0 and the interface stays Chinese.
    EXPECT_EQ(shellcfg::ReadLang(), 0);
    EXPECT_TRUE(ChineseUi());
}

TEST_F(AppTest, QtOwnTextsFollowTheLanguage) {
    // Expected Qt texts for each lang value: the first entry of a line edit's context menu and a
    // Cancel button's text.
    const struct {
        const char* lang;
        QString undo;  // first entry of an edit box's context menu
        QString cancel;
    } cases[] = {
        {"0", QStringLiteral("撤消(&U)"), QStringLiteral("取消")},
        {"1", QStringLiteral("&Undo"), QStringLiteral("Cancel")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.lang);
        WriteIni("cfg.ini", "程序配置", "lang", k.lang);
        {
            QuitAtLogin();
            CTavikManageApp app(services);
            EXPECT_FALSE(app.InitInstance());
            QLineEdit edit;
            std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
            ASSERT_FALSE(menu->actions().isEmpty());
            // Qt puts the shortcut after a tab, so section 0 keeps only the label, e.g.
            // "&Undo\tCtrl+Z" gives "&Undo".
            EXPECT_EQ(menu->actions().first()->text().section(QLatin1Char('\t'), 0, 0), k.undo);
            QDialogButtonBox buttons(QDialogButtonBox::Cancel);
            EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), k.cancel);
        }
        // Gone with the application object.
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        // Once the application object is gone, Qt's own texts are untranslated again, whatever
        // lang said.
        EXPECT_EQ(menu->actions().first()->text().section(QLatin1Char('\t'), 0, 0),
                  QStringLiteral("&Undo"));
    }
}

TEST_F(AppTest, ProgramIconPrefersUserIcon) {
    EXPECT_FALSE(CTavikManageApp::ProgramIcon().isNull());  // the built-in one
    const QIcon builtin = CTavikManageApp::ProgramIcon();
    // A new usericon.ico in the program folder makes ProgramIcon build a different icon; differing
    // cache keys prove it is not the built-in one again.
    EXPECT_TRUE(QFile::copy(":/varnex/varnex.png", QString::fromStdString(Path("usericon.ico"))));
    const QIcon user = CTavikManageApp::ProgramIcon();
    EXPECT_FALSE(user.isNull());
    EXPECT_NE(builtin.cacheKey(), user.cacheKey());
}

}  // namespace
