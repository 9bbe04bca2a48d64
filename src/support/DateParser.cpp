#include "support/DateParser.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "support/Ascii.h"

namespace corvell {
namespace {

using Int = std::int64_t;

constexpr Int kSecondsPerDay = 86400;
constexpr Int kEpochDay = 2440588;  // Julian day of 1 January 1970
constexpr Int kFirstYear = 1970;
constexpr Int kLastYear = 9999;
// Results must lie between 1 January of year 1 and 1 January 10000 (UTC).
constexpr Int kMinTime = -62135596800;
constexpr Int kMaxTime = 253402300800;
// Numbers are held at this value instead of overflowing; no date field or
// amount that large is meaningful.
constexpr Int kMaxNumber = 2147483647;
// Relative totals are held within this bound, far beyond kMaxTime, so that
// adding them to a start time cannot overflow.
constexpr Int kMaxRelative = Int{1} << 61;
// Words are compared on their first characters only.
constexpr std::size_t kMaxWord = 19;

enum class Tok {
    End,
    UNumber,
    SNumber,
    Month,
    Day,
    Zone,
    DayZone,
    Dst,
    Meridian,
    MinuteUnit,
    SecUnit,
    MonthUnit,
    Ago,
    Word,  // unrecognised
    Char,
};

enum class Meridian { H24, Am, Pm };
enum class DstMode { On, Off, Maybe };

struct Token {
    Tok type = Tok::End;
    Int value = 0;
    char ch = 0;
};

struct Entry {
    std::string_view name;
    Tok type;
    int value;
};

constexpr Entry kMonthDayTable[] = {
    {"january", Tok::Month, 1},   {"february", Tok::Month, 2}, {"march", Tok::Month, 3},
    {"april", Tok::Month, 4},     {"may", Tok::Month, 5},      {"june", Tok::Month, 6},
    {"july", Tok::Month, 7},      {"august", Tok::Month, 8},   {"september", Tok::Month, 9},
    {"sept", Tok::Month, 9},      {"october", Tok::Month, 10}, {"november", Tok::Month, 11},
    {"december", Tok::Month, 12}, {"sunday", Tok::Day, 0},     {"monday", Tok::Day, 1},
    {"tuesday", Tok::Day, 2},     {"tues", Tok::Day, 2},       {"wednesday", Tok::Day, 3},
    {"wednes", Tok::Day, 3},      {"thursday", Tok::Day, 4},   {"thur", Tok::Day, 4},
    {"thurs", Tok::Day, 4},       {"friday", Tok::Day, 5},     {"saturday", Tok::Day, 6},
};

// Minutes west of Greenwich; daylight names carry the zone's standard
// offset and switch daylight saving on.
constexpr Entry kZoneTable[] = {
    {"gmt", Tok::Zone, 0},        {"ut", Tok::Zone, 0},         {"utc", Tok::Zone, 0},
    {"wet", Tok::Zone, 0},        {"wat", Tok::Zone, 60},       {"at", Tok::Zone, 120},
    {"ast", Tok::Zone, 240},      {"est", Tok::Zone, 300},      {"cst", Tok::Zone, 360},
    {"mst", Tok::Zone, 420},      {"pst", Tok::Zone, 480},      {"yst", Tok::Zone, 540},
    {"hst", Tok::Zone, 600},      {"cat", Tok::Zone, 600},      {"ahst", Tok::Zone, 600},
    {"nt", Tok::Zone, 660},       {"idlw", Tok::Zone, 720},     {"cet", Tok::Zone, -60},
    {"met", Tok::Zone, -60},      {"mewt", Tok::Zone, -60},     {"swt", Tok::Zone, -60},
    {"fwt", Tok::Zone, -60},      {"eet", Tok::Zone, -120},     {"bt", Tok::Zone, -180},
    {"zp4", Tok::Zone, -240},     {"zp5", Tok::Zone, -300},     {"zp6", Tok::Zone, -360},
    {"wast", Tok::Zone, -420},    {"cct", Tok::Zone, -480},     {"jst", Tok::Zone, -540},
    {"east", Tok::Zone, -600},    {"gst", Tok::Zone, -600},     {"nzt", Tok::Zone, -720},
    {"nzst", Tok::Zone, -720},    {"idle", Tok::Zone, -720},    {"bst", Tok::DayZone, 0},
    {"adt", Tok::DayZone, 240},   {"edt", Tok::DayZone, 300},   {"cdt", Tok::DayZone, 360},
    {"mdt", Tok::DayZone, 420},   {"pdt", Tok::DayZone, 480},   {"ydt", Tok::DayZone, 540},
    {"hdt", Tok::DayZone, 600},   {"mest", Tok::DayZone, -60},  {"sst", Tok::DayZone, -60},
    {"fst", Tok::DayZone, -60},   {"wadt", Tok::DayZone, -420}, {"eadt", Tok::DayZone, -600},
    {"nzdt", Tok::DayZone, -720},
};

constexpr Entry kUnitTable[] = {
    {"year", Tok::MonthUnit, 12},     {"month", Tok::MonthUnit, 1},   {"fortnight", Tok::MinuteUnit, 20160},
    {"week", Tok::MinuteUnit, 10080}, {"day", Tok::MinuteUnit, 1440}, {"hour", Tok::MinuteUnit, 60},
    {"minute", Tok::MinuteUnit, 1},   {"min", Tok::MinuteUnit, 1},    {"second", Tok::SecUnit, 1},
    {"sec", Tok::SecUnit, 1},
};

// "second" is missing from the ordinals on purpose: the word is the unit.
constexpr Entry kOtherTable[] = {
    {"tomorrow", Tok::MinuteUnit, 1440},
    {"yesterday", Tok::MinuteUnit, -1440},
    {"today", Tok::MinuteUnit, 0},
    {"now", Tok::MinuteUnit, 0},
    {"this", Tok::MinuteUnit, 0},
    {"last", Tok::UNumber, -1},
    {"next", Tok::UNumber, 2},
    {"first", Tok::UNumber, 1},
    {"third", Tok::UNumber, 3},
    {"fourth", Tok::UNumber, 4},
    {"fifth", Tok::UNumber, 5},
    {"sixth", Tok::UNumber, 6},
    {"seventh", Tok::UNumber, 7},
    {"eighth", Tok::UNumber, 8},
    {"ninth", Tok::UNumber, 9},
    {"tenth", Tok::UNumber, 10},
    {"eleventh", Tok::UNumber, 11},
    {"twelfth", Tok::UNumber, 12},
    {"ago", Tok::Ago, 1},
};

template <std::size_t N>
std::optional<Token> findExact(const Entry (&table)[N], std::string_view word) {
    for (const Entry& e : table)
        if (e.name == word) return Token{e.type, e.value, 0};
    return std::nullopt;
}

// Military zones: "a" to "i" one to nine hours west, "k" to "m" ten to twelve
// hours west, "n" to "y" one to twelve hours east, "z" Greenwich; "j" is none.
std::optional<Token> militaryZone(char c) {
    if (c >= 'a' && c <= 'i') return Token{Tok::Zone, Int{c - 'a' + 1} * 60, 0};
    if (c >= 'k' && c <= 'm') return Token{Tok::Zone, Int{c - 'k' + 10} * 60, 0};
    if (c >= 'n' && c <= 'y') return Token{Tok::Zone, -Int{c - 'n' + 1} * 60, 0};
    if (c == 'z') return Token{Tok::Zone, 0, 0};
    return std::nullopt;
}

// The word is already in small letters. The order of the tables decides
// between readings: "mar" is March before anything else, "sec" falls
// through to the units, "s" to the military zones.
Token lookupWord(std::string& word) {
    if (word == "am" || word == "a.m.") return {Tok::Meridian, static_cast<Int>(Meridian::Am), 0};
    if (word == "pm" || word == "p.m.") return {Tok::Meridian, static_cast<Int>(Meridian::Pm), 0};

    // Three letters, or three letters and a full stop, abbreviate a month
    // or weekday; the full stop is gone for every later lookup.
    bool abbrev = false;
    if (word.size() == 3) {
        abbrev = true;
    } else if (word.size() == 4 && word[3] == '.') {
        abbrev = true;
        word.resize(3);
    }
    for (const Entry& e : kMonthDayTable) {
        if (abbrev ? e.name.substr(0, 3) == word : e.name == word) return {e.type, e.value, 0};
    }

    if (auto t = findExact(kZoneTable, word)) return *t;
    if (word == "dst") return {Tok::Dst, 0, 0};
    if (auto t = findExact(kUnitTable, word)) return *t;
    if (word.size() > 1 && word.back() == 's') {
        if (auto t = findExact(kUnitTable, std::string_view(word).substr(0, word.size() - 1))) return *t;
    }
    if (auto t = findExact(kOtherTable, word)) return *t;
    if (word.size() == 1) {
        if (auto t = militaryZone(word[0])) return *t;
    }

    std::string bare;
    for (char c : word)
        if (c != '.') bare.push_back(c);
    if (bare.size() != word.size()) {
        if (auto t = findExact(kZoneTable, bare)) return *t;
    }
    return {Tok::Word, 0, 0};
}

class Lexer {
public:
    explicit Lexer(std::string_view text) : m_text(text) { m_word.reserve(kMaxWord); }

