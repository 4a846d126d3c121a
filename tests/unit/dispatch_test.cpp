// Replies and notifications: their effect on the caches and the change messages they make.
// Frames are written by msgpack-c from readable text, not by the console's encoder.

#include <gtest/gtest.h>

#include "core/link/socket_client.h"
#include "core/model/language.h"
#include "platform/gbk.h"
#include "tests/support/msgpack_text.h"
#include "tests/support/recording_sink.h"

namespace {

using testing_support::Frame;
using testing_support::Recorded;
using testing_support::RecordingSink;

// Four accounts, 10, 20, 40 and 41, each with ten elements. Together with the own record from the
// login reply, the cache holds five.
const std::string kUsers = R"([254, 0, [
    ["east1", "p1", 10, 1, 0, 0, 0, "", "2026-01-01", ""],
    ["east2", "p2", 20, 2, 10, 0, 0, "", "", ""],
    ["east4", "p4", 40, 4, 10, 20, 30, "", "", ""],
    ["east5", "p5", 41, 4, 10, 20, 30, "", "", ""]]])";
const std::string kUnits =
    R"([253, 0, [[100, "销售部", 30, 10, 20, "r"], [101, "Ops", 30, 10, 20, ""]]])";
// Group 200 carries a seventh element, 1, and is read as recording. Group 201 has six elements and
// is not recording.
const std::string kGroups =
    R"([252, 0, [[200, "G1", 30, 10, 20, "", 1], [201, "G2", 30, 10, 20, ""]]])";
// Types arrive as 2, then 1. Lookup by type id must not depend on that order.
const std::string kTypes = R"([250, [[2, "T2", "b"], [1, "T1", "a"]]])";
// Device 300 has 16 elements, the last being point call 1. Device 301 has 15 and type 3, one past
// the two types loaded.
const std::string kDevices = R"([251, 0, [
    [300, "Dev A", "SN300", 1, "sim", "in", "rm", 30, 10, 20, 100, 200, "2026-01-01", "2027-01-01", "2025-01-01", 1],
    [301, "Dev B", "SN301", 3, "", "", "", 30, 10, 20, 101, 201, "", "", ""]]])";
// The last element, 7, becomes the service device's extra.
const std::string kSvrDevices =
    R"([249, 0, [[400, "Center", "SV400", 1, "sim", "rm", 30, 10, 20, 7]]])";

class Dispatch : public ::testing::Test {
protected:
    // Frames are appended to one receiver that lives as long as the fixture, so a frame split
    // across feeds would wait there. The outcome is Waiting when all was handled and Discarded
    // when a handler failed and the rest was dropped.
    wire::FrameReceiver::Outcome feed(const std::string& text) {
        const std::string f = Frame(text);
        buffer.append(f.data(), f.size());
        return client.ConsumeForTesting(buffer);
    }

    // Logs in as the level-3 user east3 (id 30) and loads every list.
    void load() {
        client.SetCredentials("east3", "demo2026");
        // Login reply for account 30 at level 3. The password stored in the own record comes from
        // SetCredentials, not from this frame.
        feed(R"([1, 0, 30, 3, 10, 20, 0, "short", "2026-02-03", "my remark"])");
        for (const std::string* list :
             {&kUsers, &kUnits, &kGroups, &kTypes, &kDevices, &kSvrDevices})
            ASSERT_EQ(feed(*list), wire::FrameReceiver::Outcome::Waiting);
        // Loading posts its own events; clearing them means each test sees only what its frames
        // cause.
        sink.clear();
    }

    std::vector<Recorded> changes(LinkMessage m) const { return sink.events(m); }
    // Mutable pointer into the cache, null when no device has this id.
    DeviceRecord* device(int id) { return client.Data().devices.Find(id); }

    RecordingSink sink;
    CSocketClient client{&sink};
    wire::FrameReceiver buffer;
};

