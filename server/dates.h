#pragma once
// Dates travel as "%Y-%m-%d" texts.

#include <string>

namespace server::dates {

// Today's local date.
std::string today();
// A well-formed, real calendar date.
bool isDate(const std::string& text);
// Moves a date by months (negative allowed). A date on the last day of its month stays
// on the last day (January 31 + 1 month = February 28/29, + 2 months = March 31); other
// days are kept, clamped to the target month's length. A text that is not a date counts
// from fallback.
std::string addMonths(const std::string& date, int months, const std::string& fallback);
// Moves a date by days; a text that is not a date comes back unchanged.
std::string addDays(const std::string& date, int days);
// The last day of the month of a date.
std::string endOfMonth(const std::string& date);

}  // namespace server::dates
