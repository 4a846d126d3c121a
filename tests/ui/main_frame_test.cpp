// The main frame: hidden until a login result, the three kinds of login result, status
// panes after change messages, the operation log, quitting, looks and the migration key.

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "core/link/server_list.h"
#include "platform/qgbk.h"
#include "protocol/frame_builder.h"
#include "resources/text_table.h"
#include "tests/support/scripted_server.h"
#include "ui/kit/paint_throttle.h"
#include "ui/shell/child_view.h"
#include "ui/shell/dlg_login.h"
#include "ui/shell/looks.h"
#include "ui/shell/main_frame.h"
#include "ui/shell/operation_log.h"
#include "ui_test_env.h"

namespace {

using testing_support::ScriptedServer;

// The 50 ms login timer lets the timer tests finish quickly, the one-minute heartbeat stays
// outside any test's span, and the short reconnect and stop waits keep links to silent servers
// quick to end.
shellcfg::ShellTimings ShortTimings() {
    shellcfg::ShellTimings t;
    t.loginTimer = std::chrono::milliseconds(50);
    t.heartbeat = std::chrono::milliseconds(60'000);
    t.link.reconnectWait = std::chrono::milliseconds(20);
    t.link.stopWait = std::chrono::milliseconds(50);
    return t;
}

// A scripted login dialog: fills the fields, picks a row and presses Login.
ui::ScriptedServices::Handler Login(const QString& user, const QString& password, int row) {
    // If another dialog comes up, the check fails and that dialog is rejected instead of touching
    // controls it does not have.
    return [=](QDialog& dialog) {
        auto* login = dynamic_cast<CDlgLogin*>(&dialog);
        EXPECT_NE(login, nullptr) << "expected the login dialog";
        if (!login) return int(QDialog::Rejected);
        dialog.findChild<QLineEdit*>("userEdit")->setText(user);
        dialog.findChild<QLineEdit*>("passwordEdit")->setText(password);
        // Row 0 is the prompt row, so row r is slot r - 1.
        dialog.findChild<QComboBox*>("serverCombo")->setCurrentIndex(row);
        dialog.findChild<QPushButton*>("loginButton")->click();
        return dialog.result();
    };
}

ui::ScriptedServices::Handler Quit() {
    // Pressing quit makes the frame ask for confirmation, which an answer queued by the test
    // settles.
    return [](QDialog& dialog) {
        dialog.findChild<QPushButton*>("quitButton")->click();
        return dialog.result();
    };
}

// A ten-field reply whose third and fourth fields carry the account id and level; the level
// decides the migration key test below.
std::string LoginReply(int id, int level) {
    return wire::FrameBuilder()
        .array(10)
        .integer(1)
        .integer(0)
        .integer(id)
        .integer(level)
        .integer(1)
        .integer(0)
        .integer(0)
        .text("")
        .text("2026-01-01")
        .text("")
        .finish();
}

// frame is declared after server, so it is destroyed first and its link ends before the scripted
// server goes away.
class MainFrameTest : public uitest::ShellTest {
protected:
    void SetUp() override {
        uitest::ShellTest::SetUp();
        // OEM mode so that every server of the choice is one this test controls: slot i is
        // "srv i" at 127.0.0.1 on a port where nothing listens, slot 5 the scripted server.
        WriteIni("cfg.ini", "服务器", "oem", "1");
        for (int i = 0; i < 6; ++i) {
            const std::string n = std::to_string(i);
            WriteIni("app.ini", "程序配置", "ip" + n, "127.0.0.1");
            WriteIni("app.ini", "程序配置", "name" + n, "服务器" + n);
            WriteIni("app.ini", "程序配置", "port" + n,
                     std::to_string(i == 5 ? server.port() : ScriptedServer::unusedPort()));
        }
        // Slot 2 alone moves to another address. The login pane names a server by the first slot
        // with the same address, so row 3 shows slot 2, while the rows for slots 1 and 5 show slot
        // 0.
        WriteIni("app.ini", "程序配置", "ip2", "127.0.0.2");
    }

    // Creates the frame and logs in through the dialog on row (1 = first server).
    void CreateFrame(int row = 1, FrameParts parts = {}) {
        // Create returns 0 after the scripted login, and -1 after a confirmed quit, as
        // QuitAtTheFirstLoginCanBeDeclined shows.
        frame = std::make_unique<CMainFrame>(services, ShortTimings(), std::move(parts));
        services.setNextHandler(Login("east1", "demo2026", row));
        ASSERT_EQ(frame->Create(), 0);
    }

    LinkEvent Event(LinkMessage message, int kind) {
        LinkEvent e;
        e.message = message;
        e.param = kind;
        return e;
    }

    QString PaneText(int i) const { return frame->Pane(i).text(); }
    QColor PaneColour() const { return frame->Pane(0).palette().color(QPalette::WindowText); }

    ScriptedServer server;
    std::unique_ptr<CMainFrame> frame;
};

// Without a login result, show() is ignored: ShowAllowed stays false while the login timer runs.
TEST_F(MainFrameTest, StaysHiddenUntilALoginResult) {
    CreateFrame();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("设备管理系统"));
    EXPECT_EQ(frame->minimumSize(), QSize(1024, 768));
    EXPECT_FALSE(frame->ShowAllowed());
    EXPECT_TRUE(frame->LoginTimerActive());
    frame->show();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(PaneText(0), QStringLiteral("连接状态:未登录"));
    EXPECT_EQ(PaneColour(), QColor(Qt::red));
    EXPECT_EQ(PaneText(1), QStringLiteral("用户数:00000"));
    EXPECT_EQ(PaneText(4), QStringLiteral("设备数:000000"));
    EXPECT_EQ(frame->OemMode(), 1);
}

// With no server answering, a round of the timer allows the show and performs it.
TEST_F(MainFrameTest, LoginTimerShowsTheWindowWithoutAnAnswer) {
    CreateFrame();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->isVisible(); }, 5000));
    EXPECT_TRUE(frame->ShowAllowed());
    EXPECT_TRUE(frame->LoginTimerActive());  // it keeps firing until a result arrives
    EXPECT_EQ(PaneText(0), QStringLiteral("连接状态:未登录"));
}

