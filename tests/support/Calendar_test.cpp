/*
 * Checks the conversions between Gregorian dates, day numbers and clock times. Fixed pairs anchor
 * the day count, a long walk compares it with an independent month table, and further tests push
 * it to out-of-range months, distant years and the limits of its types. Time splitting depends on
 * the process's time zone, so those tests hold a ScopedTz while they convert.
 */
#include "support/Calendar.h"

#include <gtest/gtest.h>

#include "common/ScopedTz.h"

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

using corvell::CalendarDate;
using corvell::DT_gregtojd;
using corvell::DT_jdtogreg;
using corvell::DT_JulianDay;
using corvell::DT_Time;
using corvell::DT_time;
using corvell::DT_timetogreg;
using corvell::DT_timetohms;
using corvell::DT_timetojd;
using corvell::TimeOfDay;

namespace {

using corvell::test::ScopedTz;

std::string show(const CalendarDate& d) {
    return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year through the 400 rule,
// while 2100 is not, so its February has 28 days.
int daysIn(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

TEST(Calendar, KnownJulianDays) {
    struct Case {
        int year, month, day;
        DT_JulianDay jd;
    };
    // Years are counted with a year 0: 31 December of year -1 is day 1721059 and 1 January of year
    // 0 is the next one, 1721060.
    const Case cases[] = {
        {2000, 1, 1, 2451545},   {2000, 2, 29, 2451604}, {2000, 3, 1, 2451605},   {1970, 1, 1, 2440588},
        {1858, 11, 17, 2400001}, {1600, 3, 1, 2305508},  {1582, 10, 15, 2299161}, {2100, 3, 1, 2488129},
        {-4713, 11, 24, 0},  // day 0, in the proleptic Gregorian calendar
        {0, 1, 1, 1721060},      {-1, 12, 31, 1721059},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show({c.year, c.month, c.day}));
        EXPECT_EQ(DT_gregtojd(c.year, c.month, c.day), c.jd);
        EXPECT_EQ(DT_jdtogreg(c.jd), (CalendarDate{c.year, c.month, c.day}));
    }
}

// Walks day by day through more than three thousand years, across year 0,
// and checks both directions against plain Gregorian counting.
TEST(Calendar, DayByDayAgainstGregorianCounting) {
    CalendarDate date{-1200, 1, 1};
    // The walk takes its first day number from the function under test, so it proves that days
    // follow each other correctly; the absolute count rests on KnownJulianDays.
    DT_JulianDay jd = DT_gregtojd(date.year, date.month, date.day);
    for (; date.year < 2500; ++jd) {
        const CalendarDate got = DT_jdtogreg(jd);
        // The test stops at the first mismatch, since one slip would otherwise repeat for the rest
        // of well over a million days.
        if (got != date) {
            ADD_FAILURE() << "day " << jd << " gives " << show(got) << ", want " << show(date);
            return;
        }
        const DT_JulianDay back = DT_gregtojd(date.year, date.month, date.day);
        if (back != jd) {
            ADD_FAILURE() << show(date) << " gives " << back << ", want " << jd;
            return;
        }
        // Adding 4000 years, ten whole cycles of 400, makes a negative year positive without
        // changing its leap pattern: -1200 becomes 2800, and both are leap years.
        if (++date.day > daysIn(date.year < 0 ? date.year + 400 * 10 : date.year, date.month)) {
            date.day = 1;
            if (++date.month > 12) {
                date.month = 1;
                ++date.year;
            }
        }
    }
}

TEST(Calendar, EarlierYearsMoveByWholeCycles) {
    for (int year : {-1, -400, -401, -12345, -2000000}) {
        SCOPED_TRACE(year);
        // A cycle of 400 years has 400 * 365 + 97 leap days = 146097 days.
        EXPECT_EQ(DT_gregtojd(year, 3, 1), DT_gregtojd(year + 400, 3, 1) - 146097);
        EXPECT_EQ(DT_jdtogreg(DT_gregtojd(year, 1, 1)), (CalendarDate{year, 1, 1}));
    }
}

TEST(Calendar, MonthsAndDaysOutsideTheirRangeCarry) {
    EXPECT_EQ(DT_gregtojd(2000, 13, 1), DT_gregtojd(2001, 1, 1));
    EXPECT_EQ(DT_gregtojd(2000, 0, 1), DT_gregtojd(1999, 12, 1));
    // Month 1 is January 2000, so month -11 lies twelve months earlier, in January 1999.
    EXPECT_EQ(DT_gregtojd(2000, -11, 1), DT_gregtojd(1999, 1, 1));
    EXPECT_EQ(DT_gregtojd(2000, 3, 0), DT_gregtojd(2000, 2, 29));
    EXPECT_EQ(DT_gregtojd(2000, 1, 32), DT_gregtojd(2000, 2, 1));
}

TEST(Calendar, ExtremeDayNumbersStayWhole) {
    for (DT_JulianDay jd : {std::numeric_limits<DT_JulianDay>::max(), std::numeric_limits<DT_JulianDay>::min(),
                            DT_JulianDay{-1}, DT_JulianDay{1}}) {
        SCOPED_TRACE(jd);
        const CalendarDate d = DT_jdtogreg(jd);
        EXPECT_GE(d.month, 1);
        EXPECT_LE(d.month, 12);
        EXPECT_GE(d.day, 1);
        EXPECT_LE(d.day, 31);
        // The round trip at both ends of the type would expose an overflow in an intermediate
        // step, which the range checks above could miss.
        EXPECT_EQ(DT_gregtojd(d.year, d.month, d.day), jd);
    }
    // Beyond the count the answer is held at its limits instead of wrapping.
    EXPECT_EQ(DT_gregtojd(std::numeric_limits<int>::max(), 12, 31), std::numeric_limits<DT_JulianDay>::max());
    EXPECT_EQ(DT_gregtojd(std::numeric_limits<int>::min(), 1, 1), std::numeric_limits<DT_JulianDay>::min());
}

TEST(Calendar, SplitsTimesInLocalTime) {
    struct Case {
        const char* tz;
        DT_Time time;
        CalendarDate date;
        TimeOfDay hms;
    };
    // POSIX zone strings count hours west of UTC: XST8 is eight hours behind, so 08:49:37 becomes
    // 00:49:37, and XST-9 is nine ahead, giving 17:49:37. Time -1 must round down to 23:59:59 of
    // the day before, not towards zero.
    const Case cases[] = {
        {"UTC0", 784111777, {1994, 11, 6}, {8, 49, 37}},
        {"UTC0", 0, {1970, 1, 1}, {0, 0, 0}},
        {"UTC0", -1, {1969, 12, 31}, {23, 59, 59}},
        {"UTC0", 2147483648LL, {2038, 1, 19}, {3, 14, 8}},  // past the 32-bit count
        {"UTC0", 4102444800LL, {2100, 1, 1}, {0, 0, 0}},
        {"XST8", 784111777, {1994, 11, 6}, {0, 49, 37}},
        {"XST8", 784080000, {1994, 11, 5}, {16, 0, 0}},
        {"XST-9", 784111777, {1994, 11, 6}, {17, 49, 37}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 804592800, {1995, 7, 1}, {12, 0, 0}},  // summer time
        {"CET-1CEST,M3.5.0,M10.5.0/3", 788958000, {1995, 1, 1}, {12, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.time));
        ScopedTz tz(c.tz);
        EXPECT_EQ(DT_timetogreg(c.time), c.date);
        EXPECT_EQ(DT_timetohms(c.time), c.hms);
        EXPECT_EQ(DT_timetojd(c.time), DT_gregtojd(c.date.year, c.date.month, c.date.day));
    }
}

TEST(Calendar, TimesBeyondLocalConversionSplitAsUtc) {
    ScopedTz tz("UTC0");
    const DT_Time huge = std::numeric_limits<DT_Time>::max();
    EXPECT_EQ(DT_timetojd(huge), std::numeric_limits<DT_JulianDay>::max());
    const TimeOfDay hms = DT_timetohms(std::numeric_limits<DT_Time>::min());
    // The remainder of a negative number is negative in C++, so a plain modulo would give an hour
    // below 0 here.
    EXPECT_GE(hms.hour, 0);
    EXPECT_LT(hms.hour, 24);
}

TEST(Calendar, CurrentTimeIsTheSystemClock) {
    const DT_Time before = static_cast<DT_Time>(std::time(nullptr));
    const DT_Time now = DT_time();
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 5);
}
