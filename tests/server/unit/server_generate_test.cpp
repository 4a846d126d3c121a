// The generated data sets the benchmarks and migration tests run on: texts a console
// accepts, the same data for the same count, dates spread like a real customer base, and
// list items of the size the benchmarks assume.

#include "core/devices/device_form_rules.h"
#include "platform/gbk.h"
#include "protocol/frame_builder.h"
#include "server/dates.h"
#include "server/items.h"
#include "server/limits.h"
#include "server/seed.h"
#include "server/store.h"
#include "tests/server/server_harness.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace server;

namespace {

// One fixed day is passed to the generator and used for every comparison, so the data and the
// expiry classes do not depend on the clock.
const std::string kToday = "2026-03-15";

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void; on failure the store can come back null.
std::unique_ptr<Store> generated(int devices, const std::string& path = ":memory:") {
    std::string error;
    auto store = Store::open(path, error);
    EXPECT_TRUE(store) << error;
    if (store) {
        EXPECT_TRUE(seed::generate(*store, devices, kToday, error)) << error;
    }
    return store;
}

std::vector<Device> allDevices(Store& store) {
    // Reach::All with id 0 returns every device, whatever its owner.
    return store.devices(Filter{Reach::All, 0});
}

// GBK that a console shows as it is: every byte pair decodes and encodes back.
bool cleanGbk(const std::string& text) {
    // The text counts as clean when its UTF-8 form does not contain that byte sequence and
    // converting back yields exactly the original GBK bytes.
    const std::string utf8 = platform::gbkToUtf8(text);
    return utf8.find("\xEF\xBF\xBD") == std::string::npos && platform::utf8ToGbk(utf8) == text;
}

TEST(ServerGenerate, EveryTextIsOneTheDialogsAndTheServerAccept) {
    auto store = generated(3000);
    const std::vector<Device> devices = allDevices(*store);
    // The generator creates exactly the requested number of devices.
    ASSERT_EQ(devices.size(), 3000u);
    std::set<std::string> names, serials;
    for (const Device& d : devices) {
        SCOPED_TRACE(platform::gbkToUtf8(d.name));
        // The device dialog's edit boxes and its checks of OK, then the server's limits.
        EXPECT_GE(d.name.size(), devices::kNameMin);
        EXPECT_LE(d.name.size(), devices::kNameLimit);
        EXPECT_GE(d.serial.size(), devices::kSerialMin);
        EXPECT_LE(d.serial.size(), devices::kSerialMax);
        // Each serial character must lie in the ASCII range '0' to 'F' and also pass the server's
        // own serialCharsOk check.
        for (char c : d.serial) EXPECT_TRUE(c >= '0' && c <= 'F') << d.serial;
        EXPECT_TRUE(limits::serialCharsOk(d.serial));
        // SIM numbers are eleven digits starting with '1'.
        EXPECT_EQ(d.sim.size(), 11u);
        EXPECT_TRUE(devices::DigitsOnly(d.sim)) << d.sim;
        EXPECT_EQ(d.sim[0], '1');
        EXPECT_LE(d.innerName.size(), devices::kInnerNameLimit);
        EXPECT_LE(d.remark.size(), devices::kRemarkLimit);
        // The name, inner name and remark must each convert cleanly, contain no apostrophe and
        // have no leading or trailing space.
        for (const std::string* text : {&d.name, &d.innerName, &d.remark}) {
            EXPECT_TRUE(cleanGbk(*text)) << *text;
            EXPECT_EQ(text->find('\''), std::string::npos) << *text;
            // The dialog trims what it stores.
            EXPECT_TRUE(text->empty() || (text->front() != ' ' && text->back() != ' '));
        }
        // insert().second is false for a duplicate, so every device name and every serial is
        // unique across the set.
        EXPECT_TRUE(names.insert(d.name).second);
        EXPECT_TRUE(serials.insert(d.serial).second);
        EXPECT_TRUE(store->deviceTypeExists(d.type));
        const auto unit = store->unit(d.unit);
        const auto group = store->group(d.group);
        // Both the unit and the group must exist and belong to the device's owner.
        ASSERT_TRUE(unit && group);
        EXPECT_EQ(unit->owner, d.owner);
        EXPECT_EQ(group->owner, d.owner);
    }
    for (const Account& a : store->accounts(Filter{Reach::All, 0}, 0)) {
        EXPECT_LE(a.name.size(), limits::kUserName);
        EXPECT_LE(a.remark.size(), limits::kUserRemark) << platform::gbkToUtf8(a.remark);
        EXPECT_TRUE(cleanGbk(a.remark));
    }
    for (const Unit& u : store->units(Filter{Reach::All, 0})) {
        EXPECT_LE(u.name.size(), limits::kUnitName);
        EXPECT_LE(u.remark.size(), limits::kUnitRemark);
    }
    for (const Group& g : store->groups(Filter{Reach::All, 0})) {
        EXPECT_LE(g.name.size(), limits::kGroupName);
        EXPECT_LE(g.remark.size(), limits::kGroupRemark);
    }
    for (const ServiceDevice& s : store->serviceDevices(Filter{Reach::All, 0})) {
        EXPECT_LE(s.name.size(), limits::kServiceName);
        // No service device may reuse a serial that a terminal device already has.
        EXPECT_FALSE(store->deviceBySerial(s.serial)) << "one serial, one terminal";
    }
}

TEST(ServerGenerate, TheSameCountGivesTheSameData) {
    // Packing every device, account, unit and group into one buffer compares all the fields the
    // list items carry in a single byte comparison.
    const auto itemsOf = [](Store& store) {
        wire::FrameBuilder b(1 << 20);
        for (const Device& d : allDevices(store)) items::device(b, d);
        for (const Account& a : store.accounts(Filter{Reach::All, 0}, 0)) items::account(b, a);
        for (const Unit& u : store.units(Filter{Reach::All, 0})) items::unit(b, u);
        for (const Group& g : store.groups(Filter{Reach::All, 0})) items::group(b, g);
        return b.finish();
    };
    auto first = generated(1234);
    auto second = generated(1234);
    EXPECT_EQ(itemsOf(*first), itemsOf(*second));
    // A larger set is not a different world: the first owners' devices are the same.
    auto larger = generated(2000);
    const auto owner = first->accountByName("g3-00001");
    const auto sameOwner = larger->accountByName("g3-00001");
    ASSERT_TRUE(owner && sameOwner);
    const auto small = first->devicesOf(owner->id);
    const auto big = larger->devicesOf(sameOwner->id);
    ASSERT_EQ(small.size(), 200u);
    ASSERT_EQ(big.size(), 200u);
    for (std::size_t i = 0; i < small.size(); ++i) {
        EXPECT_EQ(small[i].name, big[i].name);
        EXPECT_EQ(small[i].expiry, big[i].expiry);
    }
}

TEST(ServerGenerate, DatesAreSpreadLikeACustomerBase) {
    auto store = generated(5000);
    // Dates are compared as strings with <, so their text order has to follow calendar order, as
    // it does for the year-month prefixes taken below.
    const std::string inAYear = dates::addMonths(kToday, 12, kToday);
    int expired = 0, withinAYear = 0, later = 0, renewed = 0;
    std::set<std::string> expiryMonths;
    std::map<int, int> types;
    int pointCall = 0;
    for (const Device& d : allDevices(*store)) {
        SCOPED_TRACE(d.serial);
        ASSERT_TRUE(dates::isDate(d.registered));
        ASSERT_TRUE(dates::isDate(d.expiry));
        // Registered in the past, for whole years of service up to the expiry.
        EXPECT_LT(d.registered, kToday);
        EXPECT_LT(d.registered, d.expiry);
        if (!d.renewal.empty()) {
            ++renewed;
            ASSERT_TRUE(dates::isDate(d.renewal));
            EXPECT_GE(d.renewal, d.registered);
            EXPECT_LT(d.renewal, kToday);
            EXPECT_LT(d.renewal, d.expiry);
        }
        // Every device falls into exactly one class: expired before today, expiring within a year,
        // or expiring later.
        if (d.expiry < kToday)
            ++expired;
        else if (d.expiry <= inAYear)
            ++withinAYear;
        else
            ++later;
        expiryMonths.insert(d.expiry.substr(0, 7));
        ++types[d.type];
        pointCall += d.pointCall;
    }
    // For 5000 devices the centres are 10%, 75% and 15%, that is 500, 3750 and 750, each with a
    // tolerance.
    EXPECT_NEAR(expired, 500, 100);
    EXPECT_NEAR(withinAYear, 3750, 200);
    EXPECT_NEAR(later, 750, 150);
    // More than half of the devices have been renewed, but not all of them.
    EXPECT_GT(renewed, 2500);
    EXPECT_LT(renewed, 5000);
    // Expiries fall in every month from half a year back to three years ahead.
    EXPECT_GE(expiryMonths.size(), 40u);
    // Exactly four device types appear, and type 1 outnumbers type 2.
    EXPECT_EQ(types.size(), 4u);
    EXPECT_GT(types[1], types[2]);
    // pointCall is summed across devices; the sum must be about a third of 5000, 1666 within 200.
    EXPECT_NEAR(pointCall, 5000 / 3, 200);
}

TEST(ServerGenerate, DevicesSpreadOverTheOwnersUnitsAndGroups) {
    auto store = generated(1000);
    for (const Account& owner : store->accounts(Filter{Reach::All, 0}, 0)) {
        // Only level-3 accounts are checked, since the tests here treat them as the device owners.
        if (owner.level != 3) continue;
        SCOPED_TRACE(owner.name);
        std::set<int> units, groups;
        std::set<std::pair<int, int>> pairs;
        for (const Device& d : store->devicesOf(owner.id)) {
            units.insert(d.unit);
            groups.insert(d.group);
            pairs.insert({d.unit, d.group});
        }
        // Each owner's devices use exactly five units and five groups. More than 15 of the 25
        // possible pairs must occur, so units and groups are combined freely.
        EXPECT_EQ(units.size(), 5u);
        EXPECT_EQ(groups.size(), 5u);
        EXPECT_GT(pairs.size(), 15u);  // not one group per unit
        std::set<std::string> unitNames;
        for (const Unit& u : store->unitsOf(owner.id)) unitNames.insert(u.name);
        // An owner's five units have five different names.
        EXPECT_EQ(unitNames.size(), 5u);
    }
}

TEST(ServerGenerate, ADeviceTakesAbout160BytesOfTheList) {
    auto store = generated(5000);
    const std::vector<Device> devices = allDevices(*store);
    wire::FrameBuilder b(1 << 20);
    // The frame is shaped like a list reply: a three-element array of two integers and the device
    // array. Its total size divided by 5000 gives the cost per device.
    b.array(3).integer(251).integer(0).array(static_cast<std::uint32_t>(devices.size()));
    for (const Device& d : devices) items::device(b, d);
    const double perDevice = static_cast<double>(b.finish().size()) / 5000.0;
    // Ids above 65,535 take two bytes more each, so a million-device list comes to about
    // 163 bytes a device.
    EXPECT_GT(perDevice, 145.0);
    EXPECT_LT(perDevice, 170.0);
}

TEST(ServerGenerate, AFileDatabaseKeepsItsSettingsAndIndexes) {
    server_test::TempDir dir;
    const std::string path = dir.file("generated.db");
    std::set<std::string> indexesBefore;
    {
        std::string error;
        auto empty = Store::open(path, error);
        ASSERT_TRUE(empty) << error;
        // Index names are taken from a freshly opened empty file first, so the set after
        // generation can be compared with what the schema creates.
        Query q = empty->db().query("SELECT name FROM sqlite_master WHERE type = 'index'");
        while (q.next()) indexesBefore.insert(q.text(0));
    }
    auto store = generated(400, path);
    ASSERT_TRUE(store);
    const auto pragma = [&](const char* sql) {
        Query q = store->db().query(sql);
        return q.next() ? q.text(0) : std::string();
    };
    // The file store must be in WAL journal mode with synchronous at NORMAL; a negative SQLite
    // cache_size is a size in KiB.
    EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(pragma("PRAGMA synchronous"), "1");  // NORMAL
    EXPECT_EQ(pragma("PRAGMA cache_size"), "-2000");
    std::set<std::string> indexesAfter;
    {
        Query q = store->db().query("SELECT name FROM sqlite_master WHERE type = 'index'");
        while (q.next()) indexesAfter.insert(q.text(0));
    }
    // Generation must leave exactly the same indexes, devices_owner among them.
    EXPECT_EQ(indexesAfter, indexesBefore);
    EXPECT_TRUE(indexesAfter.count("devices_owner"));
    EXPECT_EQ(allDevices(*store).size(), 400u);
    // The index is in use again, not only listed.
    Query plan = store->db().query("EXPLAIN QUERY PLAN SELECT id FROM devices WHERE owner = 5");
    // Column 3 of an EXPLAIN QUERY PLAN row is its detail text, which names the index the plan
    // uses.
    ASSERT_TRUE(plan.next());
    EXPECT_NE(plan.text(3).find("devices_owner"), std::string::npos) << plan.text(3);
}

}  // namespace