    // NOLINTNEXTLINE(readability-function-cognitive-complexity): one state machine over the characters
    Token next() {
        const std::size_t n = m_text.size();
        for (;;) {
            while (m_pos < n && ascii::isSpace(m_text[m_pos])) ++m_pos;
            if (m_pos >= n) return {};
            const char c = m_text[m_pos];

            if (ascii::isDigit(c) || c == '-' || c == '+') {
                bool isSigned = false;
                bool negative = false;
                if (!ascii::isDigit(c)) {
                    isSigned = true;
                    negative = c == '-';
                    ++m_pos;
                    // A sign without a digit after it is dropped.
                    if (m_pos >= n || !ascii::isDigit(m_text[m_pos])) continue;
                }
                Int value = 0;
                for (; m_pos < n && ascii::isDigit(m_text[m_pos]); ++m_pos) {
                    if (value < kMaxNumber) value = std::min(kMaxNumber, value * 10 + (m_text[m_pos] - '0'));
                }
                if (!isSigned) return {Tok::UNumber, value, 0};
                return {Tok::SNumber, negative ? -value : value, 0};
            }

            if (ascii::isAlpha(c)) {
                m_word.clear();
                for (; m_pos < n && (ascii::isAlpha(m_text[m_pos]) || m_text[m_pos] == '.'); ++m_pos) {
                    if (m_word.size() < kMaxWord) m_word.push_back(ascii::toLower(m_text[m_pos]));
                }
                return lookupWord(m_word);
            }

            if (c != '(') {
                ++m_pos;
                return {Tok::Char, 0, c};
            }

            // A comment, nested to any depth; one left open ends the text.
            Int depth = 0;
            do {
                if (m_pos >= n) return {};
                const char d = m_text[m_pos++];
                if (d == '(') ++depth;
                else if (d == ')') --depth;
            } while (depth > 0);
        }
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::string m_word;
};

Int clampRelative(Int v) { return v > kMaxRelative ? kMaxRelative : (v < -kMaxRelative ? -kMaxRelative : v); }

// What the text said; fields not given keep the reference values.
struct Fields {
    Int year = 0;
    Int month = 0;
    Int day = 0;
    Int hour = 0;
    Int minutes = 0;
    Int seconds = 0;
    Meridian meridian = Meridian::H24;
    DstMode dst = DstMode::Maybe;
    Int zone = 0;  // minutes west
    Int relSeconds = 0;
    Int relMonths = 0;
    Int dayOrdinal = 0;
    Int dayNumber = 0;
    int haveTime = 0;
    int haveZone = 0;
    int haveDate = 0;
    int haveDay = 0;
    int haveRel = 0;
};

// One pass over the tokens, an item at a time, deciding each item on one
// token of lookahead. Where an item could end or go on, it goes on: "6 nov
// 1994" is one date, "10:30 -0500" a time with a numeric zone.
class Parser {
public:
    Parser(std::string_view text, Fields& fields) : m_lex(text), m_f(fields) {}

