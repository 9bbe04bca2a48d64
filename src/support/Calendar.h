#pragma once
// Calendar time of the support library: times in seconds since 1 January
// 1970 00:00 UTC, Julian day numbers and Gregorian calendar dates.
//
// Splitting a time into a date and a time of day is always done in local
// time, as the process's TZ setting was last read by tzset(). Every function
// is thread-safe and total: a time too far out for the system's local-time
// conversion is split as UTC, and day numbers that do not fit the 32-bit
// count are held at its limits.
#include <cstdint>

namespace corvell {

// 64-bit, so that times after January 2038 are represented.
using DT_Time = std::int64_t;
// A signed day count; 1 January 2000 is day 2451545.
using DT_JulianDay = std::int32_t;

// Year in full (1997), month 1 to 12, day 1 to 31.
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const CalendarDate&) const = default;
};

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const TimeOfDay&) const = default;
};

// The current time.
DT_Time DT_time();
// The local time of day of a time.
TimeOfDay DT_timetohms(DT_Time time);
// The local date of a time.
CalendarDate DT_timetogreg(DT_Time time);
// The Julian day number of the local date of a time.
DT_JulianDay DT_timetojd(DT_Time time);
// The Julian day number of a Gregorian date. Months outside 1 to 12 carry
// into the year and days outside the month count on from its first day, so
// (2000, 13, 1) is 1 January 2001 and (2000, 3, 0) is 29 February 2000.
// Years before year 0 are handled through whole 400-year cycles.
DT_JulianDay DT_gregtojd(int year, int month, int day);
// The Gregorian date of a Julian day number; the exact inverse of
// DT_gregtojd for every valid date.
CalendarDate DT_jdtogreg(DT_JulianDay day);

}  // namespace corvell
