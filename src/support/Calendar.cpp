#include "support/Calendar.h"

#include <chrono>
#include <ctime>
#include <limits>

namespace corvell {
namespace {

static_assert(sizeof(std::time_t) >= sizeof(DT_Time), "times after 2038 need a 64-bit time_t");

constexpr std::int64_t kCycleDays = 146097;  // days in 400 Gregorian years
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kEpochDay = 2440588;  // 1 January 1970

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Day 0 of month m (3 to 14, January and February counted as months 13
// and 14) of the March-based year y, y >= 0. The integer forms are exact:
// floor(30.6m - 32.39), floor(365.25y) and floor(0.75 floor(y/100) + 0.8).
constexpr std::int64_t monthDayZero(std::int64_t y, std::int64_t m) {
    return floorDiv(3060 * m - 3239, 100) + (1461 * y) / 4 - (75 * (y / 100) + 80) / 100 + 1721060;
}

constexpr std::int64_t gregToJd(std::int64_t year, std::int64_t month, std::int64_t day) {
    const std::int64_t carry = floorDiv(month - 1, 12);
    year += carry;
    month -= carry * 12;
    if (month < 3) {
        month += 12;
        year -= 1;
    }
    // The formula's floors hold only for years from 0 on; the calendar
    // repeats every 400 years, so earlier years borrow whole cycles.
    std::int64_t cycles = 0;
    if (year < 0) {
        cycles = (-year + 399) / 400;
        year += cycles * 400;
    }
    return monthDayZero(year, month) + day - cycles * kCycleDays;
}

DT_JulianDay clampDay(std::int64_t day) {
    if (day > std::numeric_limits<DT_JulianDay>::max()) return std::numeric_limits<DT_JulianDay>::max();
    if (day < std::numeric_limits<DT_JulianDay>::min()) return std::numeric_limits<DT_JulianDay>::min();
    return static_cast<DT_JulianDay>(day);
}

bool splitLocal(DT_Time time, std::tm& out) {
    const std::time_t t = static_cast<std::time_t>(time);
    return localtime_r(&t, &out) != nullptr;
}

}  // namespace

DT_Time DT_time() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

TimeOfDay DT_timetohms(DT_Time time) {
    std::tm tm{};
    if (splitLocal(time, tm)) return {tm.tm_hour, tm.tm_min, tm.tm_sec};
    std::int64_t second = time % kSecondsPerDay;
    if (second < 0) second += kSecondsPerDay;
    return {static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60), static_cast<int>(second % 60)};
}

DT_JulianDay DT_timetojd(DT_Time time) {
    std::tm tm{};
    if (splitLocal(time, tm)) return clampDay(gregToJd(tm.tm_year + std::int64_t{1900}, tm.tm_mon + 1, tm.tm_mday));
    return clampDay(floorDiv(time, kSecondsPerDay) + kEpochDay);
}

CalendarDate DT_timetogreg(DT_Time time) { return DT_jdtogreg(DT_timetojd(time)); }

DT_JulianDay DT_gregtojd(int year, int month, int day) { return clampDay(gregToJd(year, month, day)); }

CalendarDate DT_jdtogreg(DT_JulianDay day) {
    std::int64_t j = day;
    const std::int64_t first = monthDayZero(0, 3) + 1;  // 1 March of year 0
    std::int64_t cycles = 0;
    if (j < first) {
        cycles = (first - j + kCycleDays - 1) / kCycleDays;
        j += cycles * kCycleDays;
    }
    // Estimate the March-based year, then settle it against the formula
    // itself so that the result inverts DT_gregtojd exactly.
    std::int64_t y = (j - first) * 400 / kCycleDays;
    while (y > 0 && monthDayZero(y, 3) + 1 > j) --y;
    while (monthDayZero(y + 1, 3) + 1 <= j) ++y;
    std::int64_t m = 3;
    while (m < 14 && monthDayZero(y, m + 1) + 1 <= j) ++m;
    const std::int64_t d = j - monthDayZero(y, m);
    if (m > 12) {
        m -= 12;
        y += 1;
    }
    return {static_cast<int>(y - cycles * 400), static_cast<int>(m), static_cast<int>(d)};
}

}  // namespace corvell
