/*
 * Date arithmetic for added devices. DaysInMonth drives MonthEnd, FormatDate writes the server's
 * form, and DatesOfAdd combines the two; LocalToday reads the system clock through POSIX
 * localtime_r.
 */
#include "core/devices/device_dates.h"

#include <cstdio>
#include <ctime>

namespace devices {

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // 1900 is not a leap year and 2000 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

Date MonthEnd(const Date& d) {
    return {d.year, d.month, DaysInMonth(d.year, d.month)};
}

std::string FormatDate(const Date& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

AddDates DatesOfAdd(const Date& today) {
    // For 2024-02-10 this gives 2024-02-10 and 2024-02-29.
    return {FormatDate(today), FormatDate(MonthEnd(today))};
}

Date LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace devices