    // False on a syntax error, or as soon as the text holds more than one
    // time, zone, date or weekday, which can never make a valid date.
    bool run() {
        while (peek().type != Tok::End) {
            if (!item()) return false;
            if (m_f.haveTime > 1 || m_f.haveZone > 1 || m_f.haveDate > 1 || m_f.haveDay > 1) return false;
        }
        return true;
    }

private:
    const Token& peek() {
        if (!m_hasLook) {
            m_look = m_lex.next();
            m_hasLook = true;
        }
        return m_look;
    }

    Token take() {
        peek();
        m_hasLook = false;
        return m_look;
    }

    bool peekChar(char c) {
        const Token& t = peek();
        return t.type == Tok::Char && t.ch == c;
    }

    static bool isUnit(Tok t) { return t == Tok::MinuteUnit || t == Tok::SecUnit || t == Tok::MonthUnit; }

    bool item() {
        const Token t = take();
        switch (t.type) {
            case Tok::Zone:
                m_f.zone = t.value;
                m_f.dst = DstMode::Off;
                if (peek().type == Tok::Dst) {
                    take();
                    m_f.dst = DstMode::On;
                }
                ++m_f.haveZone;
                return true;
            case Tok::DayZone:
                m_f.zone = t.value;
                m_f.dst = DstMode::On;
                ++m_f.haveZone;
                return true;
            case Tok::Day:
                if (peekChar(',')) take();
                m_f.dayOrdinal = 1;
                m_f.dayNumber = t.value;
                ++m_f.haveDay;
                return true;
            case Tok::Month: {
                const Token day = take();
                if (day.type != Tok::UNumber) return false;
                m_f.month = t.value;
                m_f.day = day.value;
                if (peekChar(',')) {
                    take();
                    const Token year = take();
                    if (year.type != Tok::UNumber) return false;
                    m_f.year = year.value;
                }
                ++m_f.haveDate;
                return true;
            }
            case Tok::MinuteUnit:
            case Tok::SecUnit:
            case Tok::MonthUnit: return relative(1, t);
            case Tok::SNumber: {
                const Token unit = take();
                if (!isUnit(unit.type)) return false;
                return relative(t.value, unit);
            }
            case Tok::UNumber: return afterNumber(t.value);
            default: return false;
        }
    }

