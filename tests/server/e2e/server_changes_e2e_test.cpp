// Changes: each reaches every console that may see the record and no other; refusals
// reach the requester alone.

#include "tests/server/server_harness.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace server_test;

namespace {

// Gives the local date as YYYY-MM-DD, the form of the renewal day the server stamps into a renewal
// change. localtime_r fills a tm owned by the caller, and the 16-byte buffer holds the 10
// characters plus the terminator.
std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

// One logged-in connection together with the account id from its login reply, so a test can both
// talk through it and put that id into frames.
struct Console {
    std::unique_ptr<Client> client;
    int id = 0;
    // Lets a test write east3->send(...) instead of east3.client->send(...).
    Client* operator->() { return client.get(); }
};

class ChangesTest : public ::testing::Test {
protected:
    // Each test gets its own server seeded with the demo data set, so changes made by one test
    // never reach another.
    ChangesTest() : server({"--seed", "demo", "--quiet"}) {}

    // Logs in with the demo password. Position 1 of the reply is 0 on success and position 2 is
    // the account id. A failed login is only recorded by EXPECT_EQ, so a Console is still
    // returned.
    Console open(const char* name) {
        Console c{std::make_unique<Client>(server.port()), 0};
        const Frame reply = c->login(name, "demo2026");
        EXPECT_EQ(reply.integer(1), 0);
        c.id = reply.integer(2);
        return c;
    }
    // The items of one full list.
    static std::vector<std::vector<msgpack::object>> list(Client& c, int command) {
        // Sub-command 0 asks for the full list. The first argument of send is the element count of
        // the frame: 2 here, for command and sub-command.
        c.send(2, [&](wire::FrameBuilder& b) { b.integer(command).integer(0); });
        // The reply is told apart from change notifications of the same command by its sub-command
        // 0.
        Frame f = c.waitFor(command, 0);
        std::vector<std::vector<msgpack::object>> out;
        const msgpack::object& items = f.at(2);
        // The msgpack objects copied below are views into memory the handle owns, so the handle is
        // moved into keep to outlive this frame. Without it the returned rows would point into
        // freed memory.
        keep.push_back(std::move(f.handle));
        for (std::uint32_t i = 0; i < items.via.array.size; ++i) {
            const msgpack::object& item = items.via.array.ptr[i];
            // Each row holds the item's elements as shallow msgpack objects.
            out.emplace_back(item.via.array.ptr, item.via.array.ptr + item.via.array.size);
        }
        return out;
    }
    // Nothing of command arrived (after a round trip).
    static void expectNothing(Client& c, int command) {
        // sync makes a round trip, so anything the server sent before answering it has already
        // arrived, and a zero count means nothing of that command was sent.
        c.sync();
        EXPECT_EQ(c.countPending(command), 0u) << "command " << command;
    }

