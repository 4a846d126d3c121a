// The login and loading sequence over a real loopback connection: the order of the list
// requests, the re-login after a reconnection, redirection, and a reader thread walking the
// caches while notifications arrive (ThreadSanitizer watches this one).

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/link/requests.h"
#include "core/link/socket_client.h"
#include "tests/support/eventually.h"
#include "tests/support/msgpack_text.h"
#include "tests/support/recording_sink.h"
#include "tests/support/scripted_server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Frame;
using testing_support::RecordingSink;
using testing_support::ScriptedServer;

// The redirect test changes the first timing to ten seconds to show that a redirect does not wait
// it out; here both are kept short.
const LinkTimings kFast{100ms, 100ms};

// Answers each list request of the loading sequence with a small list, in order.
void serveLoading(ScriptedServer& server, int connection, std::size_t& seen) {
    // Waits until frame number seen+1 has arrived on this connection, checks it against the
    // request in msgpack text form, and moves seen on, so the requests must come in this exact
    // order.
    auto expect = [&](const char* request) {
        ASSERT_TRUE(server.waitForFrames(connection, seen + 1)) << "waiting for " << request;
        EXPECT_EQ(server.frames(connection)[seen], request);
        ++seen;
    };
    expect(R"([1,"east3","demo2026","manager"])");
    server.sendBytes(connection, Frame(R"([1, 0, 30, 3, 10, 20, 0, "", "", ""])"));
    expect("[254,0]");
    server.sendBytes(connection, Frame(R"([254, 0, [["east4", "p", 40, 4, 10, 20, 30, "", "", ""],
                                                    ["east5", "p", 41, 4, 10, 20, 30, "", "", ""]]])"));
    expect("[253,0]");
    server.sendBytes(connection, Frame(R"([253, 0, [[100, "U", 30, 10, 20, ""]]])"));
    expect("[252,0]");
    // One allocated-units request per level-4 user, in no fixed order among themselves.
    ASSERT_TRUE(server.waitForFrames(connection, seen + 2));
    auto f = server.frames(connection);
    // A set compares the two frames without regard to their order.
    std::set<std::string> allocated{f[seen], f[seen + 1]};
    EXPECT_EQ(allocated, (std::set<std::string>{"[248,0,40]", "[248,0,41]"}));
    seen += 2;
    server.sendBytes(connection, Frame(R"([252, 0, [[200, "G", 30, 10, 20, ""]]])"));
    expect("[250,0]");
    server.sendBytes(connection, Frame(R"([250, [[1, "T", ""]]])"));
    // Both 251 and 249 are requested before either is answered, and the replies are only sent once
    // both requests have been seen.
    expect("[251,0]");
    expect("[249,0]");
    server.sendBytes(
        connection,
        Frame(
            R"([251, 0, [[300, "D", "SN300", 1, "", "", "", 30, 10, 20, 100, 200, "", "", ""]]])"));
    server.sendBytes(connection, Frame(R"([249, 0, []])"));
    expect("[246,0]");
    expect("[244,0]");
    server.sendBytes(connection, Frame(R"([246, 0, []])"));
    server.sendBytes(connection, Frame(R"([244, 0, []])"));
}