// An admitted login stops the timer and shows the window.
TEST_F(MainFrameTest, SuccessNamesTheServerInBlue) {
    CreateFrame(3);
    LinkEvent ok = Event(LinkMessage::WM_LOGIN_RESULT, 42);
    ok.outcome = LoginOutcome::Admitted;
    frame->HandleLinkEvent(ok);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->LoginTimerActive());
    // Row 3 is slot 2, whose address no other slot has.
    EXPECT_EQ(PaneText(0), QStringLiteral("服务器2:已登录"));
    EXPECT_EQ(PaneColour(), QColor(0, 0, 255));
    // The pane is 8 pixels per GBK byte: six Chinese characters at 2 bytes each plus "2" and ":"
    // make 14 bytes, so 112 pixels.
    EXPECT_EQ(frame->Pane(0).width(), 8 * int(platform::gbkLength(PaneText(0))));
}

TEST_F(MainFrameTest, SuccessInEnglishNamesTheFirstServerWithTheAddress) {
    SetChineseUi(false);
    CreateFrame(2);  // slot 1 shares 127.0.0.1 with slot 0
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Equipment management system"));
    LinkEvent ok = Event(LinkMessage::WM_LOGIN_RESULT, 1);
    frame->HandleLinkEvent(ok);
    // The pane therefore names slot 0, not slot 1.
    EXPECT_EQ(PaneText(0), QStringLiteral("No. 0 server:Logged in"));
}

TEST_F(MainFrameTest, RefusalShowsTheTextAndTheLoginAgain) {
    // The login is admitted first, so the refusal is checked against a frame that was already
    // shown.
    CreateFrame();
    LinkEvent ok = Event(LinkMessage::WM_LOGIN_RESULT, 1);
    frame->HandleLinkEvent(ok);
    ASSERT_TRUE(frame->isVisible());

    LinkEvent refused = Event(LinkMessage::WM_LOGIN_RESULT, 0);  // code 0 is still a refusal
    refused.outcome = LoginOutcome::Refused;
    // The refusal text arrives in GBK and is shown decoded.
    refused.text = platform::utf8ToGbk("密码错误 wrong password");
    bool dialogOpened = false;
    // Records that the refusal reopens the login dialog, then logs in again through it.
    services.setNextHandler([&](QDialog& d) {
        dialogOpened = true;
        return Login("east1", "demo2026", 1)(d);
    });
    frame->HandleLinkEvent(refused);
    EXPECT_TRUE(dialogOpened);
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, QStringLiteral("登录失败"));
    EXPECT_EQ(shown[0].text, QStringLiteral("密码错误 wrong password"));
    EXPECT_EQ(shown[0].icon, ui::Services::Icon::None);
    EXPECT_EQ(PaneColour(), QColor(255, 0, 0));
    EXPECT_FALSE(frame->ShowAllowed());
    EXPECT_TRUE(frame->LoginTimerActive());
}

