/*
 * Checks, shifts and formats calendar dates held as ten-character year-month-day texts, using
 * std::chrono calendar types. addMonths, addDays and endOfMonth parse with parse, compute in
 * year_month_day or sys_days, and write back through format. A text that does not parse comes back
 * unchanged; addMonths first tries its fallback.
 */
#include "server/dates.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace server::dates {
namespace {

using namespace std::chrono;

bool parse(const std::string& text, year_month_day& out) {
    // The shape is checked first, so the stoi calls below only ever see digits.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return false;
    const int y = std::stoi(text.substr(0, 4));
    const unsigned m = static_cast<unsigned>(std::stoi(text.substr(5, 2)));
    const unsigned d = static_cast<unsigned>(std::stoi(text.substr(8, 2)));
    out = year_month_day{year{y}, month{m}, day{d}};
    // ok() rejects impossible days and months: 2023-02-29 fills the fields but fails here.
    return out.ok();
}

std::string format(const year_month_day& ymd) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

}  // namespace

std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // Uses the process's local time zone, so near midnight the result can differ from the UTC
    // date.
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

bool isDate(const std::string& text) {
    year_month_day ymd;
    return parse(text, ymd);
}

std::string addMonths(const std::string& date, int months, const std::string& fallback) {
    year_month_day ymd;
    if (!parse(date, ymd) && !parse(fallback, ymd)) return date;
    // Example: 2024-01-31 +1 is a last day, so it goes to 2024-02-29. 2024-01-30 +1 is not, but 30
    // > 29 clamps it to 2024-02-29. 2024-02-29 +1 is a last day, so it goes to 2024-03-31.
    const bool lastDay =
        year_month_day_last{ymd.year(), month_day_last{ymd.month()}}.day() == ymd.day();
    const year_month target = year_month{ymd.year(), ymd.month()} + std::chrono::months{months};
    const day last = year_month_day_last{target.year(), month_day_last{target.month()}}.day();
    const day d = lastDay || ymd.day() > last ? last : ymd.day();
    return format(year_month_day{target.year(), target.month(), d});
}

std::string addDays(const std::string& date, int days) {
    year_month_day ymd;
    if (!parse(date, ymd)) return date;
    // sys_days turns the date into a day count, so the sum crosses month and year ends: 2024-12-30
    // + 3 gives 2025-01-02.
    return format(year_month_day{sys_days{ymd} + std::chrono::days{days}});
}

std::string endOfMonth(const std::string& date) {
    year_month_day ymd;
    if (!parse(date, ymd)) return date;
    return format(year_month_day{year_month_day_last{ymd.year(), month_day_last{ymd.month()}}});
}

}  // namespace server::dates
