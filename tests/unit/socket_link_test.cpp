// The link on loopback against a scripted server: connection attempts, reconnection,
// login, close from another thread, heartbeats and restarts.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/link/heartbeat.h"
#include "core/link/socket_client.h"
#include "protocol/frame_builder.h"
#include "tests/support/eventually.h"
#include "tests/support/msgpack_text.h"
#include "tests/support/recording_sink.h"
#include "tests/support/scripted_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Frame;
using testing_support::Recorded;
using testing_support::RecordingSink;
using testing_support::ScriptedServer;

// The reconnection wait most tests use: short enough for a fast run, long enough to measure.
constexpr auto kWait = 150ms;
const LinkTimings kFast{kWait, 100ms};
// The login frame the client must send first on each connection once credentials are set.
const char* kLogin = R"([1,"east3","demo2026","manager"])";

using TestClient = CSocketClient;

// Answers the login on connection index so the client counts as logged in.
void logIn(ScriptedServer& server, int index, CSocketClient& client) {
    // This is the server's reply to the login; eventually polls because the client only counts as
    // logged in after its worker has parsed the reply.
    server.sendBytes(index, Frame(R"([1, 0, 30, 3, 10, 20, 0, "", "", ""])"));
    ASSERT_TRUE(testing_support::eventually([&] { return client.IsLoggedIn(); }));
}

// Counts the link-state notifications that carry one state value; the tests show 0 for each
// connection attempt and 1 once connected.
std::size_t countStates(const std::vector<Recorded>& events, int state) {
    std::size_t n = 0;
    for (const Recorded& r : events)
        if (r.event().message == LinkMessage::WM_LINK_STATE && r.event().param == state) ++n;
    return n;
}

TEST(SocketLink, AttemptsAtOnceThenAfterEachWaitWithStateZeroFirst) {
    RecordingSink sink;
    TestClient client(&sink, kFast);
    const auto started = std::chrono::steady_clock::now();
    // Nothing listens on this port, so every attempt fails and only attempt states are posted.
    client.Start(ScriptedServer::unusedPort(), "127.0.0.1", false);
    ASSERT_TRUE(sink.waitUntil([](auto& e) { return countStates(e, 0) >= 3; }));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    client.Close(true);
    EXPECT_GE(elapsed, 2 * kWait);  // first attempt at once, then two waits
    // The upper bound leaves two seconds of slack for a slow machine.
    EXPECT_LT(elapsed, 2 * kWait + 2s);
    EXPECT_EQ(countStates(sink.events(), 1), 0u);
    // Close(true) stops the worker as well as the connection.
    EXPECT_FALSE(client.IsRunning());
}

TEST(SocketLink, LogsInAfterConnectAndAgainAfterTheServerCloses) {
    ScriptedServer server;
    RecordingSink sink;
    TestClient client(&sink, kFast);
    client.SetCredentials("east3", "demo2026");
    client.Start(server.port(), "127.0.0.1", false);
    ASSERT_TRUE(server.waitForFrames(0, 1));
    EXPECT_EQ(server.frames(0), std::vector<std::string>{kLogin});
    EXPECT_EQ(sink.linkStates(), (std::vector<int>{0, 1}));

    server.closeConnection(0);
    const auto closed = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.waitForConnections(2));
    EXPECT_GE(server.acceptTimes()[1] - closed, kWait - 20ms);  // waits, does not rush back
    ASSERT_TRUE(server.waitForFrames(1, 1));
    EXPECT_EQ(server.frames(1), std::vector<std::string>{kLogin});
    // The new connection repeats the attempt and connected states and sends the login again.
    EXPECT_EQ(sink.linkStates(), (std::vector<int>{0, 1, 0, 1}));
}

TEST(SocketLink, ConnectNowConnectsOnTheCallersThreadBeforeTheWorkerStarts) {
    ScriptedServer server;
    RecordingSink sink;
    // A ten-second wait keeps any second attempt from happening within the test.
    TestClient client(&sink, LinkTimings{10s, 100ms});
    client.SetCredentials("east3", "demo2026");
    // With the last argument true, the connection and login happen inside Start on this thread.
    client.Start(server.port(), "127.0.0.1", true);
    // Connected and logged in before Start returned: state 1 came first, no attempt state.
    EXPECT_EQ(sink.linkStates(), std::vector<int>{1});
    ASSERT_TRUE(server.waitForFrames(0, 1));
    EXPECT_EQ(server.frames(0), std::vector<std::string>{kLogin});
    EXPECT_TRUE(client.IsRunning());
}

