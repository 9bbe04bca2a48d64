/*
 * Feeds date texts to DT_parsedate and compares the resulting seconds since 1970, where -1 means
 * that the text was refused. Most tests hold a table of cases, set a local time zone with ScopedTz
 * and pass the table to expectAll, which supplies a fixed reference time so that words such as
 * "tomorrow" have one right answer. The zone has to be in place before parsing, because texts that
 * name no zone are read as local time. The later tests cover daylight saving changes, comments,
 * very large input and the default reference time.
 */
#include "support/DateParser.h"

#include <gtest/gtest.h>

#include "common/ScopedTz.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>

using corvell::DT_parsedate;
using corvell::DT_Time;

namespace {

using corvell::test::ScopedTz;

// The rule string carries its own changeover dates, so the tests need no zone database: one hour
// ahead of UTC, with summer time from the last Sunday in March to the last Sunday in October.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Sunday 6 November 1994, 08:49:37 UTC, and its midnight.
constexpr DT_Time kNow = 784111777;
// 784111777 - 784080000 = 31777 seconds, which is 08:49:37.
constexpr DT_Time kMidnight = 784080000;
constexpr DT_Time kHour = 3600;
constexpr DT_Time kDay = 86400;
constexpr DT_Time kWeek = 7 * kDay;

struct Case {
    const char* text;
    DT_Time want;
};

void expectAll(const Case* begin, const Case* end, DT_Time now) {
    for (const Case* c = begin; c != end; ++c) {
        // The text is quoted in the trace so that empty input and outer spaces stay visible in a
        // failure message.
        SCOPED_TRACE(std::string("\"") + c->text + "\"");
        EXPECT_EQ(DT_parsedate(c->text, now), c->want);
    }
}

// The array size is deduced, so a case added to a table is run without changing a count.
template <std::size_t N>
void expectAll(const Case (&cases)[N], DT_Time now = kNow) {
    expectAll(cases, cases + N, now);
}

}  // namespace

TEST(DateParser, HeaderFormsServersSend) {
    ScopedTz tz("UTC0");
    // An offset is subtracted to reach UTC: 08:49:37 at -0500 is five hours later in UTC, and at
    // +0130 it is 90 minutes earlier.
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", kNow},   // RFC 1123
        {"Sunday, 06-Nov-94 08:49:37 GMT", kNow},  // RFC 850
        {"Sun Nov  6 08:49:37 1994", kNow},        // asctime, local time
        {"1994-11-06 08:49:37 GMT", kNow},         // ISO-like
        {"06 Nov 1994 08:49:37 GMT", kNow},
        {"Sun, 06 Nov 1994 08:49:37 +0000", kNow},
        {"Sun, 06 Nov 1994 08:49:37 -0500", kNow + 5 * kHour},
        {"Sun, 06 Nov 1994 08:49:37 +0130", kNow - 90 * 60},
        {"sun, 06 nov 1994 08:49:37 gmt", kNow},
        {"SUN, 06 NOV 1994 08:49:37 UTC", kNow},
        {"Sun,06 Nov 1994 08:49:37 GMT", kNow},
        {"  Sun, 06 Nov 1994 08:49:37 GMT \r\n", kNow},
        {"Tue, 19 Jan 2038 03:14:08 GMT", 2147483648LL},  // past the 32-bit count
        {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799LL},
    };
    expectAll(cases);
}

TEST(DateParser, ExplicitZonesDoNotDependOnLocalTime) {
    for (const char* zone : {"UTC0", "XST8", kCentralEurope}) {
        SCOPED_TRACE(zone);
        ScopedTz tz(zone);
        EXPECT_EQ(DT_parsedate("Sun, 06 Nov 1994 08:49:37 GMT", kNow), kNow);
        EXPECT_EQ(DT_parsedate("Sunday, 06-Nov-94 08:49:37 GMT", kNow), kNow);
        // 804592800 is noon in Central European summer time, 10:00 UTC, so noon GMT comes two
        // hours later.
        EXPECT_EQ(DT_parsedate("Jul 1, 1995 12:00 GMT", kNow), 804592800 + 2 * kHour);
    }
}