// The unit's owner name is taken from cached account 30. The device's unit name is copied as GBK
// from unit 100 at load time.
TEST_F(Dispatch, FullListsFillEveryCache) {
    load();
    const ClientData& d = client.Data();
    EXPECT_EQ(d.users.Size(), 5u);  // the own record plus four
    const AccountRecord* own = d.users.Find(30);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->name, "east3");
    EXPECT_EQ(own->password, "demo2026");
    EXPECT_EQ(own->remark, "my remark");
    EXPECT_EQ(d.units.Find(100)->ownerName, "east3");
    EXPECT_TRUE(d.groups.Find(200)->recording);
    EXPECT_FALSE(d.groups.Find(201)->recording);
    ASSERT_EQ(d.deviceTypes.Size(), 2u);
    EXPECT_EQ(d.deviceTypes.ForTypeId(1)->name, "T1");
    EXPECT_EQ(d.deviceTypes.ForTypeId(3), nullptr);  // device 301's type is out of range
    const DeviceRecord* a = d.devices.FindBySerial("SN300");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(d.devices.FindByName("Dev A"), a);
    EXPECT_EQ(a->pointCall, 1);
    EXPECT_EQ(a->unitName(), platform::utf8ToGbk("销售部"));
    EXPECT_EQ(a->groupName(), "G1");
    EXPECT_EQ(a->ownerName(), "east3");
    EXPECT_EQ(d.devices.Find(301)->pointCall, 0);  // 15 elements: no point call
    EXPECT_EQ(d.svrDevices.FindBySerial("SV400")->extra, 7);
}

// After loading, full lists are ignored: a new account 99 in a late list is not added, and no
// event is posted.
TEST_F(Dispatch, SecondFullListsChangeNothing) {
    load();
    for (const std::string* list : {&kUsers, &kUnits, &kGroups, &kDevices, &kSvrDevices})
        feed(*list);
    feed(R"([254, 0, [["late", "x", 99, 4, 10, 20, 30, "", "", ""]]])");
    EXPECT_EQ(client.Data().users.Find(99), nullptr);
    EXPECT_TRUE(sink.events().empty());
}

// A modify frame reads [id, password, remark, name]. The added account's short text is cut to
// kShortTextLimit. A modify or delete for an id not cached posts nothing, so three events remain.
TEST_F(Dispatch, UserChanges) {
    load();
    feed(
        R"([254, 1, ["new", "pw", 50, 4, 10, 20, 30, "this short text is far longer than forty-four bytes", "", ""]])");
    feed(R"([254, 2, [40, "newpw", "newremark", "renamed"]])");
    feed(R"([254, 2, [999, "a", "b", "c"]])");  // not cached: nothing
    feed(R"([254, 5, 41])");
    feed(R"([254, 5, 999])");
    auto events = changes(LinkMessage::WM_USERS_CHANGED);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].event().As<UserChange>(), UserChange::Added);
    EXPECT_EQ(events[0].event().id, 50);
    EXPECT_EQ(client.Data().users.Find(50)->shortText.size(), AccountRecord::kShortTextLimit);
    EXPECT_EQ(events[1].event().As<UserChange>(), UserChange::Modified);
    EXPECT_EQ(events[1].event().id, 40);
    EXPECT_EQ(client.Data().users.Find(40)->name, "renamed");
    EXPECT_EQ(client.Data().users.Find(40)->password, "newpw");
    EXPECT_EQ(events[2].event().As<UserChange>(), UserChange::Deleted);
    EXPECT_EQ(events[2].event().id, 41);
    EXPECT_EQ(client.Data().users.Find(41), nullptr);
}

// An add for an id already cached overwrites the record in place: the pointer stays valid and
// shows the new name.
TEST_F(Dispatch, AddForACachedUserKeepsTheRecordsAddress) {
    load();
    AccountRecord* before = client.Data().users.Find(40);
    feed(R"([254, 1, ["east4b", "pw", 40, 4, 10, 20, 30, "", "", ""]])");
    EXPECT_EQ(client.Data().users.Find(40), before);
    EXPECT_EQ(before->name, "east4b");
}

