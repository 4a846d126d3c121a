// The login dialog: what it shows in both languages and in OEM mode, what it remembers,
// the checks of OK and what it stores, and the language choice.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ui/shell/dlg_login.h"
#include "ui_test_env.h"

namespace {

// store reads back the remembered login and server after a dialog has closed.
class LoginDialogTest : public uitest::ShellTest {
protected:
    // Pointers to the dialog's controls, found by object name; a name that does not match leaves a
    // null pointer.
    struct Controls {
        QLineEdit* user;
        QLineEdit* password;
        QCheckBox* remember;
        QComboBox* server;
        QComboBox* language;
        QPushButton* login;
        QPushButton* quit;
    };
    static Controls Find(CDlgLogin& d) {
        return {d.findChild<QLineEdit*>("userEdit"),      d.findChild<QLineEdit*>("passwordEdit"),
                d.findChild<QCheckBox*>("rememberCheck"), d.findChild<QComboBox*>("serverCombo"),
                d.findChild<QComboBox*>("languageCombo"), d.findChild<QPushButton*>("loginButton"),
                d.findChild<QPushButton*>("quitButton")};
    }
    shellcfg::UserStore store;
};

// The second constructor argument is the OEM mode, 0 here. The server list holds the automatic row
// followed by the ten entries of Choice(): 1 + 10 = 11 rows.
TEST_F(LoginDialogTest, FirstStartInChinese) {
    CDlgLogin d(services, 0);
    const Controls c = Find(d);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("登录"));
    EXPECT_EQ(c.login->text(), QStringLiteral("登    录"));
    EXPECT_EQ(c.quit->text(), QStringLiteral("退    出"));
    EXPECT_EQ(c.remember->text(), QStringLiteral("记住密码"));
    EXPECT_TRUE(c.user->text().isEmpty());
    EXPECT_TRUE(c.password->text().isEmpty());
    EXPECT_EQ(c.password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(c.remember->isChecked());
    ASSERT_EQ(c.server->count(), 11);
    EXPECT_EQ(c.server->currentIndex(), 0);
    EXPECT_EQ(c.server->currentText(), QStringLiteral("自动服务器"));
    EXPECT_FALSE(c.server->isHidden());
    EXPECT_EQ(c.language->currentIndex(), 0);
    EXPECT_EQ(c.language->itemText(1), QStringLiteral("English"));
    ASSERT_EQ(d.Choice().entries.size(), 10u);
    EXPECT_EQ(d.Choice().entries[0].ip, "127.0.0.1");
}

TEST_F(LoginDialogTest, FirstStartInEnglish) {
    // Set before the dialog is built, so its texts and its language row follow English.
    SetChineseUi(false);
    CDlgLogin d(services, 0);
    const Controls c = Find(d);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Login"));
    EXPECT_EQ(c.login->text(), QStringLiteral("Login"));
    EXPECT_EQ(c.remember->text(), QStringLiteral("Remember the password"));
    EXPECT_EQ(c.server->itemText(0), QStringLiteral("Auto server"));
    EXPECT_EQ(c.language->currentIndex(), 1);
}

// With OEM mode 1 and only slot 7 in app.ini, the list is a prompt row plus that one server: 2
// rows, row 1 chosen, and the list hidden.
TEST_F(LoginDialogTest, OemModeFillsTheBackdropAndHidesASingleServer) {
    WriteIni("app.ini", "程序配置", "ip7", "127.0.0.7");
    WriteIni("app.ini", "程序配置", "port7", "6007");
    CDlgLogin d(services, 1);
    const Controls c = Find(d);
    EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(d.size(), QSize(1024, 600));
    EXPECT_TRUE(c.server->isHidden());
    EXPECT_EQ(c.server->count(), 2);
    EXPECT_EQ(c.server->currentIndex(), 1);  // the one server is chosen
    EXPECT_EQ(c.server->itemText(0), QStringLiteral("选择服务器"));
    EXPECT_EQ(c.server->itemText(1), QStringLiteral("7号服务器"));

    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // The controls moved with the bottom-right corner.
    QWidget* panel = d.findChild<QWidget*>("loginPanel");
    // QRect::bottomRight is inclusive, so a panel against the corner of the 1024 by 600 dialog
    // ends at 1023, 599.
    EXPECT_EQ(panel->geometry().bottomRight(), QPoint(1023, 599));
    // F11 in the user field brings the hidden server list back.
    QTest::keyClick(c.user, Qt::Key_F11);
    EXPECT_FALSE(c.server->isHidden());

    c.user->setText("east1");
    c.password->setText("demo2026");
    c.login->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The stored server is slot 7's address and port.
    EXPECT_EQ(store.Load().ip, QStringLiteral("127.0.0.7"));
    EXPECT_EQ(store.Load().port, 6007);
    // The dialog's answer is what the frame uses; the store only remembers it.
    EXPECT_EQ(d.Request().user, QStringLiteral("east1"));
    EXPECT_EQ(d.Request().password, QStringLiteral("demo2026"));
    EXPECT_EQ(d.Request().ip, "127.0.0.7");
    EXPECT_EQ(d.Request().port, 6007);
    ASSERT_EQ(d.Request().servers.Entries().size(), 1u);
}

TEST_F(LoginDialogTest, BackgroundPatternFromBkBmp) {
    {
        // The plain dialog is built and destroyed before bk.bmp exists, so it shows the state
        // without the file.
        CDlgLogin plain(services, 0);
        EXPECT_FALSE(plain.autoFillBackground());
    }
    // An 8 by 8 single-colour image, so the texture's first pixel tells that the brush was made
    // from this file.
    QImage pattern(8, 8, QImage::Format_RGB32);
    pattern.fill(QColor(10, 120, 200));
    ASSERT_TRUE(pattern.save(QString::fromStdString(Path("bk.bmp")), "BMP"));
    CDlgLogin d(services, 0);
    EXPECT_TRUE(d.autoFillBackground());
    const QBrush brush = d.palette().brush(QPalette::Window);
    EXPECT_FALSE(brush.texture().isNull());
    EXPECT_EQ(brush.texture().toImage().pixelColor(0, 0), QColor(10, 120, 200));
}

// With two servers the list has three rows, the prompt and both servers, so it stays shown. OEM
// mode 2 places the panel at x 390, with its bottom on the dialog's last row, 599.
TEST_F(LoginDialogTest, OemModeTwoShiftsTheControls390Right) {
    WriteIni("app.ini", "程序配置", "ip0", "127.0.0.7");
    WriteIni("app.ini", "程序配置", "ip1", "127.0.0.8");
    CDlgLogin d(services, 2);
    QWidget* panel = d.findChild<QWidget*>("loginPanel");
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(panel->x(), 390);
    EXPECT_EQ(panel->geometry().bottom(), 599);
    EXPECT_FALSE(Find(d).server->isHidden());  // three rows: shown
}

// No servers in app.ini leave only the prompt row with nothing chosen, so OK cannot pick a server.
TEST_F(LoginDialogTest, OemWithoutServersAlwaysAsksForOne) {
    CDlgLogin d(services, 1);
    const Controls c = Find(d);
    EXPECT_EQ(c.server->count(), 1);
    EXPECT_EQ(c.server->currentIndex(), -1);
    c.user->setText("east1");
    c.password->setText("demo2026");
    c.remember->setChecked(true);
    // Queues the answer for the information box that the refusal shows.
    services.setNextAnswer(QMessageBox::Ok);
    c.login->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, QStringLiteral("提示"));
    EXPECT_EQ(shown[0].text, QStringLiteral("请选择一个服务器"));
    EXPECT_EQ(shown[0].icon, ui::Services::Icon::Information);
    // The remembered login is stored all the same, the server is not.
    EXPECT_EQ(store.Load().user, QStringLiteral("east1"));
    EXPECT_TRUE(store.Load().ip.isEmpty());
}

