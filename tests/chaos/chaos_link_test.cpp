// Fault-injection runs without a window: the console's link (as varnexctl runs it) and
// `varnexctl watch` through server kills, a faulty network and many clients, and the
// reference server's promise that a notified change survives a kill. Each run prints its
// figures; correctness figures are asserted, durations only printed.

#include <gtest/gtest.h>

#include "chaos_support.h"
#include "loopback_proxy.h"

namespace chaos {
namespace {

using testing_support::eventually;

// The sanitizers keep shadow memory (and ASan freed memory in quarantine), so the server's
// memory figure is only printed under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif
#else
constexpr bool kSanitizer = false;
#endif

// Waits until the console's caches print exactly what a fresh `varnexctl dump` prints.
bool EqualsFreshDump(std::uint16_t port, LinkConsole& console, std::string* difference,
                     std::chrono::milliseconds timeout = 15s) {
    const auto end = Clock::now() + timeout;
    for (;;) {
        const ProcessRun fresh = Varnexctl(port, "admin", {"dump"});
        const std::string mine = DumpOf(console.Client().Data(), console.Client().OwnAccount().id);
        if (fresh.code == 0 && mine == fresh.out) return true;
        if (Clock::now() > end) {
            *difference = fresh.code != 0 ? "varnexctl dump exit " + std::to_string(fresh.code)
                                          : FirstDifference(mine, fresh.out);
            return false;
        }
        std::this_thread::sleep_for(100ms);
    }
}

std::string Prefix() {
    return "c" + std::to_string(Between(1000, 9999)) + "-";
}

TEST(Chaos, ServerRestarts) {
    const char* run = "server restarts";
    server_test::TempDir dir;
    Server server({"--db", dir.file("chaos.db"), "--seed", "demo"});
    ASSERT_TRUE(server.Start());
    const std::uint16_t port = server.Port();
    const std::string prefix = Prefix();

    LinkConsole console(50ms);
    console.Login(port, "admin");
    ASSERT_TRUE(eventually([&] { return console.Client().LoadingComplete(); }, 20s));
    Watch watch(port, "admin");
    // Logged in before the first kill: a first login that fails ends watch (exit 5).
    const auto watchReceives = [&](int round) {
        ChangeMaker marker(port, prefix);
        for (int attempt = 0; attempt < 40; ++attempt) {
            const std::string name = marker.Marker(round * 100 + attempt);
            if (eventually([&] { return watch.Saw(name); }, 250ms)) return true;
        }
        return false;
    };
    ASSERT_TRUE(watchReceives(0));

    const int rounds = Size(10, 100);
    int kills = 0, crashes = 0, reconnected = 0, watchReceived = 0, equal = 0;
    Clock::duration slowest{};
    long made = 0, refused = 0;
    for (int round = 1; round <= rounds; ++round) {
        {
            // Changes between restarts, the last of them still unanswered at the kill.
            ChangeMaker maker(port, prefix);
            ChangeMaker::Outcome outcome;
            for (int i = Between(0, 6); i > 0; --i) maker.One(outcome);
            maker.Burst(Between(0, 4));
            std::this_thread::sleep_for(std::chrono::milliseconds(Between(0, 30)));
            made += outcome.made;
            refused += outcome.refused;
            if (outcome.refused) ADD_FAILURE() << "refused: " << outcome.lastRefusal;
            ++kills;
            crashes += !server.Kill();
        }
        ASSERT_TRUE(server.Start()) << "round " << round;
        if (Between(0, 2) == 0) {
            // Again while the clients reconnect or load.
            std::this_thread::sleep_for(std::chrono::milliseconds(Between(0, 60)));
            ++kills;
            crashes += !server.Kill();
            ASSERT_TRUE(server.Start()) << "round " << round;
        }
        const Clock::time_point ready = server.ReadyAt();
        if (eventually([&] { return console.LoadedSince(ready); }, 20s)) {
            ++reconnected;
            slowest = std::max(slowest, console.LastLogin() - ready);
        }
        // watch reconnects after its own wait (1 s): markers until one reaches it.
        watchReceived += watchReceives(round);
        std::string difference;
        if (EqualsFreshDump(port, console, &difference))
            ++equal;
        else
            ADD_FAILURE() << "round " << round << ": caches differ from a fresh dump at "
                          << difference;
    }
    const bool watchAlive = watch.Running();
    crashes += !watchAlive + !server.Running();

    Figure(run, "server kills (SIGKILL)", kills);
    Figure(run, "changes made between kills (answered)", made);
    Figure(run, "changes refused", refused);
    Figure(run, "console reconnections (logged in and loaded again)", Ratio(reconnected, rounds));
    Figure(run, "longest server ready -> console logged in (reconnect wait 50 ms)", Ms(slowest));
    Figure(run, "varnexctl watch received a change after the restart",
           Ratio(watchReceived, rounds));
    Figure(run, "console caches equal to a fresh varnexctl dump", Ratio(equal, rounds));
    Figure(run, "crashes", crashes);
    EXPECT_EQ(reconnected, rounds);
    EXPECT_EQ(watchReceived, rounds);
    EXPECT_EQ(equal, rounds);
    EXPECT_EQ(crashes, 0);
    EXPECT_EQ(watch.Stop(), 0);
}

TEST(Chaos, NetworkFaults) {
    const char* run = "network faults";
    server_test::TempDir dir;
    Server server({"--db", dir.file("chaos.db"), "--seed", "demo"});
    ASSERT_TRUE(server.Start());
    LoopbackProxy proxy(server.Port(), static_cast<unsigned>(Random()()));
    ASSERT_GT(proxy.Port(), 0);

    LinkConsole console(20ms);
    console.Login(proxy.Port(), "admin");
    ChangeMaker maker(server.Port(), Prefix());
    ChangeMaker::Outcome outcome;

    const int connections = Size(20, 200);
    while (proxy.Connections() < connections) {
        maker.One(outcome);
        std::this_thread::sleep_for(std::chrono::milliseconds(Between(0, 15)));
    }
    // The last connection is left alone to settle.
    proxy.StopFaults();
    proxy.CutAll();
    std::string difference;
    const bool equal = EqualsFreshDump(server.Port(), console, &difference, 30s);
    // Every connection counted once it has ended.
    console.Client().Close(true);
    EXPECT_TRUE(eventually([&] { return proxy.Counts().connections == proxy.Connections(); }, 5s));
    const LoopbackProxy::Tally tally = proxy.Counts();

    Figure(run, "connections through the proxy", tally.connections);
    Figure(run, "delayed / split / cut (FIN) / reset (RST)",
           std::to_string(tally.delayed) + " / " + std::to_string(tally.split) + " / " +
               std::to_string(tally.cut) + " / " + std::to_string(tally.reset));
    Figure(run, "connections ended in the middle of a frame", tally.cutMidFrame);
    Figure(run, "console logins (reconnections + 1)", console.Logins());
    Figure(run, "changes made", outcome.made);
    Figure(run, "log lines delivered whole by the proxy", tally.logLinesWhole);
    Figure(run, "of them on connections ended by a reset", tally.logLinesOnReset);
    Figure(run, "log lines the console decoded", console.LogLines());
    Figure(run, "console caches equal to a fresh varnexctl dump", equal ? "yes" : "no");
    EXPECT_TRUE(equal) << difference;
    EXPECT_EQ(outcome.refused, 0);
    EXPECT_GT(tally.cutMidFrame, 0);
    // Nothing decoded that was not delivered whole (a half frame taken for a message would
    // add one); nothing delivered whole lost, apart from what a reset may discard unread.
    EXPECT_LE(console.LogLines(), tally.logLinesWhole);
    EXPECT_GE(console.LogLines(), tally.logLinesWhole - tally.logLinesOnReset);
}

TEST(Chaos, ServerDurability) {
    const char* run = "server durability";
    server_test::TempDir dir;
    Server server({"--db", dir.file("chaos.db"), "--seed", "demo"});
    ASSERT_TRUE(server.Start());
    const int runs = Size(100, 100);
    int kept = 0;
    int unitId = 0;
    std::string remark;
    for (int i = 0; i < runs; ++i) {
        // Add, modify and delete a unit in turn; the server dies as soon as the requester
        // holds the notification.
        const int step = i % 3;
        int owner = 0;
        {
            server_test::Client c(server.Port());
            c.login("admin", "demo2026");
            c.send(2, [](wire::FrameBuilder& b) { b.integer(proto::kCmdUser).integer(0); });
            const server_test::Frame users = c.waitFor(proto::kCmdUser, 0);
            for (std::uint32_t k = 0; k < users.at(2).via.array.size; ++k) {
                const msgpack::object* p = users.at(2).via.array.ptr[k].via.array.ptr;
                if (p[0].as<std::string>() == "east3") owner = p[2].as<int>();
            }
            remark = "durable" + std::to_string(i);
            if (step == 0) {
                c.sendRaw(requests::AddUnit(owner, "d-" + remark, remark));
                unitId =
                    c.waitFor(proto::kCmdUnit, proto::kSubAdd).at(2).via.array.ptr[0].as<int>();
            } else if (step == 1) {
                c.sendRaw(requests::ModifyUnit(unitId, "d-" + remark, remark));
                c.waitFor(proto::kCmdUnit, proto::kSubModify);
            } else {
                c.sendRaw(requests::DeleteUnit(unitId));
                c.waitFor(proto::kCmdUnit, proto::kSubDelete);
            }
            server.Kill();
        }
        ASSERT_TRUE(server.Start());
        server_test::Client c(server.Port());
        c.login("admin", "demo2026");
        c.send(2, [](wire::FrameBuilder& b) { b.integer(proto::kCmdUnit).integer(0); });
        const server_test::Frame units = c.waitFor(proto::kCmdUnit, 0);
        bool found = false;
        for (std::uint32_t k = 0; k < units.at(2).via.array.size; ++k) {
            const msgpack::object* p = units.at(2).via.array.ptr[k].via.array.ptr;
            if (p[0].as<int>() == unitId) found = p[5].as<std::string>() == remark;
        }
        const bool ok = step == 2 ? !found : found;
        kept += ok;
        EXPECT_TRUE(ok) << "run " << i << " step " << step;
    }
    Figure(run, "notified changes found after SIGKILL and restart", Ratio(kept, runs));
}

// Many clients on one server: readers of every level, one making changes, clients that send
// garbage, stay silent or stop reading.
TEST(Chaos, ManyConsoles) {
    const char* run = "many consoles";
    server_test::TempDir dir;
    Server server({"--db", dir.file("chaos.db"), "--seed", "demo"});
    ASSERT_TRUE(server.Start());
    const std::uint16_t port = server.Port();

    // Every reader but west1's sees east3's data.
    const char* const accounts[] = {"admin", "east1", "east2", "east3", "west1"};
    const int readers = Size(40, 200);
    std::vector<std::unique_ptr<LinkConsole>> consoles;
    for (int i = 0; i < readers; ++i) {
        consoles.push_back(std::make_unique<LinkConsole>(1s));
        consoles.back()->Login(port, accounts[i % 5]);
    }
    ASSERT_TRUE(eventually(
        [&] {
            return std::all_of(consoles.begin(), consoles.end(),
                               [](auto& c) { return c->Client().LoadingComplete(); });
        },
        120s));
    // The watcher must be logged in before the flood below: a server slowed down (by a
    // sanitizer, say) by the stalled client could keep its first login waiting past its
    // time-out, and a first login that fails ends watch.
    ChangeMaker maker(port, Prefix());
    Watch watch(port, "east2");
    long markers = 0;
    for (bool seen = false; !seen; ++markers) {
        ASSERT_LT(markers, 240) << "watch never logged in";
        const std::string mark = maker.Marker(static_cast<int>(markers));
        seen = eventually([&] { return watch.Saw(mark); }, 250ms);
    }
    const long baseKib = server.ResidentKib();

    // Garbage: broken frames are answered by a disconnect.
    int garbageDropped = 0;
    const int garbage = 10;
    for (int i = 0; i < garbage; ++i) {
        server_test::Client g(port);
        std::string bytes(static_cast<std::size_t>(Between(1, 400)), '\0');
        for (char& b : bytes) b = static_cast<char>(Between(0, 255));
        bytes[0] = static_cast<char>(0x00);  // never the magic
        g.sendRaw(bytes);
        garbageDropped += g.closedByServer();
    }
    // Silent: connected and never a byte.
    std::vector<std::unique_ptr<server_test::Client>> silent;
    for (int i = 0; i < 10; ++i) silent.push_back(std::make_unique<server_test::Client>(port));
    // Stops reading: asks for the device list again and again and reads nothing.
    server_test::Client stalled(port);
    stalled.login("admin", "demo2026");
    std::atomic<long> peakKib{0};
    bool stalledDropped = false;
    // The server's memory while the stalled client's output piles up, until it is dropped.
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling) {
            peakKib = std::max(peakKib.load(), server.ResidentKib());
            std::this_thread::sleep_for(20ms);
        }
    });
    {
        std::string batch;
        for (int i = 0; i < 64; ++i) batch += requests::DeviceList();
        try {
            for (int i = 0; i < 100000; ++i) stalled.sendRaw(batch);
        } catch (const std::exception&) {
            stalledDropped = true;  // the server closed the connection
        }
    }
    sampling = false;
    sampler.join();

    ChangeMaker::Outcome outcome;
    const int changes = Size(200, 2000);
    for (int i = 0; i < changes; ++i) maker.One(outcome);

    // Each change gives every other console that sees it one log line: the super user's
    // consoles see every change, those of east1, east2 and east3 the ones on east3's data
    // (the watcher's markers, units of east3's, among them).
    int complete = 0, westQuiet = 0, connected = 0;
    for (int i = 0; i < readers; ++i) {
        LinkConsole& c = *consoles[static_cast<std::size_t>(i)];
        const bool west = i % 5 == 4;
        const long expected = west         ? 0
                              : i % 5 == 0 ? markers + outcome.made
                                           : markers + outcome.made - outcome.madeOnAccounts;
        eventually([&] { return c.LogLines() >= expected; }, 10s);
        (west ? westQuiet : complete) += c.LogLines() == expected;
        connected += c.Logins() == 1;
    }
    int silentKept = 0;
    for (auto& s : silent) {
        s->sync();  // still served
        ++silentKept;
    }
    const long afterKib = server.ResidentKib();

    Figure(run, "reading consoles (link clients)", readers);
    Figure(run, "changes made", outcome.made);
    Figure(run, "consoles that see the data and got every change",
           Ratio(complete, readers - readers / 5));
    Figure(run, "consoles that may not see it and got none", Ratio(westQuiet, readers / 5));
    Figure(run, "consoles still on their first connection", Ratio(connected, readers));
    Figure(run, "varnexctl watch (east2) alive", watch.Running() ? "yes" : "no");
    Figure(run, "garbage senders disconnected", Ratio(garbageDropped, garbage));
    Figure(run, "silent clients still served", Ratio(silentKept, 10));
    Figure(run, "client that stopped reading dropped (bound 256 MB pending)",
           stalledDropped ? "yes" : "no");
    Figure(run, "server memory before / peak / after (MiB)",
           std::to_string(baseKib / 1024) + " / " + std::to_string(peakKib / 1024) + " / " +
               std::to_string(afterKib / 1024));
    EXPECT_EQ(outcome.refused, 0);
    EXPECT_EQ(complete, readers - readers / 5);
    EXPECT_EQ(westQuiet, readers / 5);
    EXPECT_EQ(connected, readers);
    EXPECT_TRUE(watch.Running());
    EXPECT_EQ(garbageDropped, garbage);
    EXPECT_TRUE(stalledDropped);
    // One stalled client holds at most its 256 MB bound; while the buffer grows past half
    // of it, the old and the new copy live together for a moment.
    if (!kSanitizer) {
        EXPECT_LT(peakKib - baseKib, 640L * 1024);
    }
    EXPECT_EQ(watch.Stop(), 0);
}

}  // namespace
}  // namespace chaos