    bool afterNumber(Int n) {
        const Token next = peek();
        switch (next.type) {
            case Tok::Meridian:
                take();
                setTime(n, 0, 0, static_cast<Meridian>(next.value));
                return true;
            case Tok::Char:
                if (next.ch == ':') return clockTime(n);
                if (next.ch == '/') return slashDate(n);
                break;
            case Tok::SNumber: {
                // yyyy-mm-dd
                take();
                const Token day = take();
                if (day.type != Tok::SNumber) return false;
                m_f.year = n;
                m_f.month = -next.value;
                m_f.day = -day.value;
                ++m_f.haveDate;
                return true;
            }
            case Tok::Month:
                // 6 nov, 6 nov 1994, 06-nov-94
                take();
                m_f.day = n;
                m_f.month = next.value;
                if (peek().type == Tok::SNumber) m_f.year = -take().value;
                else if (peek().type == Tok::UNumber) m_f.year = take().value;
                ++m_f.haveDate;
                return true;
            case Tok::Day:
                take();
                m_f.dayOrdinal = n;
                m_f.dayNumber = next.value;
                ++m_f.haveDay;
                return true;
            case Tok::MinuteUnit:
            case Tok::SecUnit:
            case Tok::MonthUnit: take(); return relative(n, next);
            default: break;
        }
        bareNumber(n);
        return true;
    }

    // h:mm or h:mm:ss, then a meridian or a numeric zone (+hhmm / -hhmm).
    bool clockTime(Int hour) {
        take();  // ':'
        const Token minutes = take();
        if (minutes.type != Tok::UNumber) return false;
        Int seconds = 0;
        if (peekChar(':')) {
            take();
            const Token s = take();
            if (s.type != Tok::UNumber) return false;
            seconds = s.value;
        }
        Meridian meridian = Meridian::H24;
        if (peek().type == Tok::Meridian) {
            meridian = static_cast<Meridian>(take().value);
        } else if (peek().type == Tok::SNumber) {
            const Int offset = take().value;
            m_f.dst = DstMode::Off;
            m_f.zone = -(offset % 100 + (offset / 100) * 60);
        }
        setTime(hour, minutes.value, seconds, meridian);
        return true;
    }