// Quitting from the dialog that a refusal reopened goes through the same confirmation as any quit
// and, once confirmed, stops the link.
TEST_F(MainFrameTest, RefusalThenQuitAsksTheSameConfirmation) {
    CreateFrame();
    LinkEvent refused = Event(LinkMessage::WM_LOGIN_RESULT, 3);
    refused.outcome = LoginOutcome::Refused;
    refused.text = "no";
    services.setNextHandler(Quit());
    services.setNextAnswer(QMessageBox::Ok);  // the refusal box
    services.setNextAnswer(QMessageBox::Ok);  // the quit confirmation
    frame->HandleLinkEvent(refused);
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].title, QStringLiteral("退出确认"));
    EXPECT_EQ(shown[1].text, QStringLiteral("确定要退出程序吗？"));
    EXPECT_TRUE(frame->IsShutDown());
    EXPECT_FALSE(frame->Link().IsRunning());
}

TEST_F(MainFrameTest, ServerChoiceConnectsToTheChosenServer) {
    CreateFrame();
    LinkEvent choose = Event(LinkMessage::WM_LOGIN_RESULT, 0);
    choose.outcome = LoginOutcome::ChooseServer;
    choose.serverPositions = {2, 5};
    QStringList rows;
    // The choice lists only the slots in serverPositions, in their order, with the first row
    // chosen at first.
    services.setNextHandler([&](QDialog& d) {
        auto* list = d.findChild<QComboBox*>("serverCombo");
        for (int i = 0; i < list->count(); ++i) rows << list->itemText(i);
        EXPECT_EQ(list->currentIndex(), 0);
        d.reject();  // Escape does nothing: no choice is not an answer
        list->setCurrentIndex(1);
        // Row 1 is the second position, slot 5, which is the scripted server.
        d.findChild<QPushButton*>("selectButton")->click();
        return d.result();
    });
    frame->HandleLinkEvent(choose);
    EXPECT_EQ(rows, QStringList({"服务器2", "服务器5"}));
    // Entry 5 is the scripted server: the link goes there with the same credentials.
    ASSERT_TRUE(server.waitForFrames(0, 1));
    EXPECT_EQ(server.frames(0)[0], R"([1,"east1","demo2026","manager"])");

    // The login reply from the scripted server lets the frame be shown.
    server.sendBytes(0, LoginReply(7, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isVisible(); }, 5000));
    EXPECT_EQ(PaneText(0), QStringLiteral("服务器0:已登录"));  // first entry on 127.0.0.1
}

// With no positions to choose from, the frame goes straight back to the login dialog, and its
// handler is used up.
TEST_F(MainFrameTest, EmptyServerChoiceOpensTheLoginAgain) {
    CreateFrame();
    LinkEvent choose = Event(LinkMessage::WM_LOGIN_RESULT, 0);
    choose.outcome = LoginOutcome::ChooseServer;
    services.setNextHandler(Login("east1", "demo2026", 1));
    frame->HandleLinkEvent(choose);
    EXPECT_FALSE(services.hasPendingHandlers());
}

// Handlers and answers are taken in order. The first quit is declined and the dialog comes back;
// the second is confirmed, so Create returns -1.
TEST_F(MainFrameTest, QuitAtTheFirstLoginCanBeDeclined) {
    frame = std::make_unique<CMainFrame>(services, ShortTimings());
    services.setNextHandler(Quit());
    services.setNextAnswer(QMessageBox::Cancel);
    services.setNextHandler(Quit());
    services.setNextAnswer(QMessageBox::Ok);
    EXPECT_EQ(frame->Create(), -1);
    EXPECT_TRUE(frame->IsShutDown());
    EXPECT_FALSE(frame->LoginTimerActive());
}

