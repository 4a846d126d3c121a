/*
 * Builds the entries of the device page's filters from the caches and decides which devices each
 * entry lists. ReadNumber, IsTime and ReadDate read dates without a locale and feed MonthsLeft,
 * whose result WithinPeriod compares against the chosen entry. Today's date is passed in to every
 * date rule, so the results do not depend on the clock.
 */
#include "core/devices/device_filters.h"

#include <cstdio>

namespace devices {
namespace {

template <class Cache>
std::vector<Choice> OwnedEntries(const Cache& cache, std::optional<int> owner) {
    std::vector<Choice> entries;
    // An empty optional takes every record.
    cache.ForEach([&](const auto& r) {
        if (!owner || r.owner == *owner) entries.push_back({r.id, r.name});
    });
    SortChoices(entries);
    return entries;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads 1..maxDigits digits at pos.
bool ReadNumber(std::string_view s, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits,
                int& out) {
    std::size_t n = 0;
    out = 0;
    while (pos < s.size() && n < maxDigits && IsDigit(s[pos])) {
        out = out * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    // This fails when more digits follow the ones read. For example, 12345 read with at most four
    // digits is refused rather than split into 1234 and 5.
    return n >= minDigits && !(pos < s.size() && IsDigit(s[pos]));
}

// "H:MM" or "H:MM:SS" up to the end of the text.
bool IsTime(std::string_view s) {
    std::size_t pos = 0;
    int h = 0, m = 0, sec = 0;
    if (!ReadNumber(s, pos, 1, 2, h) || pos >= s.size() || s[pos++] != ':' ||
        !ReadNumber(s, pos, 2, 2, m))
        return false;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!ReadNumber(s, pos, 2, 2, sec)) return false;
    }
    // Seconds count as 0 when absent. For example, 9:05 and 23:59:59 pass, while 24:00 and 9:5
    // fail.
    return pos == s.size() && h < 24 && m < 60 && sec < 60;
}

}  // namespace

bool MatchesFilter(const DeviceRecord& d, FilterKind kind, int id) {
    if (id == 0) return true;
    if (id < 0) return false;
    switch (kind) {
        case FilterKind::User:
            return d.owner == id;
        case FilterKind::Unit:
            return d.unit == id;
        case FilterKind::Group:
            return d.group == id;
    }
    return false;
}

std::vector<Choice> UserFilterEntries(const UserCache& users) {
    std::vector<Choice> entries;
    users.ForEach([&](const AccountRecord& a) {
        if (a.level == kLevel3) entries.push_back({a.id, a.name});
    });
    SortChoices(entries);
    return entries;
}

std::vector<Choice> UnitFilterEntries(const UnitCache& units, std::optional<int> owner) {
    return OwnedEntries(units, owner);
}

std::vector<Choice> GroupFilterEntries(const GroupCache& groups, std::optional<int> owner) {
    return OwnedEntries(groups, owner);
}

std::optional<Date> ReadDate(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    const std::string_view s = text.substr(b, e - b);
    Date d;
    std::size_t pos = 0;
    // For example, 2024/2/9 12:30 reads as 2024-02-09. 2024-02/09 fails on the mixed separator,
    // and 2023-02-29 fails on the day check.
    if (!ReadNumber(s, pos, 4, 4, d.year) || pos >= s.size()) return std::nullopt;
    const char separator = s[pos++];
    if (separator != '-' && separator != '/') return std::nullopt;
    if (!ReadNumber(s, pos, 1, 2, d.month) || pos >= s.size() || s[pos++] != separator ||
        !ReadNumber(s, pos, 1, 2, d.day))
        return std::nullopt;
    if (pos < s.size()) {
        if (!IsBlank(s[pos])) return std::nullopt;
        while (pos < s.size() && IsBlank(s[pos])) ++pos;
        if (!IsTime(s.substr(pos))) return std::nullopt;
    }
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d.year, d.month))
        return std::nullopt;
    return d;
}

int MonthsLeft(std::string_view expiry, const Date& today) {
    const std::optional<Date> e = ReadDate(expiry);
    const int ye = e ? e->year : -1;
    const int me = e ? e->month : -1;
    // For expiry 2024-03-31 and today 2024-01-15, this is 0 * 12 + 3 - 1 = 2. The day of the month
    // is ignored.
    return (ye - today.year) * 12 + me - today.month;
}

std::string PeriodEntryText(int n, bool chinese) {
    if (n <= 0) return chinese ? "过期设备" : "Expired device";
    char text[64];
    std::snprintf(text, sizeof text, chinese ? "%d个月以内到期" : "Due within %d months", n);
    return text;
}

bool WithinPeriod(const DeviceRecord& d, int n, const Date& today) {
    // N = 0 lists only devices whose expiry month lies before today's month. A device expiring
    // later this month has 0 months left and first shows under N = 1.
    return MonthsLeft(d.serviceExpiry(), today) < n;
}

}  // namespace devices