// Account 21, level 2, is added first, because a superior that is not cached is ignored. Account
// 30, account 40 beneath it, and 30's units, groups, devices and service devices all get ancestor2
// = 21. Account 10 above is untouched.
TEST_F(Dispatch, SetSuperiorMovesEverythingBelow) {
    load();
    feed(R"([254, 1, ["east2b", "p", 21, 2, 10, 0, 0, "", "", ""]])");
    sink.clear();
    feed(R"([254, 6, [30, 21]])");
    feed(R"([254, 6, [30, 777]])");  // new superior not cached: nothing
    const ClientData& d = client.Data();
    EXPECT_EQ(d.users.Find(30)->ancestor2, 21);
    EXPECT_EQ(d.users.Find(40)->ancestor2, 21);
    EXPECT_EQ(d.users.Find(10)->ancestor2, 0);
    EXPECT_EQ(d.units.Find(100)->ancestor2, 21);
    EXPECT_EQ(d.groups.Find(201)->ancestor2, 21);
    EXPECT_EQ(d.devices.Find(300)->ancestor2, 21);
    EXPECT_EQ(d.svrDevices.Find(400)->ancestor2, 21);
    auto events = changes(LinkMessage::WM_USERS_CHANGED);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event().As<UserChange>(), UserChange::SuperiorSet);
    EXPECT_EQ(events[0].event().id, 30);
}

TEST_F(Dispatch, UnitAndGroupChanges) {
    load();
    feed(R"([253, 1, [102, "New unit", 30, 10, 20, ""]])");
    feed(R"([253, 2, [100, "Renamed", "r2"]])");
    feed(R"([253, 3, 101])");
    feed(R"([253, 3, 999])");
    // The added group carries recording 1, yet is cached as not recording. Only the following
    // [201, 1] frame sets recording.
    feed(R"([252, 1, [202, "G3", 30, 10, 20, "", 1]])");  // an add never sets recording
    feed(R"([252, 4, [201, 1]])");
    feed(R"([252, 3, 200])");
    auto units = changes(LinkMessage::WM_UNITS_CHANGED);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(client.Data().units.Find(102)->ownerName, "east3");
    EXPECT_EQ(units[1].event().As<UnitChange>(), UnitChange::Modified);
    EXPECT_EQ(units[2].event().As<UnitChange>(), UnitChange::Deleted);
    EXPECT_EQ(units[2].event().id, 101);
    // Every delete takes the record out in the handler, units and groups too.
    EXPECT_EQ(client.Data().units.Find(101), nullptr);
    auto groups = changes(LinkMessage::WM_GROUPS_CHANGED);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_FALSE(client.Data().groups.Find(202)->recording);
    EXPECT_EQ(groups[1].event().As<GroupChange>(), GroupChange::Modified);
    EXPECT_TRUE(client.Data().groups.Find(201)->recording);
    EXPECT_EQ(groups[2].event().As<GroupChange>(), GroupChange::Deleted);
    EXPECT_EQ(client.Data().groups.Find(200), nullptr);
    // A second delete of the same unit finds nothing and posts nothing.
    sink.clear();
    feed(R"([253, 3, 101])");
    feed(R"([252, 3, 200])");
    EXPECT_TRUE(sink.events().empty());
    // Device names copied earlier stay until the device itself is modified.
    EXPECT_EQ(device(300)->unitName(), platform::utf8ToGbk("销售部"));
    // A device modify ends with unit and group ids, and the names are re-read from the caches at
    // that moment: unit 100 is now "Renamed", and group 201 is "G2".
    feed(R"([251, 2, [300, "Dev A", "SN300", 1, "sim", "in", "rm", 100, 201]])");
    EXPECT_EQ(device(300)->unitName(), "Renamed");
    EXPECT_EQ(device(300)->groupName(), "G2");
}