// The panes count the caches when a change message arrives, so the records are put in the caches
// first, under the data lock, which is released at the end of each block.
TEST_F(MainFrameTest, ChangeMessagesSetTheCountPanes) {
    CreateFrame();
    ClientData& data = frame->Link().Data();
    {
        auto lock = data.Lock();
        for (int id = 1; id <= 12; ++id) {
            auto u = std::make_unique<AccountRecord>();
            u->id = id;
            data.users.TryInsert(std::move(u));
        }
        for (int id = 1; id <= 3; ++id) {
            auto unit = std::make_unique<UnitRecord>();
            unit->id = id;
            data.units.TryInsert(std::move(unit));
        }
    }
    LinkEvent users = ChangeEvent(UserChange::FullList);
    frame->HandleLinkEvent(users);
    EXPECT_EQ(PaneText(1), QStringLiteral("用户数:12"));

    // Deletes arrive with the record already out of its cache, units as well as users.
    {
        auto lock = data.Lock();
        data.users.Erase(5);
        data.units.Erase(2);
    }
    LinkEvent removed = ChangeEvent(UserChange::Deleted, 5);
    frame->HandleLinkEvent(removed);
    // 12 users less the erased one give 11: the count comes from the cache, not from the message.
    EXPECT_EQ(PaneText(1), QStringLiteral("用户数:11"));
    LinkEvent unitDeleted = ChangeEvent(UnitChange::Deleted, 2);
    frame->HandleLinkEvent(unitDeleted);
    EXPECT_EQ(PaneText(2), QStringLiteral("单位数:2"));

    LinkEvent groups = Event(LinkMessage::WM_GROUPS_CHANGED, 9);  // unknown kind: only the count
    frame->HandleLinkEvent(groups);
    EXPECT_EQ(PaneText(3), QStringLiteral("分组数:0"));
    LinkEvent devices = ChangeEvent(DeviceChange::FullList);
    frame->HandleLinkEvent(devices);
    EXPECT_EQ(PaneText(4), QStringLiteral("设备数:0"));

    // Server device changes leave all five panes as they were.
    const QStringList before = {PaneText(0), PaneText(1), PaneText(2), PaneText(3), PaneText(4)};
    LinkEvent svr = ChangeEvent(SvrDeviceChange::FullList);
    frame->HandleLinkEvent(svr);
    EXPECT_EQ(before,
              QStringList({PaneText(0), PaneText(1), PaneText(2), PaneText(3), PaneText(4)}));
}

// Whatever page is current, users or devices, each log line brings the log page forward; setNow
// fixes the time shown in the first column.
TEST_F(MainFrameTest, EveryLogLineBringsTheLogToTheFront) {
    CreateFrame();
    services.setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    CChildView& view = frame->View();
    for (int page : {CChildView::kUsers, CChildView::kDevices}) {
        view.ShowPage(static_cast<CChildView::Page>(page));
        LinkEvent line = Event(LinkMessage::WM_LOG_LINE, 0);
        line.text = platform::utf8ToGbk("设备已删除");
        line.kindText = "log";
        frame->HandleLinkEvent(line);
        EXPECT_EQ(view.CurrentPage(), CChildView::kLog);
    }
    const ui::OperationLogModel& log = view.Log();
    ASSERT_EQ(log.rowCount(), 2);
    // Row 0 holds the second line, as newer lines go on top; both carry the same time.
    EXPECT_EQ(log.data(log.index(0, 0)).toString(), QStringLiteral("2026-03-04 05:06:07"));
    EXPECT_EQ(log.data(log.index(0, 1)).toString(), QStringLiteral("设备已删除"));
    EXPECT_EQ(log.headerData(0, Qt::Horizontal).toString(), QStringLiteral("信息时间"));
    EXPECT_EQ(log.headerData(1, Qt::Horizontal).toString(), QStringLiteral("信息内容"));
}

// A burst of lines holds back the table's paint, never its rows, and the lines held back
// are painted when the burst is over.
TEST_F(MainFrameTest, ABurstOfLogLinesIsPaintedOnceItIsOver) {
    CreateFrame();
    frame->show();
    CChildView& view = frame->View();
    auto* table = view.findChild<QTableView*>("operationLog");
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 20; ++i) view.AddLogLine(QString::number(i), true);
    EXPECT_EQ(view.Log().rowCount(), 20);
    EXPECT_EQ(view.Log().data(view.Log().index(0, 1)).toString(), "19");
    // Right after the burst, the table's updates are off while all its rows are there, with 19,
    // the newest, on top.
    EXPECT_FALSE(table->updatesEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->updatesEnabled(); },
                                4 * lists::PaintThrottle::kInterval));
}

