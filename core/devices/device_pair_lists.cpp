/*
 * Builds and edits the two-list pickers for a device's switching groups and its friends. The left
 * list holds what can still be added, the right list what is chosen. The Check functions gate the
 * dialogs by login, level 3 and selection. AddOne, AddAll, RemoveOne and RemoveAll move entries
 * between the lists, and RightIds gives the chosen ids in order.
 */
#include "core/devices/device_pair_lists.h"

#include <algorithm>

namespace devices {
namespace {

// False when logged out, so callers test login first to tell the two refusals apart.
bool NotLevel3(bool loggedIn, int level) {
    return loggedIn && level != kLevel3;
}

// Binary search by name, then id: the left list must already be in that order for the entry to
// land in the right place.
void InsertSorted(std::vector<Choice>& left, Choice c) {
    const auto at =
        std::lower_bound(left.begin(), left.end(), c, [](const Choice& a, const Choice& b) {
            return a.name != b.name ? a.name < b.name : a.id < b.id;
        });
    left.insert(at, std::move(c));
}

}  // namespace

std::optional<Refusal> CheckSwitchGroupsOne(bool loggedIn, int level, bool selected) {
    if (!loggedIn) return Refusal{{"You are not logged in", "你还没有登录"}, kTitleError};
    if (NotLevel3(loggedIn, level))
        return Refusal{
            {"Only users can set device switching grouping", "只有用户可以设置设备切换分组"},
            kTitleError};
    if (!selected)
        return Refusal{{"Please check the device you want to set to switch the grouping",
                        "请选中你要设置切换分组的设备"},
                       {"Operation tips", "操作提示"}};
    return std::nullopt;
}

std::optional<Refusal> CheckSwitchGroupsTicked(bool loggedIn, int level, std::size_t ticked) {
    // Passes `true` as the selection, so only login and level are checked before the tick count.
    if (auto r = CheckSwitchGroupsOne(loggedIn, level, true)) return r;
    if (ticked == 0)
        return Refusal{
            {"Please tick the device to set the switching group", "请勾选设置切换分组的设备"},
            kTitleTip};
    if (ticked > kMaxSwitchDevices)
        return Refusal{{"Too many devices selected (more than 100)! \nProhibition of operation!",
                        "选中的设备太多(大于100)！\n禁止操作！"},
                       kTitleTip};
    return std::nullopt;
}

std::optional<Refusal> CheckFriends(bool loggedIn, int level, bool selected) {
    if (!loggedIn) return Refusal{{"No login", "没有登录"}, kTitleError, 20002};
    if (NotLevel3(loggedIn, level)) return Refusal{{"No permission", "无权限"}, kTitleError, 20003};
    if (!selected)
        return Refusal{
            {"Please select the device you want to set", "请选中你要设置的设备"}, kTitleTip, 20005};
    return std::nullopt;
}

// Left holds every cached group not already chosen, sorted; right keeps the stored order and drops
// ids no longer cached; a null list puts every group on the left.
PairLists SwitchGroupLists(const GroupCache& groups, const std::vector<int>* switchGroups) {
    PairLists lists;
    groups.ForEach([&](const GroupRecord& g) {
        const bool onRight = switchGroups && std::find(switchGroups->begin(), switchGroups->end(),
                                                       g.id) != switchGroups->end();
        if (!onRight) lists.left.push_back({g.id, g.name});
    });
    if (switchGroups)
        for (int id : *switchGroups)
            if (const GroupRecord* g = groups.Find(id)) lists.right.push_back({g->id, g->name});
    SortChoices(lists.left);
    return lists;
}

// Left leaves out the device itself and its friends; right follows the friends' order, omitting
// serials not in the cache.
PairLists FriendLists(const DeviceCache& devices, const DeviceRecord& d) {
    PairLists lists;
    devices.ForEach([&](const DeviceRecord& other) {
        if (other.id == d.id) return;
        if (std::find(d.friends.begin(), d.friends.end(), other.serial()) != d.friends.end())
            return;
        lists.left.push_back({other.id, std::string(other.name())});
    });
    for (const std::string& serial : d.friends)
        if (const DeviceRecord* f = devices.FindBySerial(serial))
            lists.right.push_back({f->id, std::string(f->name())});
    SortChoices(lists.left);
    return lists;
}

// Refuses an index past the end and an entry the lookup cannot find; the entry is appended to the
// right list.
bool AddOne(PairLists& lists, std::size_t leftIndex, PairKind kind, const PairLookup& lookup) {
    if (leftIndex >= lists.left.size()) return false;
    const std::optional<std::string> record = lookup(lists.left[leftIndex].id);
    if (!record) return false;
    // The server keeps at most 100 friends: a 101st would only be refused.
    if (kind == PairKind::Friends &&
        (record->size() > kMaxFriendSerial || lists.right.size() >= kMaxFriends))
        return false;
    lists.right.push_back(std::move(lists.left[leftIndex]));
    lists.left.erase(lists.left.begin() + static_cast<std::ptrdiff_t>(leftIndex));
    return true;
}

// Walks left in order; for friends, once the right list holds kMaxFriends, the rest stays on the
// left unchanged, e.g. 98 chosen and 5 valid candidates move two and keep three.
void AddAll(PairLists& lists, PairKind kind, const PairLookup& lookup) {
    std::vector<Choice> stay;
    for (std::size_t i = 0; i < lists.left.size(); ++i) {
        Choice& c = lists.left[i];
        if (kind == PairKind::Friends && lists.right.size() >= kMaxFriends) {
            stay.insert(
                stay.end(),
                std::make_move_iterator(lists.left.begin() + static_cast<std::ptrdiff_t>(i)),
                std::make_move_iterator(lists.left.end()));
            break;
        }
        const std::optional<std::string> record = lookup(c.id);
        if (!record) {
            // A friend that fails the lookup stays on the left.
            if (kind == PairKind::Friends) stay.push_back(std::move(c));
            continue;
        }
        if (kind == PairKind::Friends && record->size() > kMaxFriendSerial) {
            stay.push_back(std::move(c));
            continue;
        }
        lists.right.push_back(std::move(c));
    }
    lists.left = std::move(stay);
}

// An entry the lookup cannot find stays on the right, and false is returned.
bool RemoveOne(PairLists& lists, std::size_t rightIndex, const PairLookup& lookup) {
    if (rightIndex >= lists.right.size()) return false;
    if (!lookup(lists.right[rightIndex].id)) return false;
    InsertSorted(lists.left, std::move(lists.right[rightIndex]));
    lists.right.erase(lists.right.begin() + static_cast<std::ptrdiff_t>(rightIndex));
    return true;
}

void RemoveAll(PairLists& lists, const PairLookup& lookup) {
    // Only entries the lookup finds go back to the left, each in its sorted place; the right list
    // is then emptied.
    for (Choice& c : lists.right)
        if (lookup(c.id)) InsertSorted(lists.left, std::move(c));
    lists.right.clear();
}

std::vector<int> RightIds(const PairLists& lists) {
    std::vector<int> ids;
    for (const Choice& c : lists.right) ids.push_back(c.id);
    return ids;
}

}  // namespace devices
