/*
 * Converts between a local path and the path text of a file URL, character by character and
 * without state. The two functions hold separate tables, so a character added to the escaping must
 * be added to the unescaping too, or it will not come back.
 */
#include "weblib/PathEscape.h"

namespace corvell {

std::string escapePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        switch (c) {
            case ' ': out += "%20"; break;
            case '!': out += "%21"; break;
            case '#': out += "%23"; break;
            case '%': out += "%25"; break;
            case '*': out += "%2A"; break;
            case '?': out += "%3F"; break;
            // The URL parser reads a backslash in a file URL as a folder
            // separator; on Linux it is an ordinary character of a name.
            case '\\': out += "%5C"; break;
            default: out += c; break;
        }
    }
    return out;
}

std::string unescapePath(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            std::string_view code = text.substr(i + 1, 2);
            // Zero marks "no match", as no listed code stands for it. Codes match in upper case,
            // so "%2a" stays as written.
            char c = 0;
            if (code == "20") c = ' ';
            else if (code == "21") c = '!';
            else if (code == "23") c = '#';
            else if (code == "25") c = '%';
            else if (code == "2A") c = '*';
            else if (code == "2F") c = '/';
            else if (code == "3F") c = '?';
            else if (code == "5C") c = '\\';
            if (c != 0) {
                out += c;
                // Together with the loop's own step this passes the whole sequence, so a decoded
                // "%" is not read again: "%2520" gives "%20", not a space.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace corvell
