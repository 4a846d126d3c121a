// An account that sees far more devices than the old fixed 10 MB receive buffer held: the
// console's link and varnexctl take the whole list from the reference server, and a
// frame budget set lower than the list skips it with a message instead of logging in
// again and again.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/link/socket_client.h"
#include "tests/server/server_harness.h"
#include "tests/support/run_command.h"

namespace {

using namespace std::chrono_literals;

// Passed to the server's --generate option and compared with both the cached device count and the
// dump's line count, so one change here moves the data and every expectation together.
constexpr int kDevices = 200'000;

// Receives link events on both delivery paths, post and send, so a login is counted whichever path
// the link uses.
class CountingSink : public LinkSink {
public:
    void post(LinkEvent e) override { Count(e); }
    void send(LinkEvent e) override { Count(e); }
    std::atomic<int> logins{0};

private:
    void Count(const LinkEvent& e) {
        // Only the change into the logged-in state counts; a link that drops and logs in again
        // while receiving the large list therefore shows up as a second login.
        if (e.message == LinkMessage::WM_LINK_STATE && e.param == kLinkLoggedIn) ++logins;
    }
};

class LargeAccount : public ::testing::Test {
protected:
    // One generated server serves all three tests, so the large account is built once; the tests
    // only read from it and never change its data.
    static void SetUpTestSuite() {
        server =
            new server_test::ServerProcess({"--generate", std::to_string(kDevices), "--quiet"});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // The options and command are pasted unquoted into a shell line, which lets a command carry
    // redirections such as "> path"; the 120-second timeout leaves room for the large list.
    static testing_support::CommandResult Varnexctl(const std::string& options,
                                                    const std::string& command) {
        return testing_support::RunCommand(
            server_test::binDir() +
            "/varnexctl --server 127.0.0.1:" + std::to_string(server->port()) +
            " --user admin --password demo2026 --timeout 120 " + options + " " + command);
    }

    // A missing or unreadable file counts as 0 lines, so the count assertion fails instead of the
    // test crashing.
    static long Lines(const std::string& path) {
        std::ifstream in(path);
        long n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }

    static server_test::ServerProcess* server;
};

server_test::ServerProcess* LargeAccount::server = nullptr;

TEST_F(LargeAccount, TheConsolesLinkCachesEveryDeviceWithOneLogin) {
    CountingSink sink;
    CSocketClient client(nullptr, LinkTimings{1s, 100ms});
    client.SetSink(&sink);
    client.SetCredentials("admin", "demo2026");
    client.Start(server->port(), "127.0.0.1", true);
    // Polls every 20 ms for at most 120 s; the ASSERT below then stops the test, so the size is
    // never checked against a half-filled cache.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!client.LoadingComplete() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(client.LoadingComplete());
    {
        // The lock is held only inside these braces, for the size read, and is released before
        // Close.
        auto lock = client.Data().Lock();
        EXPECT_EQ(client.Data().devices.Size(), static_cast<std::size_t>(kDevices));
    }
    // One login proves the whole list arrived over a single connection, with no reconnect in
    // between.
    EXPECT_EQ(sink.logins.load(), 1);
    client.Close(true);
}

TEST_F(LargeAccount, VarnexctlDumpsEveryDevice) {
    const std::string path = ::testing::TempDir() + "large_account_devices.jsonl";
    const auto result = Varnexctl("", "dump devices > " + path + " 2>/dev/null");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Lines(path), kDevices);
    std::remove(path.c_str());
}

// The device list (about 32 MB here) over a 16 MB budget: skipped with one message that
// names its size and the option, the lists after it still load, and nothing logs in again.
TEST_F(LargeAccount, AListOverTheFrameBudgetIsSkippedWithAMessageAndTheRestLoads) {
    const std::string path = ::testing::TempDir() + "large_account_budget.jsonl";
    const std::string errors = ::testing::TempDir() + "large_account_budget.err";
    // A 16 MB budget is below the device list's size but leaves room for the other lists; stderr
    // goes to its own file so the message can be checked apart from the dump.
    const auto result = Varnexctl("--frame-budget 16", "dump all > " + path + " 2> " + errors);
    EXPECT_EQ(result.exitCode, 0);
    std::ifstream in(errors);
    const std::string message((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(message.find("device list of "), std::string::npos) << message;
    EXPECT_NE(message.find("frame budget of 16 MB"), std::string::npos) << message;
    EXPECT_NE(message.find("--frame-budget"), std::string::npos) << message;
    // Searching again from one character after the first match finds nothing only if the message
    // was written once.
    EXPECT_EQ(message.find("device list of ", message.find("device list of ") + 1),
              std::string::npos)
        << "reported more than once: " << message;
    long devices = 0, units = 0, svrdevices = 0;
    std::ifstream dump(path);
    for (std::string line; std::getline(dump, line);) {
        // Each bool adds 0 or 1, so every dump line counts toward at most one kind.
        devices += line.find("\"kind\":\"device\"") != std::string::npos;
        units += line.find("\"kind\":\"unit\"") != std::string::npos;
        svrdevices += line.find("\"kind\":\"svrdevice\"") != std::string::npos;
    }
    // No device lines shows the list was skipped; unit and service device lines show the lists
    // after it still loaded.
    EXPECT_EQ(devices, 0);
    EXPECT_GT(units, 0);
    EXPECT_GT(svrdevices, 0);
    std::remove(path.c_str());
    std::remove(errors.c_str());
}

}  // namespace