TEST(LoadingSequence, EveryLoginLoadsEverythingAgain) {
    ScriptedServer server;
    RecordingSink sink;
    CSocketClient client(&sink, kFast);
    client.SetCredentials("east3", "demo2026");
    client.Start(server.port(), "127.0.0.1", false);
    std::size_t seen = 0;
    serveLoading(server, 0, seen);
    // eventually() polls the condition until it holds or gives up.
    ASSERT_TRUE(testing_support::eventually([&] { return client.LoadingComplete(); }));
    // Five change notices, each with param 0, in this exact order, make up one full load.
    const std::vector<std::pair<LinkMessage, int>> fullLists = {
        {LinkMessage::WM_USERS_CHANGED, 0},      {LinkMessage::WM_UNITS_CHANGED, 0},
        {LinkMessage::WM_GROUPS_CHANGED, 0},     {LinkMessage::WM_DEVICES_CHANGED, 0},
        {LinkMessage::WM_SVRDEVICES_CHANGED, 0},
    };
    // Leaves out link-state and login-result events and keeps only the list change notices, in the
    // order they were posted.
    auto changeOrder = [&] {
        std::vector<std::pair<LinkMessage, int>> order;
        for (const auto& r : sink.events())
            if (r.event().message != LinkMessage::WM_LINK_STATE &&
                r.event().message != LinkMessage::WM_LOGIN_RESULT)
                order.emplace_back(r.event().message, r.event().param);
        return order;
    };
    EXPECT_EQ(changeOrder(), fullLists);

    // A cached account that the server deletes while the link is down: the console never
    // hears of the delete, only of the next login's list.
    server.sendBytes(0, Frame(R"([254, 1, ["stale", "p", 99, 4, 10, 20, 30, "", "", ""]])"));
    ASSERT_TRUE(testing_support::eventually([&] {
        auto lock = client.Data().Lock();
        return client.Data().users.Find(99) != nullptr;
    }));
    sink.clear();
    // Closing the connection makes the client connect again; the server counts that as connection
    // 1, and seen starts again at 0 because frame indices are per connection.
    server.closeConnection(0);
    seen = 0;
    serveLoading(server, 1, seen);
    ASSERT_TRUE(testing_support::eventually([&] { return client.LoadingComplete(); }));
    EXPECT_EQ(changeOrder(), fullLists);
    {
        auto lock = client.Data().Lock();
        EXPECT_EQ(client.Data().users.Find(99), nullptr);  // replaced by the server's list
        // The fresh lists replace the whole cache: user 99 is gone and three users remain.
        EXPECT_EQ(client.Data().users.Size(), 3u);
        EXPECT_NE(client.Data().devices.Find(300), nullptr);
    }

    // A second list on the same connection changes nothing and requests nothing.
    sink.clear();
    // Counts the frames so far, so any request the second list set off would show up as an extra
    // one.
    const std::size_t before = server.frames(1).size();
    server.sendBytes(1, Frame(R"([254, 0, [["other", "p", 42, 4, 10, 20, 30, "", "", ""]]])"));
    server.sendBytes(1, Frame("[0]"));
    std::this_thread::sleep_for(100ms);  // nothing more may arrive; give it the chance
    EXPECT_EQ(server.frames(1).size(), before);
    EXPECT_TRUE(changeOrder().empty());
    auto lock = client.Data().Lock();
    EXPECT_EQ(client.Data().users.Find(42), nullptr);
}

// The device status list is no part of the loading sequence, but once asked for (the data
// migration copies its texts) each later login loads it again after the devices.
TEST(LoadingSequence, ADeviceStatusListOnceAskedForComesAgainWithEveryLogin) {
    ScriptedServer server;
    RecordingSink sink;
    CSocketClient client(&sink, kFast);
    client.SetCredentials("east3", "demo2026");
    client.Start(server.port(), "127.0.0.1", false);
    std::size_t seen = 0;
    serveLoading(server, 0, seen);
    ASSERT_TRUE(testing_support::eventually([&] { return client.LoadingComplete(); }));
    // The status list is asked for only after loading has finished, so its request follows the
    // whole loading sequence.
    ASSERT_EQ(client.SendBytes(requests::DeviceStatusList()), 0);
    ASSERT_TRUE(server.waitForFrames(0, seen + 1));
    EXPECT_EQ(server.frames(0)[seen], "[8,0]");
    const char* statusList =
        R"([8, 0, 1, [["SN300", "V1", "x", "GPS", "4G", "", "", 1, 2, "", 1, "", 3]]])";
    server.sendBytes(0, Frame(statusList));
    ASSERT_TRUE(testing_support::eventually([&] { return client.DeviceStatusReceived(); }));

    server.closeConnection(0);
    seen = 0;
    serveLoading(server, 1, seen);
    ASSERT_TRUE(testing_support::eventually([&] { return client.LoadingComplete(); }));
    // After the new login the received flag starts false again, until the reload of the status
    // list is answered.
    EXPECT_FALSE(client.DeviceStatusReceived());
    ASSERT_TRUE(server.waitForFrames(1, seen + 1));
    // The reload asks for the status list with the same [8,0] request, right after the loading
    // requests.
    EXPECT_EQ(server.frames(1)[seen], "[8,0]");
    server.sendBytes(1, Frame(statusList));
    ASSERT_TRUE(testing_support::eventually([&] { return client.DeviceStatusReceived(); }));
    auto lock = client.Data().Lock();
    const DeviceRecord* d = client.Data().devices.Find(300);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->status, nullptr);
    // texts[0] holds the second element of the status row, the one after the serial.
    EXPECT_EQ(d->status->texts[0], "V1");
}

