// The switching-groups and friends dialogs' lists and moves without a widget.

#include <gtest/gtest.h>

#include "core/devices/device_pair_lists.h"
#include "tests/support/device_data.h"

namespace {

using devices::PairKind;
using testing_support::CachedDevice;

// Keeps list order, so the comparisons check order as well as membership.
std::vector<int> Ids(const std::vector<devices::Choice>& c) {
    std::vector<int> ids;
    for (const auto& x : c) ids.push_back(x.id);
    return ids;
}

// Each check returns null when the action may go on, otherwise a refusal carrying texts and an id.
// A hundred ticked devices pass and a hundred and one do not.
TEST(DevicePairLists, ChecksOfTheButtons) {
    EXPECT_STREQ(devices::CheckSwitchGroupsOne(false, kLevel3, true)->message.english,
                 "You are not logged in");
    EXPECT_STREQ(devices::CheckSwitchGroupsOne(true, kLevel2, true)->message.chinese,
                 "只有用户可以设置设备切换分组");
    EXPECT_STREQ(devices::CheckSwitchGroupsTicked(true, kLevel3, 101)->message.chinese,
                 "选中的设备太多(大于100)！\n禁止操作！");
    EXPECT_FALSE(devices::CheckSwitchGroupsTicked(true, kLevel3, 100));
    EXPECT_EQ(devices::CheckFriends(true, kLevel1, true)->id, 20003);
    EXPECT_EQ(devices::CheckFriends(true, kLevel3, false)->id, 20005);
}

TEST(DevicePairLists, SwitchGroupsOpenWithTheDevicesGroupsInOrderAndMoveBothWays) {
    ClientData data;
    // Names d, b, a, c for ids 1, 2, 3, 5 make name order 3, 2, 5, 1, which differs from id order.
    for (auto [id, name] : {std::pair{1, "d"}, {2, "b"}, {3, "a"}, {5, "c"}})
        testing_support::AddGroup(data, id, name, 30);
    const std::vector<int> own = {5, 2, 9};  // 9 is not cached
    // The right list keeps the device's own order and drops 9, which has no cached group. The left
    // list holds the rest in name order.
    devices::PairLists lists = devices::SwitchGroupLists(data.groups, &own);
    EXPECT_EQ(Ids(lists.right), (std::vector<int>{5, 2}));
    EXPECT_EQ(Ids(lists.left), (std::vector<int>{3, 1}));  // a, d
    EXPECT_EQ(Ids(devices::SwitchGroupLists(data.groups, nullptr).left),
              (std::vector<int>{3, 2, 5, 1}));
    const devices::PairLookup lookup = [&](int id) -> std::optional<std::string> {
        if (const GroupRecord* g = data.groups.Find(id)) return g->name;
        return std::nullopt;
    };
    // Index 0 of the right list is group 5 ("c"), which goes back between a and d.
    EXPECT_TRUE(devices::RemoveOne(lists, 0, lookup));  // 5 back, in name order
    EXPECT_EQ(Ids(lists.left), (std::vector<int>{3, 5, 1}));
    data.groups.Erase(3);
    // Group 3 is no longer found by the lookup, so AddAll drops it and appends the others after 2
    // in their left-list order.
    devices::AddAll(lists, PairKind::SwitchGroups, lookup);
    EXPECT_TRUE(lists.left.empty());
    EXPECT_EQ(devices::RightIds(lists), (std::vector<int>{2, 5, 1}));
}

TEST(DevicePairLists, FriendsLeaveOutTheDeviceAndItsFriendsAndStopAtAHundred) {
    ClientData data;
    for (int id = 1; id <= 152; ++id)
        testing_support::AddDevice(data, CachedDevice(id, "n" + std::to_string(1000 + id),
                                                      "S" + std::to_string(1000 + id)));
    testing_support::AddDevice(data, CachedDevice(200, "a long serial", "ABCDEF1234"));
    DeviceRecord* self = data.devices.Find(1);
    self->friends = {"S1003", "S1002"};
    // 153 cached devices, less the device itself and its two friends, leave 150 on the left in
    // name order. The right list follows the friends' order.
    devices::PairLists lists = devices::FriendLists(data.devices, *self);
    EXPECT_EQ(Ids(lists.right), (std::vector<int>{3, 2}));
    EXPECT_EQ(lists.left.size(), 150u);
    EXPECT_EQ(lists.left.front().id, 200);  // "a long serial" sorts first
    const devices::PairLookup lookup = [&](int id) -> std::optional<std::string> {
        if (const DeviceRecord* d = data.devices.Find(id)) return std::string(d->serial());
        return std::nullopt;
    };
    EXPECT_FALSE(devices::AddOne(lists, 0, PairKind::Friends, lookup));  // 10-byte serial
    // AddAll skips device 200 again and stops at a right list of 100: 98 move and 52 stay.
    devices::AddAll(lists, PairKind::Friends, lookup);
    EXPECT_EQ(lists.right.size(), 100u);
    EXPECT_EQ(lists.left.size(), 52u);
    EXPECT_EQ(lists.left.front().id, 200);
    EXPECT_FALSE(devices::AddOne(lists, 1, PairKind::Friends, lookup));  // no 101st
    // The two original friends return as well: 52 + 100 = 152.
    devices::RemoveAll(lists, lookup);
    EXPECT_TRUE(lists.right.empty());
    EXPECT_EQ(lists.left.size(), 152u);
}

}  // namespace
