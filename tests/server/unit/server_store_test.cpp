// The SQLite store in memory, and the pieces around it that need no socket: dates and
// the frame cutter.

#include "platform/gbk.h"
#include "protocol/frame_builder.h"
#include "server/dates.h"
#include "server/frame_cutter.h"
#include "server/log.h"
#include "server/seed.h"
#include "server/store.h"

#include <gtest/gtest.h>

using namespace server;

namespace {

// Each test gets SQLite's in-memory database, so it starts empty and leaves nothing behind;
// EXPECT_TRUE reports a failed open with the store's error text, and the test then goes on with
// the null pointer.
std::unique_ptr<Store> memoryStore() {
    std::string error;
    auto store = Store::open(":memory:", error);
    EXPECT_TRUE(store) << error;
    return store;
}

// The password carries an embedded NUL and both quote characters, and the remark carries bytes
// that are not UTF-8; all of them must come back unchanged.
TEST(ServerStore, KeepsGbkTextsByteForByte) {
    auto store = memoryStore();
    Account a;
    a.name = platform::utf8ToGbk("调度员");
    a.password = std::string("p\0w'\"", 5);
    a.level = 3;
    a.remark = "\x81\x40\xFE\xFE";
    ASSERT_TRUE(store->insertAccount(a));
    const auto back = store->accountByName(a.name);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->password, a.password);
    EXPECT_EQ(back->remark, a.remark);
    // A prefix of the stored name must not match, so name lookup is expected to be exact.
    EXPECT_FALSE(store->accountByName(platform::utf8ToGbk("调度")));
}

// With the demo seed, the expected shares are 100 devices owned by east3, 260 under east1 through
// Ancestor1, all 320 for All, and none for Nothing.
TEST(ServerStore, FiltersSelectTheirShare) {
    auto store = memoryStore();
    const std::string today = "2026-03-15";
    std::string error;
    ASSERT_TRUE(seed::demo(*store, today, error)) << error;
    const auto east3 = store->accountByName("east3");
    const auto east1 = store->accountByName("east1");
    ASSERT_TRUE(east3 && east1);
    EXPECT_EQ(store->devices(Filter{Reach::Owner, east3->id}).size(), 100u);
    EXPECT_EQ(store->devices(Filter{Reach::Ancestor1, east1->id}).size(), 260u);
    EXPECT_EQ(store->devices(Filter{Reach::All, 0}).size(), 320u);
    EXPECT_TRUE(store->devices(Filter{Reach::Nothing, 0}).empty());
    EXPECT_EQ(store->accounts(Filter{Reach::Ancestor3, east3->id}, east3->id).size(), 3u);
    // Switching groups and friends of the filtered devices only.
    for (const auto& [serial, groups] : store->allSwitchGroups(Filter{Reach::Owner, east3->id})) {
        const auto d = store->deviceBySerial(serial);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->owner, east3->id);
    }
    // Expiry dates are spread: some expired, some due this month.
    int expired = 0, thisMonth = 0;
    // Expiry dates are compared as strings, which works because YYYY-MM-DD text sorts in date
    // order; "2026-03-31" is the last day of today's month.
    for (const Device& d : store->devices(Filter{Reach::All, 0})) {
        expired += d.expiry < today;
        thisMonth += d.expiry == "2026-03-31";
    }
    EXPECT_GT(expired, 0);
    EXPECT_GT(thisMonth, 0);
}

TEST(ServerStore, DeletesTakeTheirReferencesAlong) {
    auto store = memoryStore();
    std::string error;
    ASSERT_TRUE(seed::demo(*store, "2026-03-15", error)) << error;
    // A device listed as a friend disappears from the lists of others.
    const auto lists = store->allFriends(Filter{Reach::All, 0});
    ASSERT_FALSE(lists.empty());
    // Picks the first serial of the first friend list, which must name a device that at least one
    // other device lists.
    const auto friendDevice = store->deviceBySerial(lists.front().second.front());
    ASSERT_TRUE(friendDevice);
    const auto holders = store->devicesBefriending(friendDevice->id);
    ASSERT_FALSE(holders.empty());
    ASSERT_TRUE(store->deleteDevice(friendDevice->id));
    // After the delete, no device lists it, and the first former holder's friend serials no longer
    // contain it.
    EXPECT_TRUE(store->devicesBefriending(friendDevice->id).empty());
    for (const std::string& s : store->friendSerials(holders.front()))
        EXPECT_NE(s, friendDevice->serial);
}

// The failing insert comes after a successful group change in the same Transaction; the checks
// expect neither change to remain once the scope is left.
TEST(ServerStore, AFailedStatementRollsTheWholeChangeBack) {
    auto store = memoryStore();
    Device d;
    d.name = "one";
    d.serial = "111111";
    ASSERT_TRUE(store->insertDevice(d));
    Device twin = d;
    twin.name = "two";
    // Logging is off only while the expected failure happens and is back on before the checks.
    setLogEnabled(false);
    {
        Transaction t(store->db());
        ASSERT_TRUE(store->setSwitchGroups(d.id, {5, 6}));
        EXPECT_FALSE(store->insertDevice(twin));  // the serial is unique
    }
    setLogEnabled(true);
    EXPECT_TRUE(store->switchGroups(d.id).empty());
    EXPECT_FALSE(store->deviceIdByName("two"));
}

