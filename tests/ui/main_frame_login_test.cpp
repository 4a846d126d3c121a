// The frame's side of the login: after the user picks one of several servers the login
// timer runs again, so a server that never answers still leaves a window to work with.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/support/scripted_server.h"
#include "ui/shell/dlg_login.h"
#include "ui/shell/main_frame.h"
#include "ui_test_env.h"

namespace {

using testing_support::ScriptedServer;

class MainFrameLoginTest : public uitest::ShellTest {
protected:
    void SetUp() override {
        uitest::ShellTest::SetUp();
        // OEM mode: the choice holds only servers of this test, none of which listens.
        WriteIni("cfg.ini", "服务器", "oem", "1");
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            WriteIni("app.ini", "程序配置", "ip" + n, "127.0.0." + std::to_string(i + 1));
            WriteIni("app.ini", "程序配置", "name" + n, "服务器" + n);
            WriteIni("app.ini", "程序配置", "port" + n,
                     std::to_string(ScriptedServer::unusedPort()));
        }
    }

    static shellcfg::ShellTimings Timings() {
        shellcfg::ShellTimings t;
        t.loginTimer = std::chrono::milliseconds(50);
        t.link.reconnectWait = std::chrono::milliseconds(20);
        t.link.stopWait = std::chrono::milliseconds(50);
        return t;
    }
};

TEST_F(MainFrameLoginTest, ServerChoiceThatNeverAnswersStillShowsTheWindow) {
    CMainFrame frame(services, Timings());
    services.setNextHandler([](QDialog& d) {
        d.findChild<QLineEdit*>("userEdit")->setText("east3");
        d.findChild<QLineEdit*>("passwordEdit")->setText("demo2026");
        d.findChild<QComboBox*>("serverCombo")->setCurrentIndex(1);
        d.findChild<QPushButton*>("loginButton")->click();
        return d.result();
    });
    ASSERT_EQ(frame.Create(), 0);

    // The answer arrives before the timer's first round: the window is still hidden.
    LinkEvent choose;
    choose.message = LinkMessage::WM_LOGIN_RESULT;
    choose.outcome = LoginOutcome::ChooseServer;
    choose.serverPositions = {1, 2};
    services.setNextHandler([](QDialog& d) {
        d.findChild<QComboBox*>("serverCombo")->setCurrentIndex(1);
        d.findChild<QPushButton*>("selectButton")->click();
        return d.result();
    });
    frame.HandleLinkEvent(choose);
    ASSERT_FALSE(frame.isVisible());
    EXPECT_TRUE(frame.LoginTimerActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame.isVisible(); }, 5000));
}

}  // namespace