// Only five events: the add for cached id 300 with another serial, the point-call frame with
// parameter 3, the delete of 999, and the point call of an unknown serial post nothing.
TEST_F(Dispatch, DeviceChanges) {
    load();
    feed(
        R"([251, 1, [302, "Dev C", "SN302", 1, "", "", "", 30, 10, 20, 100, 200, "", "", "", 1]])");
    EXPECT_EQ(client.Data().devices.Find(302)->pointCall, 0);  // an add never carries point call
    feed(R"([251, 1, [300, "Dup", "DUP", 1, "", "", "", 30, 10, 20, 100, 200, "", "", ""]])");
    feed(R"([251, 2, [301, "Dev B2", "SN301X", 2, "s", "i", "r", 100, 200]])");
    // A renewal frame gives the new service expiry, then the renewal date.
    feed(R"([251, 3, 300, "2028-01-01", "2026-12-12"])");
    feed(R"([251, 4, 302])");
    feed(R"([251, 4, 999])");
    feed(R"([19, "SN300", 3, 1])");  // not the point-call parameter: nothing
    // Parameter 5 with value 0 clears device 300's point call and posts the PointCall event.
    feed(R"([19, "SN300", 5, 0])");
    feed(R"([19, "NOPE", 5, 1])");
    const DeviceCache& d = client.Data().devices;
    auto events = changes(LinkMessage::WM_DEVICES_CHANGED);
    std::vector<int> kinds;
    for (const Recorded& r : events) kinds.push_back(r.event().param);
    using K = DeviceChange;
    EXPECT_EQ(kinds, (std::vector<int>{int(K::Added), int(K::Modified), int(K::Renewed),
                                       int(K::Deleted), int(K::PointCall)}));
    EXPECT_EQ(events[4].event().id, 300);
    EXPECT_EQ(events[3].event().id, 302);
    EXPECT_EQ(d.Find(300)->name(), "Dev A");  // the cached device stayed
    EXPECT_EQ(d.FindBySerial("DUP"), nullptr);
    // The modify re-indexes lookups: the old serial and name of 301 find nothing, and the new ones
    // find 301.
    EXPECT_EQ(d.FindBySerial("SN301"), nullptr);
    EXPECT_EQ(d.FindBySerial("SN301X"), d.Find(301));
    EXPECT_EQ(d.FindByName("Dev B2"), d.Find(301));
    EXPECT_EQ(d.FindByName("Dev B"), nullptr);
    EXPECT_EQ(d.Find(300)->serviceExpiry(), "2028-01-01");
    EXPECT_EQ(d.Find(300)->renewalDate(), "2026-12-12");
    EXPECT_EQ(d.Find(300)->pointCall, 0);
    EXPECT_EQ(d.FindBySerial("SN302"), nullptr);
}

TEST_F(Dispatch, ServiceDeviceChanges) {
    load();
    // Add, modify and delete of service devices; the modify re-indexes by serial just as device
    // modifies do.
    feed(R"([249, 1, [401, "Bcast", "SV401", 2, "", "", 30, 10, 20, 0]])");
    feed(R"([249, 2, [400, "Center2", "SV400X", 2, "s", "r"]])");
    feed(R"([249, 3, 401])");
    const ServiceDeviceCache& s = client.Data().svrDevices;
    EXPECT_EQ(s.FindBySerial("SV400X")->name, "Center2");
    EXPECT_EQ(s.FindBySerial("SV400"), nullptr);
    EXPECT_EQ(s.Find(401), nullptr);
    auto events = changes(LinkMessage::WM_SVRDEVICES_CHANGED);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].event().As<SvrDeviceChange>(), SvrDeviceChange::Deleted);
    EXPECT_EQ(events[2].event().id, 401);
}