TEST(ServerStore, MovingAnAccountMovesEverythingBelowIt) {
    auto store = memoryStore();
    std::string error;
    ASSERT_TRUE(seed::demo(*store, "2026-03-15", error)) << error;
    const auto east3 = store->accountByName("east3");
    const auto east2b = store->accountByName("east2b");
    // Moving east3 under east2b brings its 100 devices along, and the test expects 160 devices
    // under east2b afterwards.
    ASSERT_TRUE(store->moveAccount(east3->id, east2b->id));
    const Filter under2b{Reach::Ancestor2, east2b->id};
    EXPECT_EQ(store->devices(under2b).size(), 160u);
    // east3 and its three level-4 accounts join lake3 and lake4.
    EXPECT_EQ(store->accounts(under2b, 0).size(), 6u);
}

// A month end maps to the target month's end (2026-01-31 + 1 gives 2026-02-28, but 2028-01-31 + 1
// gives 2028-02-29); text that is not a date is replaced by the third argument, so "garbage" + 2
// gives 2026-07-31.
TEST(ServerDates, AddMonthsKeepsMonthEnds) {
    struct Case {
        const char* from;
        int months;
        const char* to;
    };
    const Case cases[] = {
        {"2026-01-31", 1, "2026-02-28"},  {"2028-01-31", 1, "2028-02-29"},
        {"2026-02-28", 1, "2026-03-31"},  {"2026-01-15", 1, "2026-02-15"},
        {"2026-03-30", -1, "2026-02-28"}, {"2026-01-31", -2, "2025-11-30"},
        {"2026-12-31", 12, "2027-12-31"}, {"garbage", 2, "2026-07-31"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(dates::addMonths(k.from, k.months, "2026-05-31"), k.to) << k.from;
    EXPECT_TRUE(dates::isDate("2024-02-29"));
    EXPECT_FALSE(dates::isDate("2026-02-29"));
    EXPECT_FALSE(dates::isDate("2026-1-01"));
    EXPECT_EQ(dates::addDays("2026-03-01", -1), "2026-02-28");
}

TEST(ServerFrameCutter, HandlesCompleteFramesAndRefusesBrokenOnes) {
    const std::string a = wire::FrameBuilder().array(1).integer(0).finish();
    const std::string b = wire::FrameBuilder().array(2).integer(254).integer(0).finish();
    std::vector<int> seen;
    const FrameCallback record = [&](int command, const msgpack::object&) {
        seen.push_back(command);
    };

    // Two whole frames plus the first 4 bytes of a third: both callbacks run, the result is
    // Waiting, and only the 4 partial bytes remain in input.
    std::string input = a + b + b.substr(0, 4);
    EXPECT_EQ(cutFrames(input, record), CutOutcome::Waiting);
    EXPECT_EQ(seen, (std::vector<int>{0, 254}));
    EXPECT_EQ(input, b.substr(0, 4));
    input += b.substr(4);
    EXPECT_EQ(cutFrames(input, record), CutOutcome::Waiting);
    EXPECT_TRUE(input.empty());

    // Each frame is FA FB, a 4-byte little-endian length, a msgpack array whose first item is the
    // command, then 0D; each case breaks exactly one of these rules, and the oversized length is
    // refused from the header alone.
    const std::string broken[] = {
        std::string("\xFA\xFC\x01\x00\x00\x00\x90\x0D", 8),               // magic
        std::string("\xFA\xFB\x01\x00\x00\x00\x90\x0A", 8),               // trailer
        std::string("\xFA\xFB\x00\x00\x00\x00\x0D", 7),                   // empty payload
        std::string("\xFA\xFB\x01\x00\x00\x00\x05\x0D", 8),               // not an array
        std::string("\xFA\xFB\x01\x00\x00\x00\x90\x0D", 8),               // no command
        std::string("\xFA\xFB\x04\x00\x00\x00\x91\xCD\x01\x00\x0D", 11),  // command 256
        std::string("\xFA\xFB\x02\x00\x00\x00\x91\xA1\x0D", 9),           // cut text
        std::string("\xFA\xFB\xFF\xFF\xFF\x00", 6),                       // longer than any frame
        std::string("\xFA\xFB\x03\x00\x00\x00\x91\x00\x00\x0D", 10),      // bytes behind the value
    };
    for (const std::string& bad : broken) {
        // A good frame goes in front, so the check also proves it is delivered before the broken
        // one is refused.
        std::string in = a + bad;
        seen.clear();
        EXPECT_EQ(cutFrames(in, record), CutOutcome::Malformed);
        EXPECT_EQ(seen, std::vector<int>{0});
    }
}

}  // namespace