    // m/d or m/d/y
    bool slashDate(Int month) {
        take();  // '/'
        const Token day = take();
        if (day.type != Tok::UNumber) return false;
        m_f.month = month;
        m_f.day = day.value;
        if (peekChar('/')) {
            take();
            const Token year = take();
            if (year.type != Tok::UNumber) return false;
            m_f.year = year.value;
        }
        ++m_f.haveDate;
        return true;
    }

    // A number on its own: the year after a date and a time, a yyyymmdd
    // date when above 10000, else a time of day as h or hhmm.
    void bareNumber(Int n) {
        if (m_f.haveTime && m_f.haveDate && !m_f.haveRel) {
            m_f.year = n;
        } else if (n > 10000) {
            ++m_f.haveDate;
            m_f.day = n % 100;
            m_f.month = (n / 100) % 100;
            m_f.year = n / 10000;
        } else if (n < 100) {
            setTime(n, 0, 0, Meridian::H24);
        } else {
            setTime(n / 100, n % 100, 0, Meridian::H24);
        }
    }

    void setTime(Int hour, Int minutes, Int seconds, Meridian meridian) {
        m_f.hour = hour;
        m_f.minutes = minutes;
        m_f.seconds = seconds;
        m_f.meridian = meridian;
        ++m_f.haveTime;
    }

    // "ago" turns round every relative amount seen so far, not only the
    // last one: "2 days 3 hours ago" goes back 51 hours.
    bool relative(Int count, const Token& unit) {
        switch (unit.type) {
            case Tok::MinuteUnit: m_f.relSeconds = clampRelative(m_f.relSeconds + count * unit.value * 60); break;
            case Tok::SecUnit: m_f.relSeconds = clampRelative(m_f.relSeconds + count); break;
            default: m_f.relMonths = clampRelative(m_f.relMonths + count * unit.value); break;
        }
        if (peek().type == Tok::Ago) {
            take();
            m_f.relSeconds = -m_f.relSeconds;
            m_f.relMonths = -m_f.relMonths;
        }
        ++m_f.haveRel;
        return true;
    }