TEST(DateParser, TextsWithoutZoneAreLocal) {
    {
        ScopedTz tz("XST8");
        // XST8 is eight hours behind UTC, so 08:49:37 local is 16:49:37 UTC.
        EXPECT_EQ(DT_parsedate("Sun Nov  6 08:49:37 1994", kNow), kNow + 8 * kHour);
    }
    // Summer and winter dates each get their own offset, whatever the
    // reference time's season.
    ScopedTz tz(kCentralEurope);
    for (DT_Time now : {DT_Time{788958000} /* January */, DT_Time{804592800} /* July */}) {
        SCOPED_TRACE(now);
        // A named zone overrides the season: noon CET in July is 11:00 UTC, an hour after
        // 804592800, while MEST is two hours ahead of UTC and so agrees with the text that has no
        // zone.
        const Case cases[] = {
            {"Jul 1, 1995 12:00", 804592800},        {"Jan 1, 1995 12:00", 788958000},
            {"Sat Jul  1 12:00:00 1995", 804592800}, {"Jul 1, 1995 12:00 CET", 804592800 + kHour},
            {"Jul 1, 1995 12:00 MEST", 804592800},
        };
        expectAll(cases, now);
    }
}

TEST(DateParser, Zones) {
    ScopedTz tz("UTC0");
    // Zones behind UTC add hours to the result and zones ahead of it subtract them. In the
    // single-letter cases, A, I, K and M are 1, 9, 10 and 12 hours behind, N and Y are 1 and 12
    // hours ahead, and J is refused. A following "dst" turns EST's five hours into four, but is
    // refused after EDT, which already is a daylight name.
    const Case cases[] = {
        {"Nov 6, 1994 08:49:37 EST", kNow + 5 * kHour},
        {"Nov 6, 1994 08:49:37 EDT", kNow + 4 * kHour},  // daylight names take an hour off
        {"Nov 6, 1994 08:49:37 est dst", kNow + 4 * kHour},
        {"Nov 6, 1994 08:49:37 e.s.t.", kNow + 5 * kHour},
        {"Nov 6, 1994 08:49:37 CET", kNow - kHour},
        {"Nov 6, 1994 08:49:37 jst", kNow - 9 * kHour},
        {"Nov 6, 1994 08:49:37 nzdt", kNow - 13 * kHour},
        {"Nov 6, 1994 08:49:37 bst", kNow - kHour},
        {"Nov 6, 1994 08:49:37 idlw", kNow + 12 * kHour},
        {"Nov 6, 1994 08:49:37 Z", kNow},  // military zones
        {"Nov 6, 1994 08:49:37 A", kNow + kHour},
        {"Nov 6, 1994 08:49:37 i", kNow + 9 * kHour},
        {"Nov 6, 1994 08:49:37 K", kNow + 10 * kHour},
        {"Nov 6, 1994 08:49:37 m", kNow + 12 * kHour},
        {"Nov 6, 1994 08:49:37 N", kNow - kHour},
        {"Nov 6, 1994 08:49:37 Y", kNow - 12 * kHour},
        {"Nov 6, 1994 08:49:37 J", -1},
        {"Nov 6, 1994 08:49:37 xyz", -1},
        {"Nov 6, 1994 08:49:37 edt dst", -1},
        {"Nov 6, 1994 08:49:37 GMT GMT", -1},  // two zones
    };
    expectAll(cases);
}

TEST(DateParser, WordsAndAbbreviations) {
    ScopedTz tz("UTC0");
    // The reference day is a Sunday, so Wednesday is three days on; a weekday without a time means
    // its midnight.
    const DT_Time wednesday = kMidnight + 3 * kDay;
    const DT_Time sep5 = 810259200;
    // Names match in full, as three letters or in certain longer short forms such as "wednes",
    // "thurs" and "sept"; an arbitrary prefix such as "Wedn" is refused. "a.m." needs both of its
    // stops, as "p.m" shows.
    const Case cases[] = {
        {"Wednesday", wednesday},
        {"Wed", wednesday},
        {"Wed.", wednesday},
        {"wednes", wednesday},
        {"WED.,", wednesday},
        {"Wedn", -1},
        {"Sept 5, 1995", sep5},
        {"sep 5, 1995", sep5},
        {"Sep. 5, 1995", sep5},
        {"September 5, 1995", sep5},
        {"Sept. 5, 1995", -1},  // only three letters may carry the full stop
        {"Thu", kMidnight + 4 * kDay},
        {"thurs", kMidnight + 4 * kDay},
        {"tues", kMidnight + 2 * kDay},
        {"Nov 6, 1994 8 a.m.", kMidnight + 8 * kHour},
        {"Nov 6, 1994 8 A.M.", kMidnight + 8 * kHour},
        {"Nov 6, 1994 8 p.m", -1},
        {"Novembertwentysixthofthemonth", -1},
        {"hello", -1},
    };
    expectAll(cases);
}