TEST(SocketLink, CloseWithoutStopFromAnotherThreadWakesTheBlockedReceive) {
    ScriptedServer server;
    RecordingSink sink;
    TestClient client(&sink, LinkTimings{10s, 100ms});
    client.SetCredentials("east3", "demo2026");
    client.Start(server.port(), "127.0.0.1", false);
    ASSERT_TRUE(server.waitForFrames(0, 1));
    std::thread other([&] {
        client.SetReconnectWait(0ms);
        // Close(false) drops the connection but leaves the worker running, so it reconnects after
        // the wait just set.
        client.Close(false);
    });
    other.join();
    // With the wait set to 0 the worker is back at once, not after ten seconds.
    ASSERT_TRUE(server.waitForFrames(1, 1, 3s));
    EXPECT_TRUE(client.IsRunning());
}

TEST(SocketLink, LoginNeedsNameAndPassword) {
    ScriptedServer server;
    TestClient client(nullptr, kFast);
    client.SetCredentials("east3", "");
    // SendLogin refuses with -1 unless both the name and the password are set.
    EXPECT_EQ(client.SendLogin(), -1);
    client.SetCredentials("", "pw");
    EXPECT_EQ(client.SendLogin(), -1);
    client.Start(server.port(), "127.0.0.1", false);
    ASSERT_TRUE(server.waitForConnections(1));
    // A bare heartbeat is sent by hand so the server has a frame showing that nothing came before
    // it.
    client.SendBareCommand(0);
    ASSERT_TRUE(server.waitForFrames(0, 1));
    EXPECT_EQ(server.frames(0), std::vector<std::string>{"[0]"});  // no login went out
}

TEST(SocketLink, SendWithoutSocketIsDropped) {
    TestClient client(nullptr, kFast);
    client.SetServerAddress(51040, "127.0.0.7");
    EXPECT_EQ(client.ServerAddressText(), "127.0.0.7");
    client.SetServerAddress(51040, "not an address");
    EXPECT_EQ(client.ServerAddressText(), "255.255.255.255");
    // The client was never started, so there is no socket and the send returns -1.
    EXPECT_EQ(client.SendBytes(wire::FrameBuilder().array(1).integer(0).finish()), -1);
}

TEST(SocketLink, StartWhileRunningReplacesTheWorker) {
    ScriptedServer first, second;
    RecordingSink sink;
    TestClient client(&sink, kFast);
    client.SetCredentials("east3", "demo2026");
    client.Start(first.port(), "127.0.0.1", false);
    ASSERT_TRUE(first.waitForFrames(0, 1));
    // A second Start while running moves the client to the new server and logs in there.
    client.Start(second.port(), "127.0.0.1", false);
    ASSERT_TRUE(second.waitForFrames(0, 1));
    EXPECT_EQ(second.frames(0), std::vector<std::string>{kLogin});
    client.SendCommand(254, 0);
    ASSERT_TRUE(second.waitForFrames(0, 2));
    // The first server saw one connection carrying only the login, so the later command went to
    // the new server alone.
    EXPECT_EQ(first.connectionCount(), 1);
    EXPECT_EQ(first.frames(0).size(), 1u);
}

