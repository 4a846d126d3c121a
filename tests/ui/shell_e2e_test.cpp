// The real console against the real reference server: the main frame and the login
// dialog in-process (offscreen), varnex-server with the demo data on loopback.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "reference_server.h"
#include "ui/shell/dlg_login.h"
#include "ui/shell/main_frame.h"
#include "ui_test_env.h"

namespace {

// The server is started before each test and its port is kept for the ini files.
class ShellEndToEnd : public uitest::ShellTest {
protected:
    void SetUp() override {
        uitest::ShellTest::SetUp();
        server.Start();
        port = server.Port();
    }
    void TearDown() override {
        // The frame is destroyed before the server stops, so the console's link shuts down while
        // the server is still running.
        frame.reset();
        server.Stop();
        uitest::ShellTest::TearDown();
    }

    uitest::ReferenceServer server;
    int port = 0;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(ShellEndToEnd, LoginLoadsTheDemoDataIntoTheStatusBar) {
    // A configured deployment whose one server is the one just started.
    WriteIni("cfg.ini", "服务器", "oem", "1");
    // With oem mode 1 the server list comes from these slots; row 0 is the prompt row, so slot 0
    // shows at combo index 1.
    WriteIni("app.ini", "程序配置", "ip0", "127.0.0.1");
    WriteIni("app.ini", "程序配置", "port0", std::to_string(port));
    WriteIni("app.ini", "程序配置", "name0", "演示服务器");

    shellcfg::ShellTimings timings;
    // A short reconnect wait keeps any retries inside the test's wait limits.
    timings.link.reconnectWait = std::chrono::milliseconds(100);
    frame = std::make_unique<CMainFrame>(services, timings);
    services.setNextHandler([](QDialog& d) {
        EXPECT_NE(dynamic_cast<CDlgLogin*>(&d), nullptr);
        d.findChild<QLineEdit*>("userEdit")->setText("admin");
        d.findChild<QLineEdit*>("passwordEdit")->setText("demo2026");
        EXPECT_EQ(d.findChild<QComboBox*>("serverCombo")->currentIndex(), 1);
        d.findChild<QPushButton*>("loginButton")->click();
        return d.result();
    });
    ASSERT_EQ(frame->Create(), 0);

    // The frame becomes visible only after the login goes through the link, so the test waits for
    // it instead of checking right after Create.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isVisible(); }, 10000));
    EXPECT_EQ(frame->Pane(0).text(), QStringLiteral("演示服务器:已登录"));
    EXPECT_EQ(frame->Pane(0).palette().color(QPalette::WindowText), QColor(0, 0, 255));

    // The loading sequence ends with the friends list; every count pane then shows the
    // size of its cache, which the demo data fills.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Link().LoadingComplete(); }, 15000));
    // Handles the change events queued while loading, so the panes show the final counts.
    QCoreApplication::processEvents();
    std::size_t counts[4];
    {
        // The counts are read while holding the data lock, and the guard is released before the
        // panes are compared.
        auto lock = frame->Link().Data().Lock();
        const ClientData& d = frame->Link().Data();
        counts[0] = d.users.Size();
        counts[1] = d.units.Size();
        counts[2] = d.groups.Size();
        counts[3] = d.devices.Size();
    }
    const char* formats[4] = {"用户数:%1", "单位数:%1", "分组数:%1", "设备数:%1"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(counts[i], 0u) << "pane " << i + 1;
        EXPECT_EQ(frame->Pane(i + 1).text(), QString::fromUtf8(formats[i]).arg(counts[i]));
    }

    // Ok answers the question asked on close; after it the frame reports shutdown and the link is
    // no longer running.
    services.setNextAnswer(QMessageBox::Ok);
    frame->close();
    EXPECT_TRUE(frame->IsShutDown());
    EXPECT_FALSE(frame->Link().IsRunning());
}

TEST_F(ShellEndToEnd, WrongPasswordIsRefusedThenTheLoginSucceeds) {
    WriteIni("cfg.ini", "服务器", "oem", "1");
    WriteIni("app.ini", "程序配置", "ip0", "127.0.0.1");
    WriteIni("app.ini", "程序配置", "port0", std::to_string(port));
    SetChineseUi(false);

    shellcfg::ShellTimings timings;
    timings.link.reconnectWait = std::chrono::milliseconds(100);
    frame = std::make_unique<CMainFrame>(services, timings);
    const auto login = [](const char* password) {
        return [password](QDialog& d) {
            d.findChild<QLineEdit*>("userEdit")->setText("east2");
            d.findChild<QLineEdit*>("passwordEdit")->setText(password);
            d.findChild<QPushButton*>("loginButton")->click();
            return d.result();
        };
    };
    // Handlers and answers are used in the order queued: the wrong-password login, the Ok for the
    // refusal box, then the correct login.
    services.setNextHandler(login("wrong-password"));
    services.setNextAnswer(QMessageBox::Ok);  // the refusal
    // The second login happens while the first worker still waits inside its refusal.
    services.setNextHandler(login("demo2026"));
    ASSERT_EQ(frame->Create(), 0);

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frame->isVisible() && frame->Link().IsLoggedIn(); }, 10000));
    const auto shown = services.takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, QStringLiteral("Login error"));
    EXPECT_FALSE(shown[0].text.isEmpty());
    // With no name0 in app.ini, slot 0 takes the numbered name, and the texts are English because
    // SetChineseUi(false) was called.
    EXPECT_EQ(frame->Pane(0).text(), QStringLiteral("No. 0 server:Logged in"));
    // Account "east2" has level 2 in the demo data.
    EXPECT_EQ(frame->Link().OwnAccount().level, 2);
}

}  // namespace