TEST(DateParser, DateForms) {
    ScopedTz tz("UTC0");
    // With slashes the month comes first, and a date without a year takes it from the reference
    // time: "10/21" is 21 October 1994, 16 days before kMidnight. Once a time has been given, a
    // bare number can be the year, as in "Sat Oct 21 00:00 1995". Days are checked against the
    // real month length, so 29 February is refused in 1995 and in 2100, but accepted in 2000.
    const Case cases[] = {
        {"10/21/95", 814233600},
        {"10/21", 782697600},  // this year
        {"10/21/1995", 814233600},
        {"21 oct 1995", 814233600},
        {"21-oct-1995", 814233600},
        {"21 oct", 782697600},
        {"oct 21", 782697600},
        {"oct 21, 1995", 814233600},
        {"oct 21 1995", -1},  // 1995 on its own is a time of day, 19:95
        {"Sat Oct 21 00:00 1995", 814233600},
        {"1995-10-21", 814233600},
        {"19951021", 814233600},
        {"Nov 6, 94", kMidnight},
        {"Feb 29, 1996", 825552000},
        {"Feb 29, 2000", 951782400},
        {"Feb 29, 1995", -1},
        {"Feb 29, 2100", -1},
        {"Nov 31, 1994", -1},
        {"13/1/95", -1},
        {"0/1/95", -1},
        {"1/0/95", -1},
        {"1994-11", -1},
        {"Nov", -1},
        {"Nov 6 Nov 7", -1},  // two dates
        {"Jan 1, 10000", -1},
    };
    expectAll(cases);
}

TEST(DateParser, DatesBefore1970AreNotDates) {
    ScopedTz tz("UTC0");
    // Since -1 doubles as the refusal value, an absolute date before 1970 is refused as a whole.
    // The zone counts in this: 00:30 at +0100 on 1 January 1970 is 23:30 UTC on the day before.
    const Case cases[] = {
        {"Dec 31, 1969 23:59:59 GMT", -1},
        {"Jun 1, 1969", -1},
        {"Nov 6, 05", -1},  // two-digit years are 19xx
        {"Jan 1, 1970 00:30 +0100", -1},
        {"Jan 1, 1970 00:00:00 GMT", 0},
        {"Jan 1, 1970 00:00:01 GMT", 1},
        // The one real time that -1 would name is answered as 0; times
        // before it that come from relative amounts are kept.
        {"Jan 1, 1970 00:00:00 GMT -1 sec", 0},
        {"Jan 1, 1970 00:00:00 GMT -2 secs", -2},
    };
    expectAll(cases);
}

TEST(DateParser, TimesOfDay) {
    ScopedTz tz("UTC0");
    // A time without a date falls on the reference day. Three or more digits run together are
    // split into hour and minute, so "0849" is 08:49:00, or kNow - 37, while "8" alone is an hour.
    // Without a meridian the hour must be below 24, which is why "2400" is refused although "12
    // pm" gives hour 24.
    const Case cases[] = {
        {"8:49:37", kNow},
        {"08:49", kNow - 37},
        {"0849", kNow - 37},
        {"8", kMidnight + 8 * kHour},
        {"4:30 pm", kMidnight + 16 * kHour + 30 * 60},
        {"4:30:10pm", kMidnight + 16 * kHour + 30 * 60 + 10},
        {"4pm", kMidnight + 16 * kHour},
        {"4 am", kMidnight + 4 * kHour},
        // With a meridian every hour 1 to 12 is taken as it is, and "pm"
        // adds twelve: 12 pm is hour 24 and 12 am hour 12.
        {"12 pm", kMidnight + 24 * kHour},
        {"12 am", kMidnight + 12 * kHour},
        {"13 pm", -1},
        {"0 am", -1},
        {"0:00", kMidnight},
        {"23:59:59", kMidnight + kDay - 1},
        {"24:00", -1},
        {"12:60", -1},
        {"12:00:60", -1},
        {"2400", -1},
        {"8:49 9:49", -1},  // two times
        {"8:", -1},
        {"8:49:", -1},
        {"8/", -1},
    };
    expectAll(cases);
}