    // Shared by every test in the binary and never emptied, so every row returned by list() stays
    // readable until the program ends.
    static inline std::vector<msgpack::object_handle> keep;
    ServerProcess server;
};

TEST_F(ChangesTest, AnAddReachesTheConsolesThatMaySeeItAndNoOther) {
    // Four consoles: the requester, east2 (which the new unit names at position 4), the super
    // user, and west1, which must receive nothing.
    Console east3 = open("east3"), east2 = open("east2"), west1 = open("west1"),
            admin = open("admin");
    // Add form of the unit command, five elements: sub-command 1, owner id, name and remark.
    east3->send(5, [&](wire::FrameBuilder& b) {
        b.integer(253).integer(1).integer(east3.id).text(gbk("新单位 New unit")).text(gbk("备注"));
    });
    // The requester, east2 and admin each receive the new item in the six-element add form.
    for (Console* c : {&east3, &east2, &admin}) {
        const Frame f = (*c)->waitFor(253, 1);
        const msgpack::object& item = f.at(2);
        ASSERT_EQ(item.via.array.size, 6u);
        // Position 0 holds the id the server assigned. Position 2 is the owner and position 4 the
        // level-2 ancestor, the same positions the visibility test reads from unit rows.
        EXPECT_GT(item.via.array.ptr[0].as<int>(), 0);
        EXPECT_EQ(item.via.array.ptr[1].as<std::string>(), gbk("新单位 New unit"));
        EXPECT_EQ(item.via.array.ptr[2].as<int>(), east3.id);
        EXPECT_EQ(item.via.array.ptr[4].as<int>(), east2.id);
        EXPECT_EQ(item.via.array.ptr[5].as<std::string>(), gbk("备注"));
    }
    // The other consoles that see it also get a log line; the requester does not.
    EXPECT_EQ(east2->waitForCommand(98).text(1), gbk("用户 east3 添加了单位 新单位 New unit"));
    // The log line (98) goes only to the other consoles, so the requester must have none queued.
    expectNothing(*east3.client, 98);
    // west1 lies outside the unit's chain and gets neither the change nor the log line.
    expectNothing(*west1.client, 253);
    expectNothing(*west1.client, 98);
}

TEST_F(ChangesTest, DeviceChangesTravelInTheirNotificationForms) {
    Console east3 = open("east3"), east1 = open("east1"), west1 = open("west1");
    // The first unit and the first two groups east3 sees supply valid ids for the device. at()
    // throws if east3 has fewer than two groups.
    const auto units = list(*east3.client, 253);
    const auto groups = list(*east3.client, 252);
    const int unit = units.at(0)[0].as<int>(), group = groups.at(0)[0].as<int>();
    const int group2 = groups.at(1)[0].as<int>();

    east3->send(13, [&](wire::FrameBuilder& b) {
        // Add form of the device command, 13 elements, with serial 12345678 and two dates at the
        // end, which come back at positions 14 and 13 of the item.
        b.integer(251).integer(1).integer(east3.id).text(gbk("测试机 T-1")).text("12345678");
        b.integer(1).text("13900000000").text("inner").text("").integer(unit).integer(group);
        b.text("2026-01-15").text("2026-01-31");
    });
    // Both consoles receive the same item, so id ends up holding the new device's id.
    int id = 0;
    for (Console* c : {&east3, &east1}) {
        const Frame f = (*c)->waitFor(251, 1);
        const msgpack::object& item = f.at(2);
        // An add travels as a 16-element item.
        ASSERT_EQ(item.via.array.size, 16u);
        id = item.via.array.ptr[0].as<int>();
        EXPECT_EQ(item.via.array.ptr[2].as<std::string>(), "12345678");
        EXPECT_EQ(item.via.array.ptr[12].as<std::string>(), "");  // never renewed
        EXPECT_EQ(item.via.array.ptr[13].as<std::string>(), "2026-01-31");
        EXPECT_EQ(item.via.array.ptr[14].as<std::string>(), "2026-01-15");
        EXPECT_EQ(item.via.array.ptr[15].as<int>(), 0);
    }

    // Renewal keeps the expiry on the last day of the month.
    east3->send(7, [&](wire::FrameBuilder& b) {
        // Renewal form, seven elements: device id, then a month count at position 3 (1 here). For
        // example, 2026-01-31 plus one month has no 31st, so the expiry lands on 2026-02-28, the
        // last day of February.
        b.integer(251).integer(3).integer(id).integer(1).integer(20).integer(1).integer(20);
    });
    for (Console* c : {&east3, &east1}) {
        const Frame f = (*c)->waitFor(251, 3);
        // The renewal change has five elements: command, sub-command, device id, new expiry and
        // renewal day.
        ASSERT_EQ(f.size(), 5u);
        EXPECT_EQ(f.integer(2), id);
        EXPECT_EQ(f.text(3), "2026-02-28");
        // The renewal day is the server's current local date, not a date the client sent.
        EXPECT_EQ(f.text(4), today());
    }
    east3->send(7, [&](wire::FrameBuilder& b) {
        // A month count of -2 from 2026-02-28, the last day of February, gives 2025-12-31 rather
        // than 2025-12-28, because an expiry on a month's last day stays on the last day.
        b.integer(251).integer(3).integer(id).integer(-2).integer(-20).integer(2).integer(-20);
    });
    EXPECT_EQ(east3->waitFor(251, 3).text(3), "2025-12-31");

    east3->send(11, [&](wire::FrameBuilder& b) {
        // Edit form, 11 elements: device id, a new name, the same serial, then the editable
        // fields, with group2 in place of group.
        b.integer(251).integer(2).integer(id).text(gbk("测试机 T-2")).text("12345678").integer(3);
        b.text("139").text("in2").text("r").integer(unit).integer(group2);
    });
    for (Console* c : {&east3, &east1}) {
        const Frame f = (*c)->waitFor(251, 2);
        // An edit travels as a nine-element item, shorter than the 16 of an add, with the group at
        // position 8.
        ASSERT_EQ(f.at(2).via.array.size, 9u);
        EXPECT_EQ(f.at(2).via.array.ptr[1].as<std::string>(), gbk("测试机 T-2"));
        EXPECT_EQ(f.at(2).via.array.ptr[8].as<int>(), group2);
    }

    east3->send(
        4, [&](wire::FrameBuilder& b) { b.integer(19).text("12345678").integer(5).integer(1); });
    for (Console* c : {&east3, &east1}) {
        const Frame f = (*c)->waitForCommand(19);
        EXPECT_EQ(f.text(1), "12345678");
        EXPECT_EQ(f.integer(2), 5);
        EXPECT_EQ(f.integer(3), 1);
    }

    east3->send(4, [&](wire::FrameBuilder& b) {
        // integers() writes the group ids as one array element, so the frame is still four
        // elements long. east1 receives the ids in the order sent.
        b.integer(246).integer(1).text("12345678").integers({group2, group});
    });
    const Frame sg = east1->waitFor(246, 1);
    EXPECT_EQ(sg.text(2), "12345678");
    EXPECT_EQ(sg.at(3).as<std::vector<int>>(), (std::vector<int>{group2, group}));

    east3->send(4, [&](wire::FrameBuilder& b) {
        // Same shape for command 244, with an array of serial texts.
        b.integer(244).integer(1).text("12345678").texts({"86100001", "86100002"});
    });
    const Frame fr = east1->waitFor(244, 1);
    EXPECT_EQ(fr.at(3).as<std::vector<std::string>>(),
              (std::vector<std::string>{"86100001", "86100002"}));

    // Form 4 carries only the device id back to both consoles.
    east3->send(3, [&](wire::FrameBuilder& b) { b.integer(251).integer(4).integer(id); });
    for (Console* c : {&east3, &east1}) EXPECT_EQ((*c)->waitFor(251, 4).integer(2), id);
    // Through all of these changes, west1 must have received no device, 19, 246 or 244 change and
    // no log line.
    for (int command : {251, 19, 246, 244, 98}) expectNothing(*west1.client, command);
}

TEST_F(ChangesTest, RefusalsComeBackAsErrorRepliesToTheRequesterAlone) {
    Console east3 = open("east3"), east2 = open("east2");
    // lake3 is looked up through the super user's account list, where position 0 of a row is the
    // name and position 2 the id.
    int lake3 = 0;
    {
        // Opened inside a block, so this connection closes before the cases run.
        Console admin = open("admin");
        for (const auto& a : list(*admin.client, 254))
            if (a[0].as<std::string>() == "lake3") lake3 = a[2].as<int>();
    }
    // The owner-out-of-sight case needs an account that exists but lies outside east3's reach.
    ASSERT_GT(lake3, 0);
    const auto units = list(*east3.client, 253);
    const auto groups = list(*east3.client, 252);
    const auto devices = list(*east3.client, 251);
    const int unit = units.at(0)[0].as<int>(), group = groups.at(0)[0].as<int>();
    // The first device east3 sees supplies a serial (position 2) and a name (position 1) that are
    // already taken.
    const std::string usedSerial = devices.at(0)[2].as<std::string>();
    const std::string usedName = devices.at(0)[1].as<std::string>();
    const auto addDevice = [&](const std::string& name, const std::string& serial,
                               const std::string& date) {
        // name, serial and date are copied into the returned filler because callers pass
        // temporaries such as "fresh name", which are gone by the time the case runs. unit and
        // group are copied too, and east3 is taken by reference for its id.
        return [=, &east3](wire::FrameBuilder& b) {
            b.integer(251).integer(1).integer(east3.id).text(name).text(serial).integer(1);
            b.text("139").text("").text("").integer(unit).integer(group).text(date).text(date);
        };
    };

    // One refusal: a label for the trace, the element count of the frame, the filler that writes
    // it, and the expected error code.
    struct Case {
        const char* what;
        std::uint32_t count;
        std::function<void(wire::FrameBuilder&)> fill;
        int code;
    };
    const std::vector<Case> cases = {
        {"owner out of sight", 5,
         [&](wire::FrameBuilder& b) {
             // lake3 is not under east3, so the add is refused with 30.
             b.integer(253).integer(1).integer(lake3).text("u").text("");
         },
         30},
        {"level it may not create", 6,
         [](wire::FrameBuilder& b) {
             // A new account of level 1 is beyond what east3 may create.
             b.integer(254).integer(1).text("newboss").text("pw1234").text("").integer(1);
         },
         54},
        {"serial taken", 13, addDevice("fresh name", usedSerial, "2026-01-01"), 42},
        {"name taken", 13, addDevice(usedName, "55555555", "2026-01-01"), 43},
        {"serial of a service device", 13, addDevice("fresh name", "9910001", "2026-01-01"), 44},
        {"not a date", 13, addDevice("fresh name", "55555555", "2026-02-30"), 51},
        {"text where an id belongs", 5,
         [](wire::FrameBuilder& b) { b.integer(253).integer(1).text("7").text("u").text(""); }, 11},
        {"missing elements", 3, [](wire::FrameBuilder& b) { b.integer(253).integer(1).integer(7); },
         11},
        {"unknown command", 2, [](wire::FrameBuilder& b) { b.integer(200).integer(0); }, 12},
        {"unknown sub-command", 2, [](wire::FrameBuilder& b) { b.integer(253).integer(9); }, 12},
        {"delete self", 3,
         [&](wire::FrameBuilder& b) { b.integer(254).integer(5).integer(east3.id); }, 63},
        {"renew by 0 months", 7,
         [&](wire::FrameBuilder& b) {
             // Position 3 is the month count. 0 is refused with 52.
             b.integer(251)
                 .integer(3)
                 .integer(devices.at(0)[0].as<int>())
                 .integer(0)
                 .integer(0)
                 .integer(2)
                 .integer(0);
         },
         52},
        {"unit still holds devices", 3,
         [&](wire::FrameBuilder& b) { b.integer(253).integer(3).integer(unit); }, 61},
        {"device serial is no level-3 right", 11,
         [&](wire::FrameBuilder& b) {
             // An edit that changes the serial to 77777777, refused with 20 for a level-3 account.
             b.integer(251)
                 .integer(2)
                 .integer(devices.at(0)[0].as<int>())
                 .text(usedName)
                 .text("77777777");
             // Same 11-element edit shape as in the device test.
             b.integer(1).text("").text("").text("").integer(unit).integer(group);
         },
         20},
        {"service device serial used by a device", 8,
         [&](wire::FrameBuilder& b) {
             // An eight-element service device add that reuses the serial of an ordinary device.
             b.integer(249)
                 .integer(1)
                 .integer(east3.id)
                 .text("svc")
                 .text(usedSerial)
                 .integer(1)
                 .text("")
                 .text("");
         },
         45},
        {"recording is a level-1 switch", 4,
         [&](wire::FrameBuilder& b) { b.integer(252).integer(4).integer(group).integer(1); }, 20},
        {"friend of itself", 4,
         [&](wire::FrameBuilder& b) {
             // A serial listed as a friend of itself.
             b.integer(244).integer(1).text(usedSerial).texts({usedSerial});
         },
         66},
    };
    // Each case waits for its own refusal before the next is sent, so a code cannot be matched to
    // the wrong case.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        east3->send(k.count, k.fill);
        const Frame f = east3->waitForCommand(99);
        // A refusal is exactly three elements: 99, the code and a non-empty message.
        ASSERT_EQ(f.size(), 3u);
        EXPECT_EQ(f.integer(1), k.code);
        EXPECT_FALSE(f.text(2).empty());
    }
    // None of the refused adds or edits produced a change for the requester.
    expectNothing(*east3.client, 253);
    expectNothing(*east3.client, 251);
    // east2 stays logged in throughout and must see no refusal, log line or change from these
    // requests.
    for (int command : {99, 98, 253, 251, 254}) expectNothing(*east2.client, command);

