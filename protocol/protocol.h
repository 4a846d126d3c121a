#pragma once
// The protocol's numbers, named once: command and sub-command numbers of the frames, the
// message table that pairs them, and the change kinds of the change messages the link
// posts. Requests, handlers, the reference server and tests all spell them from here: the
// console's handler table, the request builders and the server's routing name messages
// of the table, never a bare number.

#include <cstddef>

namespace proto {

// Command numbers (element 0 of every payload).
enum Command : int {
    kCmdHeartbeat = 0,
    kCmdLogin = 1,
    kCmdDeviceStatus = 8,
    kCmdDeviceParam = 19,
    kCmdServerLog = 98,
    kCmdError = 99,
    kCmdFriends = 244,
    kCmdSwitchGroups = 246,
    kCmdUserUnits = 248,
    kCmdSvrDevice = 249,
    kCmdDevType = 250,
    kCmdDevice = 251,
    kCmdGroup = 252,
    kCmdUnit = 253,
    kCmdUser = 254,
};

// Sub-commands (element 1). The same number means "list" (0), "add" (1) and "modify" (2)
// for every record command; the rest differ per command.
enum Sub : int {
    kSubList = 0,
    kSubAdd = 1,
    kSubModify = 2,
    // 254 users
    kSubUserDelete = 5,
    kSubUserSuperior = 6,
    // 253 units, 252 groups, 249 service devices
    kSubDelete = 3,
    // 252 groups
    kSubGroupRecording = 4,
    // 251 devices
    kSubDeviceRenew = 3,
    kSubDeviceDelete = 4,
    kSubDeviceCopy = 5,
    // 248 allocated units, 246 switching groups, 244 friends: replace one list
    kSubReplace = 1,
    // 8 device status: the migration's status record of one device
    kSubStatusSet = 1,
};

// Element 1 of a message that has no sub-command there.
inline constexpr int kNoSub = -1;

// Which way a message travels: to the server (a request), to the console (a reply or a
// notification), or both in the same shape.
enum Way : unsigned { kToServer = 1u, kToConsole = 2u, kBothWays = kToServer | kToConsole };

// Every message of the protocol. A command whose two directions differ in shape has one
// message per direction (248, 250).
enum class Msg : int {
    Heartbeat,            // [0]
    Login,                // [1, user, password, "manager"]; [1, status, ...]
    DeviceStatusList,     // [8, 0]; [8, 0, count, [items]]
    DeviceStatusSet,      // [8, 1, serial, ...]; [8, 1, serial]
    DeviceParam,          // [19, serial, parameter, value]
    ServerLog,            // [98, text]
    Error,                // [99, code, text]
    FriendsList,          // [244, 0]; [244, 0, [[serial, [serials]], ...]]
    FriendsReplace,       // [244, 1, serial, [serials]]
    SwitchGroupsList,     // [246, 0]; [246, 0, [[serial, [group ids]], ...]]
    SwitchGroupsReplace,  // [246, 1, serial, [group ids]]
    AllocatedUnitsList,   // [248, 0, account id]
    AllocateUnits,        // [248, 1, account id, [unit ids]]
    AllocatedUnits,       // [248, account id, [unit ids]]
    SvrDeviceList,
    SvrDeviceAdd,
    SvrDeviceModify,
    SvrDeviceDelete,
    DeviceTypeList,  // [250, 0]
    DeviceTypes,     // [250, [types]]
    DeviceList,
    DeviceAdd,
    DeviceModify,
    DeviceRenew,
    DeviceDelete,
    DeviceCopy,
    GroupList,
    GroupAdd,
    GroupModify,
    GroupDelete,
    GroupRecording,
    UnitList,
    UnitAdd,
    UnitModify,
    UnitDelete,
    UserList,
    UserAdd,
    UserModify,
    UserDelete,
    UserSuperior,
};

struct MessageEntry {
    Msg msg;
    Command command;
    int sub;  // kNoSub: element 1 is no sub-command
    Way way;
};

// The message table, in the order of Msg.
inline constexpr MessageEntry kMessages[] = {
    {Msg::Heartbeat, kCmdHeartbeat, kNoSub, kBothWays},
    {Msg::Login, kCmdLogin, kNoSub, kBothWays},
    {Msg::DeviceStatusList, kCmdDeviceStatus, kSubList, kBothWays},
    {Msg::DeviceStatusSet, kCmdDeviceStatus, kSubStatusSet, kBothWays},
    {Msg::DeviceParam, kCmdDeviceParam, kNoSub, kBothWays},
    {Msg::ServerLog, kCmdServerLog, kNoSub, kToConsole},
    {Msg::Error, kCmdError, kNoSub, kToConsole},
    {Msg::FriendsList, kCmdFriends, kSubList, kBothWays},
    {Msg::FriendsReplace, kCmdFriends, kSubReplace, kBothWays},
    {Msg::SwitchGroupsList, kCmdSwitchGroups, kSubList, kBothWays},
    {Msg::SwitchGroupsReplace, kCmdSwitchGroups, kSubReplace, kBothWays},
    {Msg::AllocatedUnitsList, kCmdUserUnits, kSubList, kToServer},
    {Msg::AllocateUnits, kCmdUserUnits, kSubReplace, kToServer},
    {Msg::AllocatedUnits, kCmdUserUnits, kNoSub, kToConsole},
    {Msg::SvrDeviceList, kCmdSvrDevice, kSubList, kBothWays},
    {Msg::SvrDeviceAdd, kCmdSvrDevice, kSubAdd, kBothWays},
    {Msg::SvrDeviceModify, kCmdSvrDevice, kSubModify, kBothWays},
    {Msg::SvrDeviceDelete, kCmdSvrDevice, kSubDelete, kBothWays},
    {Msg::DeviceTypeList, kCmdDevType, kSubList, kToServer},
    {Msg::DeviceTypes, kCmdDevType, kNoSub, kToConsole},
    {Msg::DeviceList, kCmdDevice, kSubList, kBothWays},
    {Msg::DeviceAdd, kCmdDevice, kSubAdd, kBothWays},
    {Msg::DeviceModify, kCmdDevice, kSubModify, kBothWays},
    {Msg::DeviceRenew, kCmdDevice, kSubDeviceRenew, kBothWays},
    {Msg::DeviceDelete, kCmdDevice, kSubDeviceDelete, kBothWays},
    {Msg::DeviceCopy, kCmdDevice, kSubDeviceCopy, kToServer},
    {Msg::GroupList, kCmdGroup, kSubList, kBothWays},
    {Msg::GroupAdd, kCmdGroup, kSubAdd, kBothWays},
    {Msg::GroupModify, kCmdGroup, kSubModify, kBothWays},
    {Msg::GroupDelete, kCmdGroup, kSubDelete, kBothWays},
    {Msg::GroupRecording, kCmdGroup, kSubGroupRecording, kBothWays},
    {Msg::UnitList, kCmdUnit, kSubList, kBothWays},
    {Msg::UnitAdd, kCmdUnit, kSubAdd, kBothWays},
    {Msg::UnitModify, kCmdUnit, kSubModify, kBothWays},
    {Msg::UnitDelete, kCmdUnit, kSubDelete, kBothWays},
    {Msg::UserList, kCmdUser, kSubList, kBothWays},
    {Msg::UserAdd, kCmdUser, kSubAdd, kBothWays},
    {Msg::UserModify, kCmdUser, kSubModify, kBothWays},
    {Msg::UserDelete, kCmdUser, kSubUserDelete, kBothWays},
    {Msg::UserSuperior, kCmdUser, kSubUserSuperior, kBothWays},
};

inline constexpr std::size_t kMessageCount = sizeof(kMessages) / sizeof(kMessages[0]);

constexpr const MessageEntry& EntryOf(Msg m) {
    return kMessages[static_cast<std::size_t>(m)];
}
constexpr Command CommandOf(Msg m) {
    return EntryOf(m).command;
}
// kNoSub for a message without a sub-command.
constexpr int SubOf(Msg m) {
    return EntryOf(m).sub;
}
constexpr bool HasSub(Msg m) {
    return EntryOf(m).sub != kNoSub;
}
constexpr bool TravelsTo(Msg m, Way way) {
    return (EntryOf(m).way & way) != 0;
}

namespace detail {

constexpr bool InMsgOrder() {
    for (std::size_t i = 0; i < kMessageCount; ++i)
        if (static_cast<std::size_t>(kMessages[i].msg) != i) return false;
    return true;
}

// In one direction, a command's messages either all have a sub-command, each its own, or
// the command is one message without: element 1 alone tells them apart.
constexpr bool Unambiguous(Way way) {
    for (std::size_t i = 0; i < kMessageCount; ++i)
        for (std::size_t j = i + 1; j < kMessageCount; ++j) {
            const MessageEntry& a = kMessages[i];
            const MessageEntry& b = kMessages[j];
            if (a.command != b.command || !(a.way & way) || !(b.way & way)) continue;
            if (a.sub == kNoSub || b.sub == kNoSub || a.sub == b.sub) return false;
        }
    return true;
}

}  // namespace detail

static_assert(detail::InMsgOrder(), "kMessages must list every Msg at its own position");
static_assert(static_cast<std::size_t>(Msg::UserSuperior) + 1 == kMessageCount,
              "every Msg needs its entry in kMessages");
static_assert(detail::Unambiguous(kToServer) && detail::Unambiguous(kToConsole),
              "a command's messages must be told apart by their sub-commands");

// Login reply status (element 1 of [1, status, ...]).
enum LoginStatus : int { kLoginOk = 0, kLoginRefused = 1, kLoginRedirect = 2 };

// Device parameter [19, serial, parameter, value] that the console reads.
inline constexpr int kParamPointCall = 5;

}  // namespace proto

// Change kinds, one enum per change message. The numbers are the wParam values the console
// has always used, so logs, `varnexctl watch` and scripts read the same.
enum class UserChange : int {
    FullList = 0,
    Added = 1,
    Modified = 2,
    Deleted = 5,
    SuperiorSet = 6,
    // A level-4 account's allocated units were replaced ([248, id, [units]]); no row text
    // depends on them, but a command waiting for the answer does.
    UnitsAllocated = 7,
};

enum class UnitChange : int { FullList = 0, Added = 1, Modified = 2, Deleted = 3 };

enum class GroupChange : int {
    FullList = 0,
    Added = 1,
    // Also sent for a recording change, which rewrites the same row.
    Modified = 2,
    Deleted = 3,
};

enum class DeviceChange : int {
    FullList = 0,
    Added = 1,
    Modified = 2,
    Renewed = 3,
    Deleted = 4,
    PointCall = 5,
};

enum class SvrDeviceChange : int { FullList = 0, Added = 1, Modified = 2, Deleted = 3 };
