#pragma once
// Calendar dates as the device rules use them: the service period counts months, an added
// device is registered today and paid up to the end of the current month.

#include <string>

namespace devices {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const Date&) const = default;
};

// Gregorian: February has 29 days in leap years.
int DaysInMonth(int year, int month);
// The last day of the date's month.
Date MonthEnd(const Date& d);
// "%Y-%m-%d", the form the server reads.
std::string FormatDate(const Date& d);

// The dates an added device travels with: registered today, service paid up to the end of
// the current month.
struct AddDates {
    std::string registration;
    std::string serviceExpiry;
};
AddDates DatesOfAdd(const Date& today);

// The local date of the system clock (varnexctl; the console asks its settable clock).
Date LocalToday();

}  // namespace devices
