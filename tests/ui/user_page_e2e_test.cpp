// The user page of the real console against the reference server: each change made from
// the page is seen by varnexctl as another account, and varnexctl's own user commands
// reach the page.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "reference_server.h"
#include "ui/org/dlg_account_add.h"
#include "ui/org/dlg_child_set.h"
#include "ui/org/dlg_mod_user_admin.h"
#include "ui/org/form_account.h"
#include "ui/shell/child_view.h"
#include "ui/shell/main_frame.h"
#include "ui_test_env.h"

namespace {

class UserPageEndToEnd : public uitest::ShellTest {
protected:
    // The base set-up turns the Chinese UI on, so English is chosen after it; the early return
    // keeps the .ini files from naming a port when the server did not start.
    void SetUp() override {
        uitest::ShellTest::SetUp();
        SetChineseUi(false);
        server.Start();
        if (HasFatalFailure()) return;
        // A configured deployment whose one server is the one just started.
        WriteIni("cfg.ini", "服务器", "oem", "1");
        // ip0 and port0 point the deployment at the server just started; the login dialog below
        // picks index 1 of its server list.
        WriteIni("app.ini", "程序配置", "ip0", "127.0.0.1");
        WriteIni("app.ini", "程序配置", "port0", std::to_string(server.Port()));
    }
    void TearDown() override {
        // The frame goes first, while its server still runs; the base tear-down comes last because
        // it checks that every scripted dialog handler was used.
        frame.reset();
        server.Stop();
        uitest::ShellTest::TearDown();
    }

    // Logs in from the login dialog (password remembered) and waits for the lists.
    void LogIn(const QString& user) {
        shellcfg::ShellTimings timings;
        // A short reconnect wait keeps a test from stalling long if the link has to reconnect.
        timings.link.reconnectWait = std::chrono::milliseconds(100);
        frame = std::make_unique<CMainFrame>(services, timings);
        // Create opens the login dialog; this handler fills its controls by object name, ticks the
        // remember box so the password is stored, clicks login and returns the dialog's result as
        // its answer.
        services.setNextHandler([user](QDialog& d) {
            d.findChild<QLineEdit*>("userEdit")->setText(user);
            d.findChild<QLineEdit*>("passwordEdit")->setText("demo2026");
            d.findChild<QCheckBox*>("rememberCheck")->setChecked(true);
            d.findChild<QComboBox*>("serverCombo")->setCurrentIndex(1);
            d.findChild<QPushButton*>("loginButton")->click();
            return d.result();
        });
        ASSERT_EQ(frame->Create(), 0);
        // Create returning 0 is taken as success; the lists must finish loading within 15 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Link().LoadingComplete(); }, 15000));
        // Gives queued events one turn so the page shows what the link has loaded before the test
        // reads it.
        QCoreApplication::processEvents();
    }