    // A connection that never logged in is refused with 10.
    Client anonymous(server.port());
    anonymous.send(2, [](wire::FrameBuilder& b) { b.integer(254).integer(0); });
    EXPECT_EQ(anonymous.waitForCommand(99).integer(1), 10);
}

TEST_F(ChangesTest, MovingALevelThreeAccountHandsItsDataToTheNewSuperior) {
    // In the visibility test east2 sees 180 devices and east2b 60, while direct3 owns 20 and sees
    // no accounts.
    Console east1 = open("east1"), east2 = open("east2"), east2b = open("east2b");
    // Found through east1's account list: name at position 0, id at position 2.
    int direct3 = 0;
    for (const auto& a : list(*east1.client, 254))
        if (a[0].as<std::string>() == "direct3") direct3 = a[2].as<int>();
    ASSERT_GT(direct3, 0);

    // Sends the move form (sub-command 6) from east1. east1's own reply must carry the account and
    // its new superior.
    const auto move = [&](int superior) {
        east1->send(4, [&](wire::FrameBuilder& b) {
            b.integer(254).integer(6).integer(direct3).integer(superior);
        });
        const Frame f = east1->waitFor(254, 6);
        EXPECT_EQ(f.at(2).as<std::vector<int>>(), (std::vector<int>{direct3, superior}));
    };
    move(east2.id);
    // east2 gains the account and its 20 devices; east2b never saw it.
    EXPECT_EQ(east2->waitFor(254, 1).at(2).via.array.ptr[2].as<int>(), direct3);
    east2->sync();
    // direct3's 20 devices arrive as 20 device changes, counted after sync so none are still in
    // flight.
    EXPECT_EQ(east2->countPending(251), 20u);
    expectNothing(*east2b.client, 254);
    // east2's own 180 devices plus the 20 moved in give 200.
    EXPECT_EQ(list(*east2.client, 251).size(), 200u);

    move(east2b.id);
    // Moving the account away reaches east2 in form 5 with the account id, the same sub-command
    // the refusal test uses to delete an account.
    EXPECT_EQ(east2->waitFor(254, 5).integer(2), direct3);
    // Back to 180 once the 20 devices have left.
    EXPECT_EQ(list(*east2.client, 251).size(), 180u);
    // Position 5 of an account row is the level-2 field, now east2b.
    EXPECT_EQ(east2b->waitFor(254, 1).at(2).via.array.ptr[5].as<int>(), east2b.id);
    // 60 plus the 20 moved in give 80.
    EXPECT_EQ(list(*east2b.client, 251).size(), 80u);

    // Only level 1 moves accounts.
    east2->send(4, [&](wire::FrameBuilder& b) {
        b.integer(254).integer(6).integer(direct3).integer(east2.id);
    });
    // east2 is level 2 and is refused with 30.
    EXPECT_EQ(east2->waitForCommand(99).integer(1), 30);
}