    Lexer m_lex;
    Fields& m_f;
    Token m_look;
    bool m_hasLook = false;
};

Int floorDiv(Int a, Int b) {
    const Int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::optional<std::tm> splitLocal(Int time) {
    std::tm tm{};
    const std::time_t t = static_cast<std::time_t>(time);
    if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
    return tm;
}

bool dstInForce(Int time) {
    const auto tm = splitLocal(time);
    return tm && tm->tm_isdst > 0;
}

bool inRange(Int time) { return time >= kMinTime && time <= kMaxTime; }

// Seconds into the day for a clock reading; -1 when out of range. With a
// meridian the hours run 1 to 12 and "pm" adds twelve to every one of them.
Int toSeconds(Int hours, Int minutes, Int seconds, Meridian meridian) {
    if (minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return -1;
    switch (meridian) {
        case Meridian::H24:
            if (hours < 0 || hours > 23) return -1;
            break;
        case Meridian::Am:
            if (hours < 1 || hours > 12) return -1;
            break;
        case Meridian::Pm:
            if (hours < 1 || hours > 12) return -1;
            hours += 12;
            break;
    }
    return (hours * 60 + minutes) * 60 + seconds;
}

// A full year, date, time of day and zone (minutes west) into a time; -1
// when any part is out of range.
Int convert(Int month, Int day, Int year, Int hours, Int minutes, Int seconds, Meridian meridian, DstMode dst,
            Int zone) {
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1) return -1;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    static constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const Int monthDays = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > monthDays) return -1;
    const Int tod = toSeconds(hours, minutes, seconds, meridian);
    if (tod < 0) return -1;
    const Int days = DT_gregtojd(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)) - kEpochDay;
    Int t = days * kSecondsPerDay + zone * 60 + tod;
    if (dst == DstMode::On || (dst == DstMode::Maybe && dstInForce(t))) t -= 3600;
    return t;
}

// The way from start to future, corrected so that a change of daylight
// saving between the two keeps the local hour.
Int dstCorrect(Int start, Int future) {
    const auto a = splitLocal(start);
    const auto b = splitLocal(future);
    if (!a || !b) return future - start;
    const Int startHour = (a->tm_hour + 1) % 24;
    const Int futureHour = (b->tm_hour + 1) % 24;
    return (future - start) + (startHour - futureHour) * 3600;
}

// The offset that moves start by the given number of months in local time,
// keeping the day of the month and the time of day; nullopt when the day
// does not exist in the target month or the target year is out of range.
std::optional<Int> relativeMonth(Int start, Int months, Int localZone) {
    if (months == 0) return 0;
    const auto tm = splitLocal(start);
    if (!tm) return std::nullopt;
    const Int index = 12 * (tm->tm_year + Int{1900}) + tm->tm_mon + months;
    const Int year = floorDiv(index, 12);
    const Int month = index - year * 12 + 1;
    const Int future = convert(month, tm->tm_mday, year, tm->tm_hour, tm->tm_min, tm->tm_sec, Meridian::H24,
                               DstMode::Maybe, localZone);
    if (future < 0) return std::nullopt;
    return dstCorrect(start, future);
}

// The offset from start to the given weekday (0 to 6 days ahead), then by
// whole weeks: ordinal - 1 weeks for a positive ordinal, ordinal weeks
// otherwise ("last friday" is a week before the coming one).
std::optional<Int> relativeDate(Int start, Int ordinal, Int weekday) {
    const auto tm = splitLocal(start);
    if (!tm) return std::nullopt;
    Int future = start + kSecondsPerDay * ((weekday - tm->tm_wday + 7) % 7);
    future += 7 * kSecondsPerDay * (ordinal <= 0 ? ordinal : ordinal - 1);
    return dstCorrect(start, future);
}

}  // namespace

DT_Time DT_parsedate(std::string_view text) { return DT_parsedate(text, DT_time()); }

DT_Time DT_parsedate(std::string_view text, DT_Time now) {
    std::tm utc{};
    std::tm local{};
    const std::time_t nowT = static_cast<std::time_t>(now);
    if (gmtime_r(&nowT, &utc) == nullptr || localtime_r(&nowT, &local) == nullptr) return -1;

    // Minutes west, as the standard-time offset: daylight saving is applied
    // per result, not once for the reference time.
    const Int utcMinutes =
        Int{DT_gregtojd(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday)} * 1440 + Int{utc.tm_hour} * 60 + utc.tm_min;
    const Int localMinutes = Int{DT_gregtojd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)} * 1440 +
                             Int{local.tm_hour} * 60 + local.tm_min;
    const Int localZone = utcMinutes - localMinutes + (local.tm_isdst > 0 ? 60 : 0);

    Fields f;
    f.year = local.tm_year + Int{1900};
    f.month = local.tm_mon + 1;
    f.day = local.tm_mday;
    f.zone = localZone;

    if (!Parser(text, f).run()) return -1;

    Int start = 0;
    if (f.haveDate || f.haveTime || f.haveDay) {
        Int year = f.year < 0 ? -f.year : f.year;
        if (year < 100) year += 1900;
        start = convert(f.month, f.day, year, f.hour, f.minutes, f.seconds, f.meridian, f.dst, f.zone);
        if (start < 0) return -1;
    } else {
        start = now;
        if (!f.haveRel) start -= (local.tm_hour * Int{60} + local.tm_min) * 60 + local.tm_sec;
    }

    start += f.relSeconds;
    if (!inRange(start)) return -1;
    const auto byMonths = relativeMonth(start, f.relMonths, localZone);
    if (!byMonths) return -1;
    start += *byMonths;
    if (!inRange(start)) return -1;
    if (f.haveDay && !f.haveDate) {
        const auto byDays = relativeDate(start, f.dayOrdinal, f.dayNumber);
        if (!byDays) return -1;
        start += *byDays;
        if (!inRange(start)) return -1;
    }
    // -1 is the failure answer, so the one real time it would name moves.
    return start == -1 ? 0 : start;
}

}  // namespace corvell