TEST_F(Dispatch, SwitchingGroupsFriendsAndAllocatedUnits) {
    load();
    // Group 999 and device "NOPE" are not cached and are dropped. A later full list adds to what
    // device 300 already has.
    feed(R"([246, 0, [["SN300", [200, 999]], ["NOPE", [200]]]])");
    feed(R"([246, 0, [["SN300", [201]]]])");  // a full list adds
    EXPECT_EQ(device(300)->switchGroups, (std::vector<int>{200, 201}));
    feed(R"([246, 1, "SN300", [201]])");  // a single device's list replaces
    EXPECT_EQ(device(300)->switchGroups, std::vector<int>{201});
    // "GONE" is not a cached serial, so only SN301 stays a friend. The friends list completes
    // loading.
    feed(R"([244, 0, [["SN300", ["SN301", "GONE"]]]])");
    EXPECT_EQ(device(300)->friends, std::vector<std::string>{"SN301"});
    EXPECT_TRUE(client.LoadingComplete());
    feed(R"([244, 1, "SN300", []])");
    EXPECT_TRUE(device(300)->friends.empty());
    // Switching groups and friends post no change events.
    EXPECT_TRUE(sink.events().empty());
    // Allocated units change no row, but a command waiting for them hears of it.
    feed(R"([248, 40, [100, 555, 101]])");
    EXPECT_EQ(client.Data().users.Find(40)->units, (std::vector<int>{100, 101}));
    const auto users = changes(LinkMessage::WM_USERS_CHANGED);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].event().As<UserChange>(), UserChange::UnitsAllocated);
    EXPECT_EQ(users[0].event().id, 40);
}

TEST_F(Dispatch, DeviceStatusReadsNoMoreItemsThanItHas) {
    load();
    // A status frame whose second element is 1 is not taken as the status reply.
    feed(R"([8, 1, 1, [["SN300", "a", "b", "c", "d", "", "", 1, 2, 0, 0, 0, 3]]])");
    EXPECT_FALSE(client.DeviceStatusReceived());
    // The declared count, 5, exceeds the one item. Reading stops at the list's end and still
    // reports Waiting rather than Discarded.
    EXPECT_EQ(feed(R"([8, 0, 5, [["SN300", "a", "b", "c", "d", "", "", 1, 2, 9, 9, 9, 3]]])"),
              wire::FrameReceiver::Outcome::Waiting);
    EXPECT_TRUE(client.DeviceStatusReceived());
    const DeviceStatus* s = device(300)->status.get();
    ASSERT_NE(s, nullptr);
    // Texts at positions 4 and 5 are empty in the frame and come back as the fixed replacement
    // strings. Values are the 8th and 9th elements and the last one; the three 9s between are not
    // among them.
    EXPECT_EQ(s->texts[0], "a");
    EXPECT_EQ(s->texts[4], "Tesmo");
    EXPECT_EQ(s->texts[5], "Halvik");
    EXPECT_EQ(s->values, (std::array<int, 3>{1, 2, 3}));
}

TEST_F(Dispatch, ErrorAndLogLines) {
    // The language in effect when each error frame is handled decides the prefix of its line. The
    // error code becomes the kind text.
    SetChineseUi(false);
    feed(R"([99, 5, "x"])");
    SetChineseUi(true);
    feed(R"([99, 12, "名称重复"])");
    SetChineseUi(false);
    std::string longText(126, 'a');
    // The log line is cut inside 中, so the whole character is dropped and the 126 ASCII bytes
    // remain.
    longText += "中文";  // 126 + 2 + 2 bytes: the cut must not split the first character
    feed("[98, \"" + longText + "\"]");
    auto lines = sink.events(LinkMessage::WM_LOG_LINE);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].sent);
    EXPECT_EQ(lines[0].event().text, "Error code:5 x");
    EXPECT_EQ(lines[0].event().kindText, "5");
    EXPECT_EQ(lines[1].event().text, platform::utf8ToGbk("错误代码:12 名称重复"));
    EXPECT_EQ(lines[2].event().text, std::string(126, 'a'));
    EXPECT_EQ(lines[2].event().kindText, platform::utf8ToGbk("日志"));
}