TEST(OperationLog, NewestOnTopAndEmptiedPast3000Rows) {
    uitest::App();
    ui::OperationLogModel log;
    // The tester checks every change the model reports and fails at once on an inconsistent one.
    QAbstractItemModelTester tester(&log, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QDateTime t(QDate(2026, 1, 1), QTime(0, 0));
    log.AddLine("first", t);
    log.AddLine("second", t.addSecs(1));
    EXPECT_EQ(log.data(log.index(0, 1)).toString(), "second");
    EXPECT_EQ(log.data(log.index(1, 0)).toString(), "2026-01-01 00:00:00");
    for (int i = 3; i <= 3001; ++i) log.AddLine(QString::number(i), t);
    EXPECT_EQ(log.rowCount(), 3001);  // the 3,001st line is still added
    // Past 3,000 rows, the next line empties the model and is then added alone.
    log.AddLine("fresh", t);
    EXPECT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.data(log.index(0, 1)).toString(), "fresh");
}

// Both the window's close and the exit command ask for confirmation; Cancel keeps the window, the
// frame and the link running.
TEST_F(MainFrameTest, QuitConfirmationCancelKeepsEverything) {
    CreateFrame();
    LinkEvent ok = Event(LinkMessage::WM_LOGIN_RESULT, 1);
    frame->HandleLinkEvent(ok);
    services.setNextAnswer(QMessageBox::Cancel);
    frame->close();
    services.setNextAnswer(QMessageBox::Cancel);
    frame->Action(res::ID_APP_EXIT)->trigger();
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& s : shown) {
        EXPECT_EQ(s.title, QStringLiteral("退出确认"));
        EXPECT_EQ(s.icon, ui::Services::Icon::Question);
    }
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->IsShutDown());
    EXPECT_TRUE(frame->Link().IsRunning());

    services.setNextAnswer(QMessageBox::Ok);
    frame->close();
    EXPECT_TRUE(frame->IsShutDown());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(frame->Link().IsRunning());
}

TEST_F(MainFrameTest, ShutdownFreesTheCaches) {
    CreateFrame();
    {
        auto lock = frame->Link().Data().Lock();
        auto u = std::make_unique<AccountRecord>();
        u->id = 1;
        frame->Link().Data().users.TryInsert(std::move(u));
    }
    services.setNextAnswer(QMessageBox::Ok);
    frame->close();
    // The lock is taken only after close, which has emptied the user cache.
    auto lock = frame->Link().Data().Lock();
    EXPECT_TRUE(frame->Link().Data().users.Empty());
}

TEST_F(MainFrameTest, MenuTextsAndPageCommands) {
    // The texts are in English; the migration command has a shortcut, and each command in cases
    // shows its page index among the six tabs.
    SetChineseUi(false);
    CreateFrame();
    QStringList titles;
    for (QAction* a : frame->menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, QStringList({"File(&F)", "Management(&E)", "View(&V)", "Help(&H)"}));
    EXPECT_EQ(frame->Action(res::ID_VIEW_SVRDEVICES)->text(),
              QStringLiteral("Server device management"));
    EXPECT_EQ(frame->Action(res::ID_LOOK_OFFICE_2007_AQUA)->text(),
              QStringLiteral("Water green style(&A)"));
    EXPECT_EQ(frame->Action(res::ID_DATA_MIGRATION)->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_M));

    const QTabWidget& tabs = frame->View().Tabs();
    ASSERT_EQ(tabs.count(), 6);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("User Management"));
    EXPECT_EQ(tabs.tabText(4), QStringLiteral("Service equipment management"));
    EXPECT_EQ(tabs.tabText(5), QStringLiteral("Operation information"));
    const struct {
        int command;
        int page;
    } cases[] = {{res::ID_VIEW_LOG, 5}, {res::ID_VIEW_UNITS, 1},    {res::ID_DEVICE_FIND, 3},
                 {res::ID_USER_ADD, 0}, {res::ID_SVRDEVICE_ADD, 4}, {res::ID_GROUP_ADD, 2}};
    for (const auto& c : cases) {
        frame->OnCommand(c.command);
        EXPECT_EQ(frame->View().CurrentPage(), c.page) << c.command;
    }
    QAction* statusBarItem = frame->Action(res::ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(statusBarItem->isChecked());
    // Triggering the checked status bar item hides the bar.
    statusBarItem->trigger();
    EXPECT_TRUE(frame->statusBar()->isHidden());
}

