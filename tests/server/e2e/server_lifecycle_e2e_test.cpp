// The server as a process: data survives a restart, the dispatcher redirects, a broken
// client does not disturb the others, and SIGTERM ends it cleanly.

#include "tests/server/server_harness.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace server_test;

namespace {

TEST(ServerLifecycle, DataSurvivesARestart) {
    TempDir dir;
    // The database lives in a temporary directory, so both server runs open the same file.
    const std::string db = dir.file("varnex.db");
    int unitId = 0;
    {
        // Starts on an empty file. --admin-password sets the super user's password on this first
        // start.
        ServerProcess server({"--db", db, "--quiet", "--admin-password", "secret1"});
        Client c(server.port());
        ASSERT_EQ(c.login("admin", "secret1").integer(1), 0);
        c.send(6, [](wire::FrameBuilder& b) {
            // Creates a level-1 account with a GBK name. Six elements, with the level last.
            b.integer(254).integer(1).text(gbk("华东")).text("pw1234").text("r").integer(1);
        });
        const int level1 = c.waitFor(254, 1).at(2).via.array.ptr[2].as<int>();
        // The unit is created by the new level-1 account on a second connection, for a level-3
        // owner that account created itself.
        Client l1(server.port());
        ASSERT_EQ(l1.login(gbk("华东"), "pw1234").integer(1), 0);
        l1.send(6, [](wire::FrameBuilder& b) {
            b.integer(254).integer(1).text("owner3").text("pw1234").text("").integer(3);
        });
        const int owner = l1.waitFor(254, 1).at(2).via.array.ptr[2].as<int>();
        l1.send(5, [&](wire::FrameBuilder& b) {
            b.integer(253).integer(1).integer(owner).text(gbk("单位甲")).text("");
        });
        unitId = l1.waitFor(253, 1).at(2).via.array.ptr[0].as<int>();
        EXPECT_GT(level1, 0);
        // The first process must exit with status 0 before the second start.
        EXPECT_EQ(server.stop(), 0);
    }
    ServerProcess again({"--db", db, "--quiet"});
    Client c(again.port());
    // The super user was created once; the password given at the first start still holds.
    ASSERT_EQ(c.login("admin", "secret1").integer(1), 0);
    c.send(2, [](wire::FrameBuilder& b) { b.integer(253).integer(0); });
    const Frame units = c.waitFor(253, 0);
    // The super user sees every unit, and only the one unit created before the restart exists.
    ASSERT_EQ(units.at(2).via.array.size, 1u);
    EXPECT_EQ(units.at(2).via.array.ptr[0].via.array.ptr[0].as<int>(), unitId);
    EXPECT_EQ(units.at(2).via.array.ptr[0].via.array.ptr[1].as<std::string>(), gbk("单位甲"));
}

TEST(ServerLifecycle, SeedingAFilledDatabaseLeavesItAlone) {
    TempDir dir;
    const std::string db = dir.file("demo.db");
    { ServerProcess first({"--db", db, "--seed", "demo", "--quiet"}); }
    ServerProcess second({"--db", db, "--seed", "demo", "--quiet"});
    Client c(second.port());
    ASSERT_EQ(c.login("admin", "demo2026").integer(1), 0);
    c.send(2, [](wire::FrameBuilder& b) { b.integer(251).integer(0); });
    // 320 is the device count of one demo seeding, so the second start added none.
    EXPECT_EQ(c.waitFor(251, 0).at(2).via.array.size, 320u);
}

TEST(ServerLifecycle, DispatcherRedirectsToOneServerOrSeveral) {
    TempDir dir;
    ServerProcess server({"--seed", "demo", "--quiet"});
    const std::string config = dir.file("dispatch.conf");
    {
        std::ofstream out(config);
        // Lines starting with # are skipped, each line names an account and one or more host:port
        // pairs, and a trailing # comment is allowed.
        out << "# account  servers\n"
            << "east1 127.0.0.1:" << server.port() << "\n"
            << "east3 127.0.0.1:" << server.port() << "  127.0.0.2:51040   # two homes\n"
            << "浦东值班室 127.0.0.3:51040\n";
    }
    ServerProcess dispatcher({"--dispatch", config, "--quiet"});
    Client c(dispatcher.port());

    const Frame one = c.login("east1", "demo2026");
    // Status 2 is a redirect. Position 2 lists [host, port] pairs.
    ASSERT_EQ(one.integer(1), 2);
    ASSERT_EQ(one.at(2).via.array.size, 1u);
    const msgpack::object* pair = one.at(2).via.array.ptr[0].via.array.ptr;
    EXPECT_EQ(pair[0].as<std::string>(), "127.0.0.1");
    const auto port = static_cast<std::uint16_t>(pair[1].as<int>());
    EXPECT_EQ(port, server.port());
    // The redirect leads to a server that knows the account.
    Client target(port);
    EXPECT_EQ(target.login("east1", "demo2026").integer(1), 0);

    // The password "x" is not checked before redirecting. Both servers come back, in file order.
    const Frame two = c.login("east3", "x");
    ASSERT_EQ(two.integer(1), 2);
    ASSERT_EQ(two.at(2).via.array.size, 2u);
    EXPECT_EQ(two.at(2).via.array.ptr[1].via.array.ptr[0].as<std::string>(), "127.0.0.2");
    EXPECT_EQ(two.at(2).via.array.ptr[1].via.array.ptr[1].as<int>(), 51040);

    // Account names in the file may be GBK text.
    EXPECT_EQ(c.login(gbk("浦东值班室"), "x").integer(1), 2);

    const Frame unknown = c.login("nobody", "x");
    // A name missing from the file gets status 1 with reason 2, whereas a wrong password at a
    // server gives reason 1.
    EXPECT_EQ(unknown.integer(1), 1);
    EXPECT_EQ(unknown.integer(2), 2);
    c.sync();
    c.send(2, [](wire::FrameBuilder& b) { b.integer(254).integer(0); });
    // On a dispatcher, a request other than login is refused with 70.
    EXPECT_EQ(c.waitForCommand(99).integer(1), 70);
}

TEST(ServerLifecycle, AMalformedClientIsDroppedWithoutDisturbingAnother) {
    ServerProcess server({"--seed", "demo", "--quiet"});
    Client good(server.port());
    ASSERT_EQ(good.login("east3", "demo2026").integer(1), 0);
    // A valid two-element request for the unit list, used alone and as the lead of every bad
    // stream.
    const std::string frame = wire::FrameBuilder().array(2).integer(253).integer(0).finish();

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string badTrailer = frame;
    // Only the last byte is changed.
    badTrailer.back() = '\n';
    const std::string mapPayload("\xFA\xFB\x01\x00\x00\x00\x80\x0D", 8);
    const Case cases[] = {
        {"bad magic", std::string("\x00\x01", 2) + frame},
        {"bad trailer", badTrailer},
        {"map instead of array", mapPayload},
        {"length beyond any frame", std::string("\xFA\xFB\xFF\xFF\xFF\x7F", 6)},
        {"broken MessagePack", std::string("\xFA\xFB\x02\x00\x00\x00\x92\xC1\x0D", 9)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Client bad(server.port());
        // The valid frame comes first, so the server must drop a connection even after it began
        // well.
        bad.sendRaw(frame + k.bytes);
        EXPECT_TRUE(bad.closedByServer());
        good.send(2, [](wire::FrameBuilder& b) { b.integer(253).integer(0); });
        // After each drop, the good client still gets east3's three units.
        EXPECT_EQ(good.waitFor(253, 0).at(2).via.array.size, 3u);
    }

    // A client that sends half a frame and goes silent, and one that never reads its
    // replies, do not hold the others up.
    Client silent(server.port());
    // The first five bytes of the frame, stopping mid-frame.
    silent.sendRaw(frame.substr(0, 5));
    Client deaf(server.port());
    ASSERT_EQ(deaf.login("admin", "demo2026").integer(1), 0);
    // 200 requests for the 320-device list whose replies deaf never reads.
    for (int i = 0; i < 200; ++i)
        deaf.send(2, [](wire::FrameBuilder& b) { b.integer(251).integer(0); });
    good.send(2, [](wire::FrameBuilder& b) { b.integer(251).integer(0); });
    // east3's 100 devices still arrive despite the silent and deaf connections.
    EXPECT_EQ(good.waitFor(251, 0).at(2).via.array.size, 100u);

    // Exit status 0 even with the silent and deaf clients still connected.
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