// A worker blocked inside a message sent to the UI thread cannot confirm a stop; the
// restart must still succeed at once, and the old worker must never touch the client
// again, even after the client is gone (ASan watches this).
TEST(SocketLink, RestartWhileTheWorkerWaitsInsideASentMessage) {
    ScriptedServer first, second;
    // The abandoned worker outlives this test; what it still touches must too.
    static auto* sink = new RecordingSink;
    static auto* gate = new std::mutex;
    static std::atomic<int> blocked{0};
    // The test holds the gate, so any notification the worker sends blocks in onSend until the
    // gate is released.
    std::unique_lock held(*gate);
    sink->onSend = [](LinkMessage, int) {
        ++blocked;
        std::lock_guard wait(*gate);
    };
    auto client = std::make_unique<TestClient>(sink, kFast);
    client->SetCredentials("east3", "demo2026");
    client->Start(first.port(), "127.0.0.1", false);
    ASSERT_TRUE(first.waitForFrames(0, 1));
    // This server message makes the worker send a notification, which then blocks on the gate and
    // is counted in blocked.
    first.sendBytes(0, wire::FrameBuilder().array(2).integer(98).text("server log").finish());
    ASSERT_TRUE(testing_support::eventually([] { return blocked.load() == 1; }));

    // The worker cannot confirm the stop while it is blocked, yet the restart must still connect
    // to the second server.
    client->Start(second.port(), "127.0.0.1", false);
    ASSERT_TRUE(second.waitForFrames(0, 1));
    EXPECT_EQ(second.frames(0), std::vector<std::string>{kLogin});
    // The client is destroyed before the gate opens, so when the old worker resumes, its client is
    // already gone.
    client.reset();
    held.unlock();
}

TEST(Heartbeat, NothingBeforeLoginThenThreeMissesForceAReconnection) {
    ScriptedServer server;
    TestClient client(nullptr, LinkTimings{10s, 100ms});
    // A one-hour period means the supervisor never ticks on its own; every Tick here is a manual
    // call.
    HeartbeatSupervisor heartbeat(client, 1h);
    heartbeat.Tick();  // not running: nothing
    client.SetCredentials("east3", "demo2026");
    client.Start(server.port(), "127.0.0.1", false);
    ASSERT_TRUE(server.waitForFrames(0, 1));
    heartbeat.Tick();  // running, not logged in: nothing
    logIn(server, 0, client);
    heartbeat.Tick();
    heartbeat.Tick();
    // The user list request goes out after the login reply without any tick.
    ASSERT_TRUE(server.waitForFrames(0, 4));  // login, user list, two heartbeats
    EXPECT_EQ(server.countFrames(0, "[0]"), 2);
    // Each heartbeat sent without a reply counts as a miss.
    EXPECT_EQ(client.MissedHeartbeats(), 2);
    heartbeat.Tick();  // third miss: immediate reconnection, no heartbeat sent
    // The reconnection comes within three seconds despite the ten-second wait, so the third miss
    // skips that wait.
    ASSERT_TRUE(server.waitForFrames(1, 1, 3s));
    EXPECT_EQ(server.frames(1), std::vector<std::string>{kLogin});
    EXPECT_EQ(server.countFrames(0, "[0]"), 2);
    // The miss count starts again from zero on the new connection.
    EXPECT_EQ(client.MissedHeartbeats(), 0);
}

TEST(Heartbeat, AReplyResetsTheCount) {
    ScriptedServer server;
    TestClient client(nullptr, kFast);
    HeartbeatSupervisor heartbeat(client, 1h);
    client.SetCredentials("east3", "demo2026");
    client.Start(server.port(), "127.0.0.1", false);
    ASSERT_TRUE(server.waitForFrames(0, 1));
    logIn(server, 0, client);
    heartbeat.Tick();
    heartbeat.Tick();
    ASSERT_TRUE(server.waitForFrames(0, 4));
    // A heartbeat frame from the server clears the misses.
    server.sendBytes(0, wire::FrameBuilder().array(1).integer(0).finish());
    EXPECT_TRUE(testing_support::eventually([&] { return client.MissedHeartbeats() == 0; }));
    heartbeat.Tick();
    heartbeat.Tick();
    // Two more ticks leave two misses, below the three that force a reconnection, so the first
    // connection stays.
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST(Heartbeat, ThreadTicksEveryPeriodAndStops) {
    ScriptedServer server;
    TestClient client(nullptr, kFast);
    client.SetCredentials("east3", "demo2026");
    client.Start(server.port(), "127.0.0.1", false);
    ASSERT_TRUE(server.waitForFrames(0, 1));
    logIn(server, 0, client);
    // A 20 ms period lets the supervisor's own thread do the ticking.
    HeartbeatSupervisor heartbeat(client, 20ms);
    heartbeat.Start();
    ASSERT_TRUE(server.waitForFrames(0, 3));
    heartbeat.Stop();
    // Frames 0 and 1 are the login and the user list, so the third frame is the thread's first
    // heartbeat.
    EXPECT_EQ(server.frames(0)[2], "[0]");
}

}  // namespace