TEST_F(MainFrameTest, LooksAreMarkedAndStored) {
    CreateFrame();
    // The default look is 210. Selecting 216 checks it alone, stores it in UserStore and sets the
    // application palette from looks::Find(216).
    EXPECT_EQ(frame->Look(), 210);
    EXPECT_TRUE(frame->Action(210)->isChecked());
    frame->Action(216)->trigger();
    EXPECT_TRUE(frame->Action(216)->isChecked());
    EXPECT_FALSE(frame->Action(210)->isChecked());
    EXPECT_EQ(shellcfg::UserStore().Look(), 216);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              looks::Find(216).palette.color(QPalette::Window));
    // The first frame is destroyed before the next one is created with 219 stored.
    frame.reset();

    // A stored Windows 7 look is applied although no menu item offers it.
    shellcfg::UserStore().SetLook(219);
    CreateFrame();
    EXPECT_EQ(frame->Look(), 219);
    // None of the menu's look items is checked for 219.
    for (int id : {205, 206, 207, 208, 209, 210, 215, 216, 217, 218})
        EXPECT_FALSE(frame->Action(id)->isChecked()) << id;
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              looks::Find(219).palette.color(QPalette::Window));
}

// The frame needs nothing of the application: what it has from it comes in its parts.
TEST_F(MainFrameTest, TheApplicationsPartsReachTheFrameAndItsLoginDialog) {
    // The language choice in the login dialog reaches the parts' languageRestart with row 1, and
    // the icon from the parts becomes the window icon.
    std::vector<int> rows;
    FrameParts parts;
    parts.icon = QIcon(QStringLiteral(":/varnex/varnex.png"));
    parts.languageRestart = [&](int row) {
        rows.push_back(row);
        return shellcfg::RestartOutcome::Restarted;
    };
    services.setNextHandler([](QDialog& d) {
        d.findChild<QComboBox*>("languageCombo")->activated(1);
        return Login("east1", "demo2026", 1)(d);
    });
    frame = std::make_unique<CMainFrame>(services, ShortTimings(), std::move(parts));
    ASSERT_EQ(frame->Create(), 0);
    EXPECT_EQ(rows, std::vector<int>{1});
    EXPECT_FALSE(frame->windowIcon().isNull());
}

TEST_F(MainFrameTest, MigrationKeyNeedsALevelThreeAccount) {
    // For each level, a fresh scripted server takes slot 0's port and row 1 logs into it. runs is
    // shared by both rounds, so it ends at 1 after level 3.
    int runs = 0;
    FrameParts parts;
    parts.migration = [&](CMainFrame&) { ++runs; };
    for (int level : {2, 3}) {
        ScriptedServer levelServer;
        WriteIni("app.ini", "程序配置", "port0", std::to_string(levelServer.port()));
        // parts is passed as an lvalue to a by-value parameter, so each round gets a copy holding
        // the same migration callback.
        CreateFrame(1, parts);
        ASSERT_TRUE(levelServer.waitForFrames(0, 1));
        levelServer.sendBytes(0, LoginReply(10 + level, level));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isVisible(); }, 5000));
        // Triggering only after the frame has sent its second request makes the key follow the
        // handled login.
        ASSERT_TRUE(levelServer.waitForFrames(0, 2));  // the user list request
        frame->Action(res::ID_DATA_MIGRATION)->trigger();
        if (level == 2) {
            EXPECT_EQ(runs, 0);
        } else {
            EXPECT_EQ(runs, 1);
            ASSERT_TRUE(levelServer.waitForFrames(0, 3));
            // The migration sends "[8,0]" exactly once.
            EXPECT_EQ(levelServer.countFrames(0, "[8,0]"), 1);
        }
        // Resetting the frame here ends its link before levelServer is destroyed at the end of the
        // round.
        frame.reset();
    }
}

}  // namespace