// Each case uses a new client, so login state from one case cannot carry into the next. A refused
// login is posted with sent = true, an admitted one with sent = false.
TEST_F(Dispatch, LoginReplies) {
    const struct {
        const char* reply;
        LoginOutcome outcome;
        int param;
        const char* text;
        bool loggedIn;
    } cases[] = {
        {R"([1, 0, 40, 4, 10, 20, 30, "", "", ""])", LoginOutcome::Refused, 99, "用户没有管理权限",
         false},
        {R"([1, 1, 0, "密码错误"])", LoginOutcome::Refused, 0, "密码错误", false},
        {R"([1, 0, 1, 9, 0, 0, 0, "", "", ""])", LoginOutcome::Admitted, 1, "", true},
    };
    for (const auto& c : cases) {
        RecordingSink s;
        CSocketClient fresh(&s);
        fresh.SetCredentials("u", "p");
        wire::FrameReceiver b;
        const std::string f = Frame(c.reply);
        b.append(f.data(), f.size());
        fresh.ConsumeForTesting(b);
        auto results = s.events(LinkMessage::WM_LOGIN_RESULT);
        ASSERT_EQ(results.size(), 1u) << c.reply;
        EXPECT_EQ(results[0].event().outcome, c.outcome) << c.reply;
        EXPECT_EQ(results[0].event().param, c.param) << c.reply;
        EXPECT_EQ(results[0].event().text, platform::utf8ToGbk(c.text)) << c.reply;
        EXPECT_EQ(results[0].sent, c.outcome != LoginOutcome::Admitted) << c.reply;
        EXPECT_EQ(fresh.IsLoggedIn(), c.loggedIn) << c.reply;
    }
}

TEST_F(Dispatch, RedirectToSeveralServersNamesTheirPositions) {
    // Positions count from 0 in this list. "B again" repeats B's address, so one redirect entry
    // can match two positions.
    client.SetKnownServers(ServerList({{"A", "127.0.0.1", 51040},
                                       {"B", "127.0.0.2", 51040},
                                       {"C", "127.0.0.3", 51040},
                                       {"B again", "127.0.0.2", 51040}}));
    feed(R"([1, 2, [["127.0.0.3", 51040], ["127.0.0.2", 51040], ["127.0.0.9", 1]]])");
    feed(R"([1, 2, [["127.0.0.9", 51040], ["127.0.0.1", 1]]])");
    auto results = sink.events(LinkMessage::WM_LOGIN_RESULT);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].event().outcome, LoginOutcome::ChooseServer);
    EXPECT_EQ(results[0].event().serverPositions, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(results[1].event().serverPositions.empty());
}

// The second frame sends the unit name as the integer 5. The first unit is kept; the failing frame
// and the one behind it are dropped, and the receiver is emptied.
TEST_F(Dispatch, TypeErrorStopsTheHandlerAndDropsTheRest) {
    load();
    std::string bytes = Frame(R"([253, 1, [103, "ok", 30, 10, 20, ""]])") +
                        Frame(R"([253, 1, [104, 5, 30, 10, 20, ""]])") +
                        Frame(R"([253, 1, [105, "never", 30, 10, 20, ""]])");
    buffer.append(bytes.data(), bytes.size());
    EXPECT_EQ(client.ConsumeForTesting(buffer), wire::FrameReceiver::Outcome::Discarded);
    EXPECT_NE(client.Data().units.Find(103), nullptr);
    EXPECT_EQ(client.Data().units.Find(104), nullptr);
    EXPECT_EQ(client.Data().units.Find(105), nullptr);
    EXPECT_EQ(buffer.fill(), 0u);
}

}  // namespace

namespace {

// Device 300 is deleted before the switch, so a device page would already have lost a row. New
// credentials must then empty every cache and post one full-list change per page.
TEST_F(Dispatch, ANewLoginStartsFromEmptyCachesAndEmptyPages) {
    load();
    feed(R"([251, 4, 300])");
    sink.clear();
    // After a refusal the user logs in as another account.
    client.SetCredentials("east1", "demo2026");
    const ClientData& d = client.Data();
    EXPECT_TRUE(d.users.Empty() && d.units.Empty() && d.groups.Empty() && d.devices.Empty() &&
                d.svrDevices.Empty() && d.deviceTypes.Empty());
    EXPECT_FALSE(client.IsLoggedIn());
    EXPECT_FALSE(client.LoadingComplete());
    for (LinkMessage m : {LinkMessage::WM_USERS_CHANGED, LinkMessage::WM_UNITS_CHANGED,
                          LinkMessage::WM_GROUPS_CHANGED, LinkMessage::WM_DEVICES_CHANGED,
                          LinkMessage::WM_SVRDEVICES_CHANGED}) {
        const auto events = changes(m);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].event().param, 0);  // a full list: the pages empty themselves
    }
    // The new account's lists fill the caches again.
    feed(R"([1, 0, 10, 1, 0, 0, 0, "", "", ""])");
    feed(kUsers);
    EXPECT_EQ(client.Data().users.Size(), 4u);
}