TEST(DateParser, RelativeAmounts) {
    ScopedTz tz("UTC0");
    // Relative amounts alone start from the full reference time, but after a date they start from
    // its midnight. "ago" turns round the amounts before it: 2 days 3 hours ago is 48 + 3 = 51
    // hours back. Months and years move the calendar date: two months from 6 November are 24 + 31
    // + 6 = 61 days. A unit without a number counts once, and a result such as 31 February is
    // refused instead of carried into March.
    const Case cases[] = {
        {"tomorrow", kNow + kDay},
        {"yesterday", kNow - kDay},
        {"today", kNow},
        {"now", kNow},
        {"", kMidnight},  // nothing at all is the start of today
        {"(just a comment)", kMidnight},
        {"3 days ago", kNow - 3 * kDay},
        {"2 days 3 hours ago", kNow - 51 * kHour},
        {"+1 week", kNow + kWeek},
        {"-2 hours", kNow - 2 * kHour},
        {"1 fortnight", kNow + 2 * kWeek},
        {"10 secs", kNow + 10},
        {"sec", kNow + 1},
        {"90 mins", kNow + 90 * 60},
        {"2 months", 789382177},
        {"1 year ago", 752575777},
        {"next week", kNow + 2 * kWeek},  // "next" is the ordinal 2
        {"last year", 752575777},
        {"this", kNow},
        {"Nov 6, 1994 tomorrow", kMidnight + kDay},
        {"Jan 15, 1995 GMT +1 month", 792806400},
        {"Jan 31, 1995 GMT +1 month", -1},  // there is no 31 February
        {"Jan 30, 1995 GMT +1 month", -1},
        {"Jan 15, 1980 -11 years", -1},
        {"ago", -1},
        {"3 ago", -1},
        {"-3", -1},
        {"-3 nov", -1},
    };
    expectAll(cases);
}

TEST(DateParser, Weekdays) {
    ScopedTz tz("UTC0");
    // A plain weekday is the first such day from today onwards, today included. "first" adds
    // nothing, "next" one week, "third" two weeks, and "last" takes one week off: Saturday is six
    // days ahead, so last Saturday is 6 - 7 = -1 day.
    const Case cases[] = {
        {"sunday", kMidnight},  // today is a Sunday
        {"first sunday", kMidnight},
        {"next sunday", kMidnight + kWeek},
        {"last sunday", kMidnight - kWeek},
        {"monday", kMidnight + kDay},
        {"third monday", kMidnight + kDay + 2 * kWeek},
        {"last saturday", kMidnight - kDay},
        {"saturday 10:00", kMidnight + 6 * kDay + 10 * kHour},
        {"Sun, 13 Nov 1994", kMidnight + kWeek},  // a date wins over its weekday
        {"sunday monday", -1},
    };
    expectAll(cases);
}

TEST(DateParser, DaylightSavingChangesKeepLocalTime) {
    ScopedTz tz(kCentralEurope);
    // Saturday 25 March 1995, 12:00 UTC; summer time starts the next night.
    const DT_Time saturday = 796132800;
    // From Saturday 13:00 local to Monday 00:00 is 35 hours on the clock, but only 34 pass because
    // the change skips one: 796132800 + 34 * 3600 = 796255200. In the second case, noon on 15
    // April is summer time, so it is 10:00 UTC although 15 March was still in winter time.
    const Case cases[] = {
        {"monday", 796255200},  // 27 March, 00:00 summer time
        {"Mar 15, 1995 +1 month 12:00", 797940000},
        {"tomorrow", saturday + kDay},  // relative seconds stay seconds
    };
    expectAll(cases, saturday);
}