TEST(LoadingSequence, RedirectWithOnePairReconnectsThereAtOnce) {
    ScriptedServer dispatcher, target;
    RecordingSink sink;
    CSocketClient client(&sink, LinkTimings{10s, 100ms});
    client.SetCredentials("east3", "demo2026");
    client.Start(dispatcher.port(), "127.0.0.1", false);
    ASSERT_TRUE(dispatcher.waitForFrames(0, 1));
    // The login answer [1, 2, [[host, port]]] names one place to go, here the target server.
    dispatcher.sendBytes(0,
                         Frame("[1, 2, [[\"127.0.0.1\", " + std::to_string(target.port()) + "]]]"));
    // Waiting at most three seconds shows the client did not first sit out its ten-second timing.
    ASSERT_TRUE(target.waitForFrames(0, 1, 3s));  // not after the ten-second wait
    EXPECT_EQ(target.frames(0), std::vector<std::string>{R"([1,"east3","demo2026","manager"])"});
    // A redirect posts no login result; only a real login answer does.
    EXPECT_TRUE(sink.events(LinkMessage::WM_LOGIN_RESULT).empty());
}

TEST(LoadingSequence, ReaderWalksTheCachesWhileChangesArrive) {
    ScriptedServer server;
    RecordingSink sink;
    CSocketClient client(&sink, kFast);
    client.SetCredentials("east3", "demo2026");
    client.Start(server.port(), "127.0.0.1", false);
    std::size_t seen = 0;
    serveLoading(server, 0, seen);
    ASSERT_TRUE(testing_support::eventually([&] { return client.LoadingComplete(); }));

    sink.clear();
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::size_t walked = 0;
    // Takes the data lock for each full pass over devices and users, just as a console reader
    // would, while the link thread applies the burst.
    std::thread reader([&] {
        for (; !stop; ++passes) {
            auto lock = client.Data().Lock();
            client.Data().devices.ForEach(
                [&](const DeviceRecord& d) { walked += d.name().size(); });
            client.Data().users.ForEach([&](const AccountRecord& u) { walked += u.name.size(); });
        }
    });
    // The reader must be running before the burst, or nothing races.
    EXPECT_TRUE(testing_support::eventually([&] { return passes.load() > 0; }));
    std::string burst;
    for (int i = 0; i < 200; ++i) {
        const std::string id = std::to_string(1000 + i);
        // Each id gets an add (251,1) and a change (251,2) that gives it serial "T…" in place of
        // "S…"; odd ids also get a 251,4 frame.
        burst += Frame("[251, 1, [" + id + ", \"N" + id + "\", \"S" + id +
                       "\", 1, \"\", \"\", \"\", 30, 10, 20, 100, 200, \"\", \"\", \"\"]]");
        burst += Frame("[251, 2, [" + id + ", \"M" + id + "\", \"T" + id +
                       "\", 1, \"\", \"\", \"\", 100, 200]]");
        burst += Frame("[254, 2, [40, \"p" + id + "\", \"r\", \"east4\"]]");
        if (i % 2) burst += Frame("[251, 4, " + id + "]");
    }
    server.sendBytes(0, burst);
    // 200 ids times three frames plus 100 frames for odd ids makes 700 events, one for each frame.
    ASSERT_TRUE(sink.waitUntil([](auto& e) { return e.size() >= 700; }));
    stop = true;
    reader.join();
    auto lock = client.Data().Lock();
    // 101 devices: the one from loading plus 200 added, less the 100 odd ids taken out by their
    // 251,4 frames.
    EXPECT_EQ(client.Data().devices.Size(), 101u);
    // The serial found is the one set by the change frame, not the add frame.
    EXPECT_NE(client.Data().devices.FindBySerial("T1000"), nullptr);
    // walked is only read after join(), which orders the reader's writes before this read.
    EXPECT_GT(walked, 0u);
}

}  // namespace
