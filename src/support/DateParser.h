#pragma once
// Free-form date texts into calendar times: the forms HTTP servers send
// ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
// "Sun Nov  6 08:49:37 1994", "1994-11-06 08:49:37 GMT") as well as dates,
// times, zones, weekdays and relative amounts written by people
// ("tomorrow", "next friday", "3 days ago", "10/21/95 4:30 pm est").
//
// Texts without a zone are read in local time. Parenthesised comments are
// skipped. Two-digit years are 19xx; years before 1970 or after 9999 and
// results outside years 1 to 9999 are not dates. The parse is a single pass
// over the text without recursion, so any input, however long or binary,
// is answered in linear time. Thread-safe.
#include <string_view>

#include "support/Calendar.h"

namespace corvell {

// The time the text names, or -1 when it is not a date. Relative texts are
// taken from the current time. A result of exactly -1 is answered as 0.
[[nodiscard]] DT_Time DT_parsedate(std::string_view text);
// The same, with "now" as the reference time.
[[nodiscard]] DT_Time DT_parsedate(std::string_view text, DT_Time now);

}  // namespace corvell
