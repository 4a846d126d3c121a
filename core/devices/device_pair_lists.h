#pragma once
// The switching-groups and friends dialogs without a widget: the checks of their buttons,
// what the two lists hold when the dialog opens, the moves between them, and what OK
// yields. Entries carry ids; every move looks its record up again and does nothing for one
// that is no longer cached.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/devices/device_rules.h"
#include "core/model/caches.h"

namespace devices {

inline constexpr std::size_t kMaxSwitchDevices = 100;
inline constexpr std::size_t kMaxFriends = 100;
inline constexpr std::size_t kMaxFriendSerial = 8;

std::optional<Refusal> CheckSwitchGroupsOne(bool loggedIn, int level, bool selected);
std::optional<Refusal> CheckSwitchGroupsTicked(bool loggedIn, int level, std::size_t ticked);
std::optional<Refusal> CheckFriends(bool loggedIn, int level, bool selected);

enum class PairKind { SwitchGroups, Friends };

// Left: sorted by name (GBK bytes); right: in the order of the device's list.
struct PairLists {
    std::vector<Choice> left;
    std::vector<Choice> right;
};

// Several mode (no list): every cached group on the left. Single mode: the device's
// switching groups that are cached on the right, in order, the other groups on the left.
// Lock the caches around the call.
PairLists SwitchGroupLists(const GroupCache& groups, const std::vector<int>* switchGroups);
// Every cached device but the device itself and its friends on the left; its cached
// friends on the right, in order. Lock the caches around the call.
PairLists FriendLists(const DeviceCache& devices, const DeviceRecord& d);

// The record of an entry as it is now: the group's name or the device's serial; nullopt
// when it is no longer cached.
using PairLookup = std::function<std::optional<std::string>(int id)>;

// "Add->": friends only with a serial of at most 8 bytes and while fewer than 100 are on
// the right. Returns whether the entry moved.
bool AddOne(PairLists& lists, std::size_t leftIndex, PairKind kind, const PairLookup& lookup);
// "Add all->>": friends stop at 100 and leave longer serials on the left; groups no longer
// cached leave the left list too.
void AddAll(PairLists& lists, PairKind kind, const PairLookup& lookup);
bool RemoveOne(PairLists& lists, std::size_t rightIndex, const PairLookup& lookup);
void RemoveAll(PairLists& lists, const PairLookup& lookup);

// OK: the ids of the right list in order.
std::vector<int> RightIds(const PairLists& lists);

}  // namespace devices