// The stored password decides both the password field and the remember box. After only config/pwd
// is cleared, the second dialog keeps the user but leaves the box unchecked.
TEST_F(LoginDialogTest, RememberedLoginAndTheRememberBoxRule) {
    store.SaveCredentials(QStringLiteral("管理员"), QStringLiteral("demo2026"), true);
    {
        CDlgLogin d(services, 0);
        const Controls c = Find(d);
        EXPECT_EQ(c.user->text(), QStringLiteral("管理员"));
        EXPECT_EQ(c.password->text(), QStringLiteral("demo2026"));
        EXPECT_TRUE(c.remember->isChecked());
    }
    QSettings(shellcfg::kOrganisation, shellcfg::kApplication).setValue("config/pwd", QString());
    {
        CDlgLogin d(services, 0);
        const Controls c = Find(d);
        EXPECT_EQ(c.user->text(), QStringLiteral("管理员"));
        EXPECT_TRUE(c.password->text().isEmpty());
        EXPECT_FALSE(c.remember->isChecked());
    }
}

TEST_F(LoginDialogTest, RememberedPasswordIsReadableByItsOwnerOnly) {
    const QString file = QSettings(shellcfg::kOrganisation, shellcfg::kApplication).fileName();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    const struct {
        const char* name;
        bool exists;  // an existing store, left readable for everyone by an older version
    } cases[] = {{"new store", false}, {"existing store", true}};
    // Each case starts from no settings file; the "existing store" case first writes one with the
    // group and other read and write bits.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QFile::remove(file);
        if (k.exists) {
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("[config]\nuser=old\n");
            old.close();
            ASSERT_TRUE(QFile::setPermissions(file, QFile::permissions(file) | others));
        }
        CDlgLogin d(services, 0);
        const Controls c = Find(d);
        c.user->setText("east1");
        c.password->setText("demo2026");
        c.remember->setChecked(true);
        c.login->click();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        // sync writes the pending settings to disk, so the file exists and its permissions can be
        // read.
        QSettings(shellcfg::kOrganisation, shellcfg::kApplication).sync();
        ASSERT_TRUE(QFile::exists(file));
        // Masked to the bits that matter, the file must have owner read and write and nothing
        // else: no execute for the owner, and nothing for group or others.
        EXPECT_EQ(QFile::permissions(file) & (others | QFileDevice::ReadOwner |
                                              QFileDevice::WriteOwner | QFileDevice::ExeOwner),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(store.Load().password, QStringLiteral("demo2026"));
    }
}