// Only a modify of the own account, 30, changes the password used for the next login. It also
// updates the cached record.
TEST_F(Dispatch, AConfirmedOwnPasswordChangeIsUsedForTheNextLogin) {
    load();
    feed(R"([254, 2, [40, "other1", "", "east4"]])");  // someone else's: the own one stays
    EXPECT_EQ(client.OwnAccount().password, "demo2026");
    feed(R"([254, 2, [30, "changed1", "my remark", "east3"]])");
    EXPECT_EQ(client.OwnAccount().password, "changed1");
    EXPECT_EQ(client.Data().users.Find(30)->password, "changed1");
}

}  // namespace

namespace {

// Unit 105 goes behind each tested frame in the same receive. Whether 105 is cached afterwards
// shows whether later frames were handled.
const char* const kUnitAdd = R"([253, 1, [105, "after", 30, 10, 20, ""]])";

// A frame the console ignores in part may be malformed in that part: the frames behind
// it in the same receive are still handled.
TEST_F(Dispatch, MalformedPartsOfIgnoredMessagesCostNothingBehindThem) {
    const char* const ignored[] = {
        R"([19, "SN300", 3, "not a number"])",  // parameter other than point call
        R"([19, 7, 3, 1])",
        R"([19, "NOPE", 5, "x"])",                   // no such device
        R"([8, 0, 1, [["NOPE", 1]]])",               // status of a device not cached
        R"([8, 0, 1, [["NOPE"], ["SN300", "a"]]])",  // the count ends the list before
        R"([246, 0, [["NOPE", "x"]]])",
        R"([246, 1, "NOPE", 5])",
        R"([244, 0, [["NOPE", 5]]])",
        R"([244, 1, "NOPE", [1]])",
        R"([248, 999, "x"])",  // allocated units of an account not cached
    };
    load();
    for (const char* frame : ignored) {
        // Removed before each round, so that 105 can only appear through that round's own frame.
        client.Data().units.Erase(105);
        std::string bytes = Frame(frame) + Frame(kUnitAdd);
        buffer.append(bytes.data(), bytes.size());
        EXPECT_EQ(client.ConsumeForTesting(buffer), wire::FrameReceiver::Outcome::Waiting) << frame;
        EXPECT_NE(client.Data().units.Find(105), nullptr) << frame;
    }
}

TEST_F(Dispatch, MalformedPartsThatAreUsedStillDropTheRest) {
    // The malformed part is one the handler reads (parameter 5, a cached serial, account 40), so
    // the failure discards the unit frame behind it.
    const char* const used[] = {
        R"([19, "SN300", 5, "x"])",
        R"([19, 7, 5, 1])",
        R"([8, 0, 1, [["SN300", "a", "b"]]])",
        R"([8, 0, 1, [[5]]])",
        R"([246, 0, [["SN300", "x"]]])",
        R"([244, 1, "SN300", [1]])",
        R"([248, 40, "x"])",
    };
    load();
    for (const char* frame : used) {
        client.Data().units.Erase(105);
        std::string bytes = Frame(frame) + Frame(kUnitAdd);
        buffer.append(bytes.data(), bytes.size());
        EXPECT_EQ(client.ConsumeForTesting(buffer), wire::FrameReceiver::Outcome::Discarded)
            << frame;
        EXPECT_EQ(client.Data().units.Find(105), nullptr) << frame;
    }
}

TEST_F(Dispatch, DeviceStatusSkipsDevicesNotCached) {
    load();
    // The first item names an uncached device and is skipped. The second is read in full, and its
    // non-empty sixth text "f" is kept as given.
    feed(R"([8, 0, 2, [["NOPE"], ["SN300", "a", "b", "c", "d", "e", "f", 1, 2, 0, 0, 0, 3]]])");
    ASSERT_NE(device(300)->status, nullptr);
    EXPECT_EQ(device(300)->status->texts[5], "f");
}

TEST_F(Dispatch, FramesBehindARedirectAreDropped) {
    client.SetKnownServers(ServerList({{"A", "127.0.0.1", 51040}, {"B", "127.0.0.2", 51040}}));
    const char* const redirects[] = {
        R"([1, 2, [["127.0.0.5", 51040]]])",
        R"([1, 2, [["127.0.0.1", 51040], ["127.0.0.2", 51040]]])",
    };
    load();
    // Each redirect ends handling for the receive: the unit behind it is dropped and the receiver
    // is emptied.
    for (const char* redirect : redirects) {
        client.Data().units.Erase(105);
        std::string bytes = Frame(redirect) + Frame(kUnitAdd);
        buffer.append(bytes.data(), bytes.size());
        client.ConsumeForTesting(buffer);
        EXPECT_EQ(client.Data().units.Find(105), nullptr) << redirect;
        EXPECT_EQ(buffer.fill(), 0u) << redirect;
    }
    // After both redirects, the address text is the one from the first redirect, which matches no
    // known server.
    EXPECT_EQ(client.ServerAddressText(), "127.0.0.5");
}

TEST_F(Dispatch, ADeviceMovedToNoUnitOrOneNotCachedShowsNoName) {
    load();
    // Unit 0 and uncached group 999 give empty names. The ids themselves are stored as sent.
    feed(R"([251, 2, [300, "Dev A", "SN300", 1, "sim", "in", "rm", 0, 999]])");
    EXPECT_EQ(device(300)->unitName(), "");
    EXPECT_EQ(device(300)->groupName(), "");
    EXPECT_EQ(device(300)->unit, 0);
    EXPECT_EQ(device(300)->group, 999);
}

// Items of a device list take at least 16 bytes each: a frame of one-byte elements
// declares far more items than it can hold.
TEST_F(Dispatch, ADeviceListReservesNoMoreThanItsBytesCanHold) {
    load();
    // A fresh login reply makes the full lists count again; after loading they would otherwise be
    // ignored.
    feed(R"([1, 0, 30, 3, 10, 20, 0, "short", "2026-02-03", "my remark"])");  // lists fresh again
    std::string zeros = "0";
    // 200000 one-byte zeros inside the device list.
    for (int i = 1; i < 200000; ++i) zeros += ",0";
    const std::string payload = testing_support::Payload("[251, 0, [" + zeros + "]]");
    EXPECT_EQ(feed("[251, 0, [" + zeros + "]]"), wire::FrameReceiver::Outcome::Discarded);
    // A device item needs at least 16 bytes, so the reservation must stay within twice the
    // payload's size divided by 16, whatever count the frame declares.
    EXPECT_LE(client.Data().devices.Capacity(), 2 * payload.size() / 16);
}

// Without a connection nothing of the loading sequence goes out, and each request is
// counted: users, units, groups, two accounts' units, types, devices, service devices,
// switching groups, friends.
TEST_F(Dispatch, LoadingRequestsThatCannotBeSentAreCounted) {
    load();
    EXPECT_EQ(client.UnsentRequests(), 10);
}

}  // namespace

namespace {

// Found by the handler fuzzer: a device that shared its serial and name with a deleted
// one could no longer be found by either.
TEST_F(Dispatch, ADeviceSharingATextWithADeletedOneIsStillFound) {
    load();
    // A new id, 302, with the same serial and name as cached device 300.
    feed(R"([251, 1, [302, "Dev A", "SN300", 1, "", "", "", 30, 10, 20, 100, 200, "", "", ""]])");
    // Deleting 300 must not remove 302's entries from the serial and name lookups.
    feed(R"([251, 4, 300])");
    EXPECT_EQ(client.Data().devices.FindBySerial("SN300"), device(302));
    EXPECT_EQ(client.Data().devices.FindByName("Dev A"), device(302));
}

}  // namespace