    CFormAccount& Page() { return frame->View().Accounts(); }
    // Scans the rows for a name in the name column and returns that row's id; 0 means absent.
    int IdOf(const QString& name) {
        const auto& rows = Page().Model().Rows();
        for (const auto& r : rows)
            if (QString::fromStdString(r.texts[org::kColName]) == name) return r.id;
        return 0;
    }
    bool WaitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 10000);
    }
    // The accounts line of `varnexctl dump users` as another account.
    QString DumpedUser(const QString& as, int id) {
        // Runs varnexctl as account `as` and keeps the first line holding `"id":N,`; the comma
        // keeps id 7 from matching 70, and an empty result means the server has no such account.
        const auto [rc, out] = server.Varnexctl(as, {"dump", "users"});
        EXPECT_EQ(rc, 0);
        for (const QString& line : out.split('\n'))
            if (line.contains(QStringLiteral("\"id\":%1,").arg(id))) return line;
        return {};
    }

    uitest::ReferenceServer server;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(UserPageEndToEnd, Level1AddsModifiesMovesAndDeletes) {
    LogIn("east1");
    // More than five rows shows that the demo accounts arrived.
    ASSERT_GT(Page().Model().rowCount(), 5);

    services.setNextHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgAccountAdd&>(d);
        dlg.NameEdit().setText("pageuser");
        dlg.PasswordEdit().setText("secret99");
        dlg.ConfirmationEdit().setText("secret99");
        dlg.RemarkEdit().setPlainText("from the page");
        dlg.accept();
        return dlg.result();
    });
    Page().OnAdd();
    ASSERT_TRUE(WaitFor([&] { return IdOf("pageuser") != 0; }));
    const int id = IdOf("pageuser");
    // A new account goes on top of the list.
    EXPECT_EQ(Page().Model().IdAt(0), id);
    // The level list was left as it opened, and an account made by this level-1 login shows as
    // level 2.
    EXPECT_TRUE(DumpedUser("admin", id).contains("\"level\":2"));

    // Modify acts on the selected row, so the new account is selected first.
    Page().List().SelectRow(Page().Model().RowOf(id));
    services.setNextHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgAccountAdd&>(d);
        dlg.RemarkEdit().setPlainText("changed");
        dlg.accept();
        return dlg.result();
    });
    Page().OnModify();
    ASSERT_TRUE(
        WaitFor([&] { return DumpedUser("admin", id).contains("\"remark\":\"changed\""); }));

    // east3 (7) moves from east2 (4) to east2b (5).
    Page().List().SelectRow(Page().Model().RowOf(7));
    services.setNextHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgModUserAdmin&>(d);
        dlg.List().setCurrentIndex(dlg.List().findText("east2b"));
        dlg.accept();
        return dlg.result();
    });
    Page().OnRole();
    // Both the server's record and the page's superior column must show the move before the test
    // goes on.
    ASSERT_TRUE(WaitFor([&] { return DumpedUser("admin", 7).contains("\"ancestor2\":5"); }));
    ASSERT_TRUE(WaitFor([&] {
        return Page().Model().data(
                   Page().Model().index(Page().Model().RowOf(7), org::kColSuperior)) == "east2b";
    }));

    // A delete from varnexctl reaches the page.
    const auto [rc, out] = server.Varnexctl("east1", {"user", "delete", QString::number(id)});
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out.trimmed(),
              QStringLiteral("{\"kind\":\"user\",\"id\":%1,\"deleted\":true}").arg(id));
    ASSERT_TRUE(WaitFor([&] { return Page().Model().RowOf(id) < 0; }));
    EXPECT_TRUE(DumpedUser("admin", id).isEmpty());
}

TEST_F(UserPageEndToEnd, OwnPasswordChangeIsRemembered) {
    LogIn("east2");
    Page().List().SelectRow(Page().Model().RowOf(IdOf("east2")));
    services.setNextHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgAccountAdd&>(d);
        dlg.PasswordEdit().setText("fresh2027");
        dlg.ConfirmationEdit().setText("fresh2027");
        dlg.accept();
        return dlg.result();
    });
    Page().OnModify();
    // Waits for the link's own account to carry the new password; the pending events then get a
    // turn before the per-user store is read.
    ASSERT_TRUE(WaitFor([&] { return frame->Link().OwnAccount().password == "fresh2027"; }));
    QCoreApplication::processEvents();
    // Login ticked the remember box, so the stored record must carry the new password too.
    EXPECT_EQ(shellcfg::UserStore().Load().password, "fresh2027");
    const auto [rc, out] = server.Varnexctl("admin", {"dump", "users"});
    EXPECT_TRUE(out.contains("\"name\":\"east2\",\"password\":\"fresh2027\""));
}

TEST_F(UserPageEndToEnd, Level3AllocatesUnits) {
    LogIn("east3");
    const int east4 = IdOf("east4");
    ASSERT_GT(east4, 0);
    Page().List().SelectRow(Page().Model().RowOf(east4));
    services.setNextHandler([](QDialog& d) {
        auto& dlg = dynamic_cast<CDlgChildSet&>(d);
        // Taking the first available unit should bring east4 from one allocated unit to two.
        EXPECT_EQ(dlg.Allocated().count(), 1);  // the demo data gives east4 one unit
        dlg.Available().setCurrentRow(0);
        dlg.OnAdd();
        dlg.accept();
        return dlg.result();
    });
    Page().OnRole();
    ASSERT_TRUE(WaitFor([&] {
        // The user table is shared with the link, so it is read under its lock; Find is taken to
        // succeed because east4 was found on the page.
        auto lock = frame->Link().Data().Lock();
        return frame->Link().Data().users.Find(east4)->units.size() == 2;
    }));
    const auto [rc, out] = server.Varnexctl("east3", {"dump", "users"});
    EXPECT_EQ(rc, 0);
    // The pattern demands exactly two numbers in east4's units array.
    EXPECT_TRUE(out.contains(
        QRegularExpression(QStringLiteral("\"id\":%1,.*\"units\":\\[\\d+,\\d+\\]").arg(east4))));
}

}  // namespace
