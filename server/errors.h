#pragma once
// Error codes of the reply [99, code, text]. The codes are stable: clients and scripts may
// rely on them. Texts are Chinese, the server's language (UTF-8 here, GBK on the wire).

#include <string_view>

namespace server {

// Codes of a refused login [1, 1, code, text].
inline constexpr int kLoginBadCredentials = 1;
inline constexpr int kLoginUnknownAccount = 2;  // dispatcher: no server knows the account

enum class Error : int {
    NotLoggedIn = 10,
    BadRequest = 11,
    UnknownCommand = 12,
    NoPermission = 20,
    NoAdminRights = 21,
    UserNotFound = 30,
    UnitNotFound = 31,
    GroupNotFound = 32,
    DeviceTypeNotFound = 33,
    DeviceNotFound = 34,
    ServiceDeviceNotFound = 35,
    OwnerNotLevel3 = 40,
    UserNameExists = 41,
    SerialExists = 42,
    DeviceNameExists = 43,
    SerialIsServiceDevice = 44,
    SerialIsDevice = 45,
    BadLength = 50,
    BadDate = 51,
    BadMonths = 52,
    BadValue = 53,
    WrongLevel = 54,
    NotOwnersRecord = 55,
    HasDependents = 60,
    UnitInUse = 61,
    GroupInUse = 62,
    CannotDeleteSelf = 63,
    CannotRenameSelf = 64,
    TooManyFriends = 65,
    SelfFriend = 66,
    DispatcherLoginOnly = 70,
    Internal = 90,
};

std::string_view errorText(Error e);

}  // namespace server
