// The migration dialog offscreen: the Start checks and their messages, a silent target that
// ends in a time-out line while the window keeps handling events, and Cancel mid-run.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "ui/migrate/dlg_migrate.h"
#include "ui_test_env.h"

namespace {

// A target that accepts connections and never says a word.
class SilentTarget {
public:
    // The zeroed address leaves the port at 0, so bind takes any free loopback port and
    // getsockname reads back which one. Because nothing ever calls accept or reads, a client's
    // connect still completes through the listen queue (backlog 4), but no reply ever comes.
    SilentTarget() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 4);
        // getsockname needs len set to the buffer size before the call.
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    // Closing the listening socket frees the port; AFailedConnectIsAFailureLine relies on this to
    // get a port that refuses connections.
    ~SilentTarget() { ::close(m_fd); }
    std::uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// English UI, so every message and line below is compared against its English text.
class MigrateDialog : public uitest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        SetChineseUi(false);
    }
    std::unique_ptr<CDlgMigrate> Open(std::uint16_t port, std::chrono::milliseconds timeout) {
        migrate::Settings s;
        s.port = port;
        s.answerTimeout = timeout;
        return std::make_unique<CDlgMigrate>(services, source, "127.0.0.1", 51040, s);
    }
    // Matches a substring, so lines that carry extra detail around the expected phrase still
    // count.
    static bool Contains(const QListWidget& list, const QString& text) {
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->text().contains(text)) return true;
        return false;
    }

    ClientData source;
};

TEST_F(MigrateDialog, StartChecksComeFirstAndSendNothing) {
    auto dlg = Open(51040, std::chrono::milliseconds(1000));
    struct Case {
        const char* address;
        const char* user;
        const char* password;
        const char* message;
    };
    // The address is checked before the user and password, and whitespace-only entries ("  ", " ")
    // count as empty.
    const Case cases[] = {
        {"", "east3", "pw", "IP address can not be empty! please enter again."},
        {"127.0.0.1", "east3", "pw",
         "IP address can not be the same as the current server! please enter again."},
        {"127.0.0.2", "  ", "pw", "Username and password can not be empty! please enter again."},
        {"127.0.0.2", "east3", " ", "Username and password can not be empty! please enter again."},
    };
    for (const Case& c : cases) {
        dlg->Address().setText(c.address);
        dlg->User().setText(c.user);
        dlg->Password().setText(c.password);
        dlg->StartButton().click();
        // takeShown drains the recorded boxes, so each case sees only its own. Exactly one box
        // means the checks stop at the first failure.
        const auto shown = services.takeShown();
        ASSERT_EQ(shown.size(), 1u) << c.address;
        EXPECT_EQ(shown[0].text, c.message);
        // A refused Start leaves the button usable and begins no run.
        EXPECT_TRUE(dlg->StartButton().isEnabled());
        EXPECT_FALSE(dlg->Running());
    }
}

TEST_F(MigrateDialog, ASilentTargetEndsInATimeOutWhileTheWindowStaysResponsive) {
    SilentTarget target;
    auto dlg = Open(target.Port(), std::chrono::milliseconds(300));
    dlg->Address().setText("127.0.0.1");
    dlg->User().setText("east3");
    dlg->Password().setText("demo2026");
    int ticks = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    // Ticks every 10 ms. The run lasts at least the 300 ms time-out, so more than 10 ticks is only
    // reached if the click does not block the event loop.
    heartbeat.start(10);
    dlg->StartButton().click();
    EXPECT_FALSE(dlg->StartButton().isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->Running(); }, 5000));
    EXPECT_GT(ticks, 10);  // the event loop ran all along
    // The silent target does accept, so the connect succeeds and is logged before the time-out.
    EXPECT_TRUE(Contains(dlg->Successes(), "Connect to the target server successfully"));
    EXPECT_TRUE(Contains(dlg->Failures(), "did not answer in time"));
    EXPECT_FALSE(dlg->StartButton().isEnabled());  // for the rest of the dialog's life
    EXPECT_TRUE(services.takeShown().empty());     // no "completed" box
}

TEST_F(MigrateDialog, CancelEndsARunningMigrationAtOnce) {
    SilentTarget target;
    // The 60 s time-out keeps the run going, and the 50 ms wait lets it get under way before
    // Cancel.
    auto dlg = Open(target.Port(), std::chrono::milliseconds(60000));
    dlg->Address().setText("127.0.0.1");
    dlg->User().setText("east3");
    dlg->Password().setText("demo2026");
    dlg->StartButton().click();
    QTest::qWait(50);
    ASSERT_TRUE(dlg->Running());
    // reject must end the run synchronously: Running is read right after, with no wait.
    dlg->reject();
    EXPECT_FALSE(dlg->Running());
    EXPECT_EQ(dlg->Run()->StopCode(), 1);
    EXPECT_TRUE(Contains(dlg->Failures(), "Migration cancelled"));
}

TEST_F(MigrateDialog, AFailedConnectIsAFailureLine) {
    std::uint16_t closedPort = 0;
    {
        // Leaving this scope closes the listener, so the connect below is refused rather than left
        // waiting.
        SilentTarget gone;  // a port nobody listens on once it closes
        closedPort = gone.Port();
    }
    auto dlg = Open(closedPort, std::chrono::milliseconds(1000));
    dlg->Address().setText("127.0.0.1");
    dlg->User().setText("east3");
    dlg->Password().setText("demo2026");
    dlg->StartButton().click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->Running(); }, 5000));
    EXPECT_TRUE(Contains(dlg->Failures(), "Failed to connect to the target server"));
    // A failed run also leaves Start disabled.
    EXPECT_FALSE(dlg->StartButton().isEnabled());
}

}  // namespace
