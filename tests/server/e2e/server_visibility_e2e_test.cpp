// Every level sees exactly its share of the demo data set, in the list forms a console
// reads.

#include "tests/server/server_harness.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace server_test;

namespace {

// One record's place in the tree: its id, its level for accounts, the level-1, -2 and -3 ancestor
// ids, and the owning account for data records.
struct Placed {
    int id, level, a1, a2, a3, owner;
};

// Everything one login receives from the full lists.
struct Share {
    // Login id and level of the account the share belongs to.
    int id = 0, level = 0;
    std::vector<Placed> accounts, units, groups, devices, services;
    std::set<std::string> switchSerials, friendSerials, statusSerials;
    // Number of entries in the type list.
    std::size_t types = 0;
};

// Reads the list at position pos of f, expects each item to have exactly fields elements, and
// turns each item into a Placed with read.
std::vector<Placed> items(const Frame& f, std::size_t pos, std::size_t fields,
                          const std::function<Placed(const msgpack::object*)>& read) {
    std::vector<Placed> out;
    const msgpack::object& list = f.at(pos);
    for (std::uint32_t i = 0; i < list.via.array.size; ++i) {
        const msgpack::object& item = list.via.array.ptr[i];
        EXPECT_EQ(item.via.array.size, fields);
        out.push_back(read(item.via.array.ptr));
    }
    return out;
}

Share load(Client& c, const std::string& name) {
    const Frame reply = c.login(name, "demo2026");
    EXPECT_EQ(reply.integer(1), 0) << name;
    // A successful login reply has ten elements, with the id at position 2 and the level at
    // position 3.
    EXPECT_EQ(reply.size(), 10u);
    Share s;
    s.id = reply.integer(2);
    s.level = reply.integer(3);
    // Each list is requested with sub-command 0, and its reply is awaited before the next request.
    const auto ask = [&](int command) {
        c.send(2, [&](wire::FrameBuilder& b) { b.integer(command).integer(0); });
    };
    ask(254);
    // Account rows have ten elements: id at 2, level at 3, and the level-1, -2 and -3 ancestors at
    // 4 to 6.
    s.accounts = items(c.waitFor(254, 0), 2, 10, [](const msgpack::object* p) {
        return Placed{p[2].as<int>(), p[3].as<int>(), p[4].as<int>(),
                      p[5].as<int>(), p[6].as<int>(), 0};
    });
    // Data rows keep the id at 0 and the owner at ownerPos, followed by the level-1 and level-2
    // ancestors. They have no level-3 field, so a3 stays 0.
    const auto data = [](const msgpack::object* p, int ownerPos) {
        return Placed{
            p[0].as<int>(),       0, p[ownerPos + 1].as<int>(), p[ownerPos + 2].as<int>(), 0,
            p[ownerPos].as<int>()};
    };
    ask(253);
    // Units have six elements, with the owner at 2.
    s.units = items(c.waitFor(253, 0), 2, 6, [&](const msgpack::object* p) { return data(p, 2); });
    ask(252);
    s.groups = items(c.waitFor(252, 0), 2, 7, [&](const msgpack::object* p) { return data(p, 2); });
    ask(250);
    // The type reply is matched by command alone and keeps its list at position 1, unlike the
    // other lists.
    s.types = c.waitForCommand(250).at(1).via.array.size;
    ask(251);
    // Devices have 16 elements with the owner at 7, and services have 10 with the owner at 6.
    s.devices =
        items(c.waitFor(251, 0), 2, 16, [&](const msgpack::object* p) { return data(p, 7); });
    ask(249);
    s.services =
        items(c.waitFor(249, 0), 2, 10, [&](const msgpack::object* p) { return data(p, 6); });
    // Switch and friend lists hold one row per entry, with the serial first.
    const auto serials = [](const Frame& f, std::set<std::string>& out) {
        const msgpack::object& list = f.at(2);
        for (std::uint32_t i = 0; i < list.via.array.size; ++i)
            out.insert(list.via.array.ptr[i].via.array.ptr[0].as<std::string>());
    };
    ask(246);
    serials(c.waitFor(246, 0), s.switchSerials);
    ask(244);
    serials(c.waitFor(244, 0), s.friendSerials);
    ask(8);
    const Frame status = c.waitFor(8, 0);
    const msgpack::object& list = status.at(3);
    // The count at position 2 must equal the number of rows at position 3, and each row has 13
    // elements.
    EXPECT_EQ(static_cast<std::uint32_t>(status.integer(2)), list.via.array.size);
    for (std::uint32_t i = 0; i < list.via.array.size; ++i) {
        EXPECT_EQ(list.via.array.ptr[i].via.array.size, 13u);
        s.statusSerials.insert(list.via.array.ptr[i].via.array.ptr[0].as<std::string>());
    }
    return s;
}

// The rule written out against the wire fields.
bool seesAccount(const Share& v, const Placed& a) {
    if (a.id == v.id) return false;  // the own account comes from the login reply
    // Levels 1 to 3 see accounts whose ancestor field for their own level holds their id. Level 9
    // sees all, and level 4 or any other level sees none.
    switch (v.level) {
        case 9:
            return true;
        case 1:
            return a.a1 == v.id;
        case 2:
            return a.a2 == v.id;
        case 3:
            return a.a3 == v.id;
        default:
            return false;
    }
}

// Same rule as for accounts, except at level 3, where the owner decides, since data rows have no
// level-3 field.
bool seesData(const Share& v, const Placed& d) {
    switch (v.level) {
        case 9:
            return true;
        case 1:
            return d.a1 == v.id;
        case 2:
            return d.a2 == v.id;
        case 3:
            return d.owner == v.id;
        default:
            return false;
    }
}

std::set<int> ids(const std::vector<Placed>& v) {
    std::set<int> out;
    for (const Placed& p : v) out.insert(p.id);
    return out;
}

// The ids the viewer should see among all records, by the account rule or the data rule.
std::set<int> expected(const Share& viewer, const std::vector<Placed>& all, bool accounts) {
    std::set<int> out;
    for (const Placed& p : all)
        if (accounts ? seesAccount(viewer, p) : seesData(viewer, p)) out.insert(p.id);
    return out;
}

class VisibilityTest : public ::testing::Test {
protected:
    // One seeded server serves the whole suite, whose tests only read or make requests that are
    // refused. Admin's share becomes the full set every other share is compared against.
    static void SetUpTestSuite() {
        server = new ServerProcess({"--seed", "demo", "--quiet"});
        Client admin(server->port());
        all = new Share(load(admin, "admin"));
        // The super user's list leaves out only the super user itself.
        const Frame reply = admin.login("admin", "demo2026");
        // With admin's own account added as level 9 with no ancestors, the set holds 17 accounts.
        // Logging in again on the same connection gives its id.
        all->accounts.push_back(Placed{reply.integer(2), 9, 0, 0, 0, 0});
    }
    static void TearDownTestSuite() {
        delete all;
        delete server;
    }
    static ServerProcess* server;
    static Share* all;
};

ServerProcess* VisibilityTest::server = nullptr;
Share* VisibilityTest::all = nullptr;

TEST_F(VisibilityTest, DemoDataSetHasEveryKindOfRecord) {
    EXPECT_EQ(all->accounts.size(), 17u);
    EXPECT_EQ(all->devices.size(), 320u);
    EXPECT_EQ(all->units.size(), 11u);
    EXPECT_EQ(all->groups.size(), 10u);
    EXPECT_EQ(all->services.size(), 10u);
    EXPECT_EQ(all->types, 4u);
    EXPECT_FALSE(all->switchSerials.empty());
    EXPECT_FALSE(all->friendSerials.empty());
}

TEST_F(VisibilityTest, EveryLevelSeesExactlyItsShare) {
    struct Case {
        const char* name;
        int level;
        std::size_t accounts, devices;
    };
    // admin sees 16 accounts, one fewer than the 17 in all, because its own account comes only
    // from the login reply.
    const Case cases[] = {
        {"admin", 9, 16, 320}, {"east1", 1, 11, 260}, {"west1", 1, 3, 60},
        {"east2", 2, 6, 180},  {"east2b", 2, 2, 60},  {"east3", 3, 3, 100},
        {"west3", 3, 1, 60},   {"direct3", 3, 0, 20}, {"east4", 4, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Client c(server->port());
        const Share s = load(c, k.name);
        EXPECT_EQ(s.level, k.level);
        EXPECT_EQ(s.accounts.size(), k.accounts);
        EXPECT_EQ(s.devices.size(), k.devices);
        // Beyond the counts, the exact ids must match what the rules pick from the super user's
        // lists.
        EXPECT_EQ(ids(s.accounts), expected(s, all->accounts, true));
        EXPECT_EQ(ids(s.units), expected(s, all->units, false));
        EXPECT_EQ(ids(s.groups), expected(s, all->groups, false));
        EXPECT_EQ(ids(s.devices), expected(s, all->devices, false));
        EXPECT_EQ(ids(s.services), expected(s, all->services, false));
        EXPECT_EQ(s.types, 4u);
        // One status row per visible device. Because a set merges repeats, equal sizes also mean
        // the serials are distinct.
        EXPECT_EQ(s.statusSerials.size(), s.devices.size());
        // Not every visible device needs switch entries.
        EXPECT_LE(s.switchSerials.size(), s.devices.size());
    }
}

TEST_F(VisibilityTest, LevelThreeReadsTheAllocatedUnitsOfItsSubUsers) {
    Client c(server->port());
    const Share s = load(c, "east3");
    for (const Placed& a : s.accounts) {
        // Command 248 with an account id returns that account at position 1 and its units at
        // position 2. Each of east3's sub-users has exactly one unit, and it must be one of
        // east3's own.
        c.send(3, [&](wire::FrameBuilder& b) { b.integer(248).integer(0).integer(a.id); });
        const Frame f = c.waitForCommand(248);
        EXPECT_EQ(f.integer(1), a.id);
        ASSERT_EQ(f.at(2).via.array.size, 1u);
        EXPECT_TRUE(ids(s.units).count(f.at(2).via.array.ptr[0].as<int>()));
    }
    // A level-4 account of another level-3 account is not there for east3.
    const auto foreign =
        std::find_if(all->accounts.begin(), all->accounts.end(),
                     [&](const Placed& a) { return a.level == 4 && a.a3 != s.id; });
    // The demo set must hold a level-4 account under some other level-3 account.
    ASSERT_NE(foreign, all->accounts.end());
    c.send(3, [&](wire::FrameBuilder& b) { b.integer(248).integer(0).integer(foreign->id); });
    // Asking for it is refused with 30.
    EXPECT_EQ(c.waitForCommand(99).integer(1), 30);
}

TEST_F(VisibilityTest, LoginAnswersEveryLevelAndRefusesWrongPasswords) {
    Client c(server->port());
    const Frame level4 = c.login("east4", "demo2026");
    EXPECT_EQ(level4.integer(1), 0);
    EXPECT_EQ(level4.integer(3), 4);
    EXPECT_GT(level4.integer(6), 0);  // ancestor level 3

    const Frame refused = c.login("east4", "wrong");
    // A refused login reply has four elements: 1, reason 1 and a message.
    ASSERT_EQ(refused.size(), 4u);
    EXPECT_EQ(refused.integer(1), 1);
    EXPECT_EQ(refused.integer(2), 1);
    EXPECT_EQ(refused.text(3), gbk("用户名或密码错误"));
    // An unknown name is refused just like a wrong password.
    EXPECT_EQ(c.login("nobody", "demo2026").integer(1), 1);
    // A refused login leaves the connection logged out.
    c.send(2, [](wire::FrameBuilder& b) { b.integer(254).integer(0); });
    // 10 is the code for a request made while logged out.
    EXPECT_EQ(c.waitForCommand(99).integer(1), 10);

    const Frame chinese = c.login(gbk("浦东值班室"), "demo2026");
    // A login on the same connection still succeeds after the refusals, here with a GBK name.
    EXPECT_EQ(chinese.integer(1), 0);
}

TEST_F(VisibilityTest, LevelFourMayReadButNotChange) {
    Client c(server->port());
    const Share s = load(c, "east4");
    EXPECT_TRUE(s.devices.empty());
    c.send(5,
           [](wire::FrameBuilder& b) { b.integer(253).integer(1).integer(1).text("x").text(""); });
    // Level 4 can list data, but its add is refused with 21 rather than the 30 given for an
    // out-of-reach owner.
    EXPECT_EQ(c.waitForCommand(99).integer(1), 21);
}

}  // namespace