// Empty and whitespace-only fields are refused before anything is stored. The user saved
// beforehand is still there, even though the remember box is unchecked in each case.
TEST_F(LoginDialogTest, EmptyFieldsAreRefusedAndNothingIsStored) {
    store.SaveCredentials("kept", "keptpw", true);
    const struct {
        const char* user;
        const char* password;
    } cases[] = {{"", "pw"}, {"east1", ""}, {"   ", "pw"}, {"east1", "  "}};
    for (const auto& k : cases) {
        CDlgLogin d(services, 0);
        const Controls c = Find(d);
        c.user->setText(k.user);
        c.password->setText(k.password);
        c.remember->setChecked(false);
        services.setNextAnswer(QMessageBox::Ok);
        c.login->click();
        EXPECT_NE(d.result(), QDialog::Accepted);
        const auto shown = services.takeShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, QStringLiteral("错误"));
        EXPECT_EQ(shown[0].text, QStringLiteral("用户名密码不能为空"));
        EXPECT_EQ(shown[0].icon, ui::Services::Icon::Error);
        EXPECT_EQ(store.Load().user, QStringLiteral("kept"));
    }
}

TEST_F(LoginDialogTest, OkStoresTrimmedLoginAndTheChosenServer) {
    {
        CDlgLogin d(services, 0);
        const Controls c = Find(d);
        // Leading and trailing blanks, a tab included, are cut from both fields before they are
        // returned and stored.
        c.user->setText("  east2 ");
        c.password->setText(" demo2026\t");
        c.remember->setChecked(true);
        c.server->setCurrentIndex(3);
        c.login->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.UserName(), QStringLiteral("east2"));
        EXPECT_EQ(d.Password(), QStringLiteral("demo2026"));
    }
    shellcfg::StoredLogin s = store.Load();
    EXPECT_EQ(s.user, QStringLiteral("east2"));
    EXPECT_EQ(s.password, QStringLiteral("demo2026"));
    // Row 3 stores that entry's address with port 51040.
    EXPECT_EQ(s.ip, QStringLiteral("127.0.0.3"));
    EXPECT_EQ(s.port, 51040);

    {
        // Reopened: the last server is chosen again; OK on "Auto server" without the
        // remember box stores the dispatcher and forgets the login.
        CDlgLogin d(services, 0);
        const Controls c = Find(d);
        // The stored address and port bring row 3 back.
        EXPECT_EQ(c.server->currentIndex(), 3);
        c.server->setCurrentIndex(0);
        c.remember->setChecked(false);
        c.login->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    s = store.Load();
    EXPECT_TRUE(s.user.isEmpty());
    EXPECT_TRUE(s.password.isEmpty());
    // The automatic row stores a different entry, with port 51041 instead of 51040.
    EXPECT_EQ(s.ip, QStringLiteral("127.0.0.10"));
    EXPECT_EQ(s.port, 51041);
}

