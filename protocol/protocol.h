#pragma once
// The protocol's numbers, named once: command and sub-command numbers of the frames, and
// the change kinds of the change messages the link posts. Requests, handlers, the
// reference server and tests all spell them from here.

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
};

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