TEST(DateParser, RelativeMonthsMoveTheLocalDate) {
    ScopedTz tz("XST-5");
    // 15 January, 00:00 UTC is 05:00 local; a month on is 15 February,
    // 05:00 local, whatever zone the text itself named.
    EXPECT_EQ(DT_parsedate("Jan 15, 1995 00:00 GMT +1 month", kNow), 792806400);
}

TEST(DateParser, Comments) {
    ScopedTz tz("UTC0");
    // Nested parentheses are counted, and an unclosed comment runs to the end of the text. A
    // closing one without an opening one is refused, as is trailing text like "; length=1024".
    const Case cases[] = {
        {"Sun, 06 Nov 1994 (a (nested) note) 08:49:37 GMT", kNow},
        {"Sun, 06 Nov 1994 08:49:37 GMT (unclosed", kNow},
        {"Sun, 06 Nov 1994 08:49:37 GMT (((", kNow},
        {"Sun, 06 Nov 1994 08:49:37 GMT )", -1},
        {"Sun, 06 Nov 1994 08:49:37 GMT; length=1024", -1},
    };
    expectAll(cases);
}

TEST(DateParser, HugeAndJunkInputAnswersQuickly) {
    ScopedTz tz("UTC0");
    const std::size_t mb = 1 << 20;
    struct Big {
        std::string text;
        DT_Time want;
    };
    // A megabyte of "(" is one unclosed comment, so it reads like empty text and gives the start
    // of the day.
    const Big cases[] = {
        {std::string(mb, 'a'), -1},        {std::string(mb, '9'), -1},        {std::string(mb, ')'), -1},
        {std::string(mb, '('), kMidnight}, {std::string(mb, '-'), kMidnight},  // signs without digits are dropped
    };
    for (const Big& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 1));
        EXPECT_EQ(DT_parsedate(c.text, kNow), c.want);
    }

    std::string repeated;
    // Repetition makes these texts fail: a second zone is refused, and the large amounts add up
    // far beyond the accepted years, where the answer has to be -1 and not a wrapped sum.
    for (const char* unit : {"gmt ", "9999999999 fortnights ", "99 years ", "2147483647 last monday "}) {
        SCOPED_TRACE(unit);
        repeated.clear();
        while (repeated.size() < mb) repeated += unit;
        EXPECT_EQ(DT_parsedate(repeated, kNow), -1);
    }
    repeated.clear();
    while (repeated.size() < mb) repeated += "1 sec ";
    // "1 sec " has six characters and the loop adds whole units until the size reaches 1048576, so
    // the count is rounded up: 174762 full units leave 4 characters, giving 174763 seconds.
    EXPECT_EQ(DT_parsedate(repeated, kNow), kNow + static_cast<DT_Time>(mb / 6 + (mb % 6 ? 1 : 0)));

    // A fixed seed gives the same junk on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string junk(mb, '\0');
    for (char& ch : junk) ch = static_cast<char>(random());
    const DT_Time got = DT_parsedate(junk, kNow);
    // 253402300800 is the first second after 31 December 9999, the last date that
    // HeaderFormsServersSend accepts.
    EXPECT_TRUE(got == -1 || (got >= 0 && got < 253402300800LL)) << got;
    // The explicit length of 30 keeps the text behind the NUL. A parser that stopped at the NUL
    // would see a valid date and answer kMidnight.
    EXPECT_EQ(DT_parsedate(std::string("Sun, 06 Nov 1994\0 08:49:37 GMT", 30), kNow), -1);
}

TEST(DateParser, ReferenceTimeDefaultsToTheClock) {
    ScopedTz tz("UTC0");
    // The clock is read before parsing, which makes this a lower bound; the five seconds above it
    // allow for a slow machine.
    const DT_Time before = static_cast<DT_Time>(std::time(nullptr));
    const DT_Time got = DT_parsedate("tomorrow");
    EXPECT_GE(got, before + kDay);
    EXPECT_LE(got, before + kDay + 5);
    EXPECT_EQ(DT_parsedate("Sun, 06 Nov 1994 08:49:37 GMT"), kNow);
}