// A stored server selects a row only when both address and port match an entry. The address with
// port 51041 leaves row 0; with 51040 it selects row 5.
TEST_F(LoginDialogTest, ServerRestoreNeedsAddressAndPort) {
    store.SaveServer("127.0.0.5", 51041);
    {
        CDlgLogin d(services, 0);
        EXPECT_EQ(Find(d).server->currentIndex(), 0);
    }
    store.SaveServer("127.0.0.5", 51040);
    CDlgLogin d(services, 0);
    EXPECT_EQ(Find(d).server->currentIndex(), 5);
}

TEST_F(LoginDialogTest, LongUserNamesAndPasswordsAreTakenWhole) {
    // Accounts with names and passwords past 30 GBK bytes exist: the fields take them.
    const QString name = QString(20, QChar(0x4E1C)) + QStringLiteral("east");  // 44 bytes
    // 64 ASCII letters, so 64 GBK bytes.
    const QString password = QString(64, QLatin1Char('p'));
    CDlgLogin d(services, 0);
    const Controls c = Find(d);
    // Sends one key press per character, carrying the character as its text as typing would,
    // instead of setting the text at once.
    const auto type = [](QLineEdit* edit, const QString& text) {
        for (const QChar character : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
            QApplication::sendEvent(edit, &press);
        }
    };
    type(c.user, name);
    type(c.password, password);
    EXPECT_EQ(c.user->text(), name);
    EXPECT_EQ(c.password->text(), password);
    c.remember->setChecked(true);
    c.login->click();
    ASSERT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.UserName(), name);
    EXPECT_EQ(d.Password(), password);
    EXPECT_EQ(store.Load().user, name);
    EXPECT_EQ(store.Load().password, password);
}

TEST_F(LoginDialogTest, LanguageChoiceRestartsWithoutStoringInput) {
    CDlgLogin d(services, 0);
    const Controls c = Find(d);
    std::vector<int> restarts;
    // The callback records each requested row in place of a real restart.
    d.SetLanguageRestart([&](int row) {
        restarts.push_back(row);
        return shellcfg::RestartOutcome::Restarted;
    });
    c.user->setText("typed");
    c.password->setText("typedpw");
    c.remember->setChecked(true);
    c.language->activated(0);  // the current language: nothing happens
    // setCurrentIndex does not emit activated, which Qt emits for user choices only, so the test
    // emits it itself.
    c.language->setCurrentIndex(1);
    c.language->activated(1);
    EXPECT_EQ(restarts, std::vector<int>({1}));
    // Nothing typed is stored, although the remember box was checked.
    EXPECT_TRUE(store.Load().user.isEmpty());
}

// A failed restart shows an error and puts the language list back on the current row 0; the
// NotStored text names the cfg.ini under the test's Path.
TEST_F(LoginDialogTest, FailedRestartIsReportedAndTheDialogStays) {
    const struct {
        shellcfg::RestartOutcome outcome;
        QString text;
    } cases[] = {
        {shellcfg::RestartOutcome::NotStored,
         QStringLiteral("无法更改语言：%1 无法写入。\n程序将继续以当前语言运行。")
             .arg(QString::fromStdString(Path("cfg.ini")))},
        {shellcfg::RestartOutcome::NotStarted, QStringLiteral("无法以所选语言重新启动程序。")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text.toStdString());
        CDlgLogin d(services, 0);
        const Controls c = Find(d);
        d.SetLanguageRestart([&](int) { return k.outcome; });
        services.setNextAnswer(QMessageBox::Ok);
        c.language->setCurrentIndex(1);
        c.language->activated(1);
        EXPECT_EQ(c.language->currentIndex(), 0);
        const auto shown = services.takeShown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, k.text);
        EXPECT_EQ(shown[0].icon, ui::Services::Icon::Error);
    }
}

TEST_F(LoginDialogTest, QuitAndEscapeCancel) {
    {
        CDlgLogin d(services, 0);
        Find(d).quit->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    CDlgLogin d(services, 0);
    d.show();
    // Escape is sent to the shown dialog and rejects it, as the quit button does.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

}  // namespace
