#pragma once
// The four filters of the device page without a widget: the entries of the user, unit and
// group filters, which devices a choice lists, and the service-period filter with its
// months-left rule.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/devices/device_dates.h"
#include "core/devices/device_rules.h"

namespace devices {

// ---- user, unit and group filters

enum class FilterKind { User, Unit, Group };

// A rebuild with (kind, id) lists the devices whose owner, unit or group is id; 0 lists
// every device and a negative id none.
bool MatchesFilter(const DeviceRecord& d, FilterKind kind, int id);

// The user filter: every cached level-3 account (the possible owners), sorted by name.
std::vector<Choice> UserFilterEntries(const UserCache& users);
// The unit and group filters: every cached unit or group, or only those of one owner,
// sorted by name.
std::vector<Choice> UnitFilterEntries(const UnitCache& units,
                                      std::optional<int> owner = std::nullopt);
std::vector<Choice> GroupFilterEntries(const GroupCache& groups,
                                       std::optional<int> owner = std::nullopt);

// ---- the service-period filter

// Reads a date without any locale: year (four digits), month and day (one or two digits)
// separated by '-' or '/' (the same both times), optionally followed by a blank and a time,
// as the server, batch add and import write them. Only real calendar dates read.
std::optional<Date> ReadDate(std::string_view text);

// (Ye - Yn) * 12 + Me - Mn; an unreadable expiry counts as year and month -1, so it lies
// before every month and shows under every entry.
int MonthsLeft(std::string_view expiry, const Date& today);

// The seven entries: N = 0 "Expired device", then N = 1..6 "Due within N months".
inline constexpr int kPeriodEntryCount = 7;
std::string PeriodEntryText(int n, bool chinese);  // UTF-8
// Entry N lists the devices with fewer than N months left (expired ones included).
bool WithinPeriod(const DeviceRecord& d, int n, const Date& today);

}  // namespace devices