TEST_F(ChangesTest, MigrationFormsCopyADeviceWithItsStatus) {
    Console east3 = open("east3");
    east3->send(15, [&](wire::FrameBuilder& b) {
        // Migration form, 15 elements: like an add, but with three dates and a final integer.
        b.integer(251).integer(5).integer(east3.id).text("copied").text("CAFE0001").integer(2);
        b.text("138").text("in").text("rm").integer(0).integer(0).text("2025-03-01");
        b.text("2025-09-01").text("2027-03-31").integer(1);
    });
    // The copy reaches the console in the ordinary add form, sub-command 1.
    const Frame added = east3->waitFor(251, 1);
    const msgpack::object* item = added.at(2).via.array.ptr;
    EXPECT_EQ(item[10].as<int>(), 0);
    EXPECT_EQ(item[11].as<int>(), 0);
    // The second date sent appears at position 12, which stays empty for a device added normally.
    EXPECT_EQ(item[12].as<std::string>(), "2025-09-01");
    // The final integer sent appears at position 15, which was 0 after a normal add.
    EXPECT_EQ(item[15].as<int>(), 1);

    east3->send(15, [&](wire::FrameBuilder& b) {
        // Status migration (command 8, sub-command 1) for serial CAFE0001, 15 elements.
        b.integer(8).integer(1).text("CAFE0001").text("138").text("s1").text("copied").text("s3");
        b.text("s4").text("s5").text("").integer(2).integer(71).integer(3).text("rm").integer(9);
    });
    // The reply names the serial whose status was stored.
    EXPECT_EQ(east3->waitFor(8, 1).text(2), "CAFE0001");
    east3->send(2, [](wire::FrameBuilder& b) { b.integer(8).integer(0); });
    // The status list keeps its rows at position 3, with the count at position 2.
    const Frame status = east3->waitFor(8, 0);
    const msgpack::object& items = status.at(3);
    bool found = false;
    // Searches every status row for CAFE0001, since its place in the list is not known.
    for (std::uint32_t i = 0; i < items.via.array.size; ++i) {
        const msgpack::object* s = items.via.array.ptr[i].via.array.ptr;
        if (s[0].as<std::string>() != "CAFE0001") continue;
        found = true;
        EXPECT_EQ(s[1].as<std::string>(), "s1");
        EXPECT_EQ(s[2].as<std::string>(), "copied");
        EXPECT_EQ(s[5].as<std::string>(), "s5");
        // The empty text sent comes back empty.
        EXPECT_EQ(s[6].as<std::string>(), "");
        EXPECT_EQ(s[7].as<int>(), 71);
        EXPECT_EQ(s[8].as<int>(), 3);
        EXPECT_EQ(s[12].as<int>(), 9);
    }
    // The copied device must have a status row at all.
    EXPECT_TRUE(found);
}

}  // namespace
