#pragma once
// Path escaping turns a local path into the path part of a file URL: space,
// "!", "#", "%", "*", "?" and "\" become "%20", "%21", "%23", "%25", "%2A",
// "%3F" and "%5C" (a backslash is an ordinary character of a name here,
// which the URL parser would read as a separator); every other character,
// "/" included, stays. Unescaping reverses
// exactly these sequences (and "%2F"); any other "%" sequence stays as it is.
// "%" maps to "%25" so that the file connection, which unescapes every "%xx"
// once, finds the same file again.
#include <string>
#include <string_view>

namespace corvell {

std::string escapePath(std::string_view path);
std::string unescapePath(std::string_view text);

}  // namespace corvell
