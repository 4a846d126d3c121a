#pragma once
// Field limits in GBK bytes (a Chinese character counts 2). They match what the console's
// dialogs let through, so a request the console builds is never refused for its length,
// while a script cannot store texts no console can show.

#include <algorithm>
#include <cstddef>
#include <string>

namespace server::limits {

inline constexpr std::size_t kUserName = 30;
inline constexpr std::size_t kPassword = 30;
inline constexpr std::size_t kUserRemark = 40;
inline constexpr std::size_t kUnitName = 40;
inline constexpr std::size_t kUnitRemark = 40;
inline constexpr std::size_t kGroupName = 40;
inline constexpr std::size_t kGroupRemark = 40;
inline constexpr std::size_t kDeviceName = 40;
inline constexpr std::size_t kSerial = 30;
inline constexpr std::size_t kSim = 30;
inline constexpr std::size_t kInnerName = 40;
inline constexpr std::size_t kDeviceRemark = 100;
inline constexpr std::size_t kStatusText = 100;
inline constexpr std::size_t kServiceName = 40;
inline constexpr std::size_t kServiceRemark = 40;
inline constexpr std::size_t kFriends = 100;
inline constexpr int kRenewMonths = 120;  // the furthest one renewal may move an expiry

// A serial names a terminal: printable ASCII without blanks.
inline bool serialCharsOk(const std::string& serial) {
    return std::all_of(serial.begin(), serial.end(),
                       [](char ch) { return ch > 0x20 && ch < 0x7F; });
}

}  // namespace server::limits
