/*
 * Turns a record into the kind and icon it is drawn with, and filters records by MIME type. The
 * kind is the web scheme or else the document's type, taken from the address if need be, with a
 * suffix for broken records. The icon is looked up by that whole string in a fixed table. The
 * filter uses the type without the suffix, so a broken page passes or fails just as an intact one
 * does.
 */
#include "project/FileKinds.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "project/SiteFile.h"
#include "support/IniFile.h"
#include "weblib/MimeTypeRegistry.h"

namespace corvell {

namespace {

// An empty type on the document counts as none, so the address decides then too. A valid URL is
// looked up without its fragment, so that page.html#top is typed as page.html; an invalid one
// falls back to its raw text.
std::string documentMimeType(const SiteFile& record) {
    if (const auto& doc = record.document(); doc && !doc->getMimeType().empty()) return doc->getMimeType();
    const URL& url = record.url();
    return mimeTypeForURLText(url.isValid() ? url.toStringNoRef() : url.getSpec());
}

// Built once on first use, which the language makes thread-safe for a static local. Keys and
// values are views of string literals, which live as long as the program; an entry made from a
// temporary string would dangle.
const std::unordered_map<std::string_view, std::string_view>& iconTable() {
    static const std::unordered_map<std::string_view, std::string_view> table = [] {
        std::unordered_map<std::string_view, std::string_view> t;
        t.emplace("text/html", "html");
        t.emplace("text/html-broken", "html-broken");
        t.emplace("image/gif", "image");
        t.emplace("image/jpeg", "image");
        t.emplace("image/gif-broken", "image-broken");
        t.emplace("image/jpeg-broken", "image-broken");
        t.emplace("text/unknown", "text");
        // Unlike the other types drawn as text, this one takes the generic icon when broken.
        t.emplace("text/unknown-broken", "generic-broken");
        t.emplace("application/octet-stream", "generic");
        t.emplace("application/octet-stream-broken", "generic-broken");
        t.emplace("text/plain", "text");
        t.emplace("text/x-sgml", "text");
        t.emplace("application/pdf", "text");
        t.emplace("application/postscript", "text");
        t.emplace("application/msword", "text");
        t.emplace("application/rtf", "text");
        t.emplace("text/plain-broken", "text-broken");
        t.emplace("text/x-sgml-broken", "text-broken");
        t.emplace("application/pdf-broken", "text-broken");
        t.emplace("application/postscript-broken", "text-broken");
        t.emplace("application/msword-broken", "text-broken");
        t.emplace("application/rtf-broken", "text-broken");
        // Today's office documents show as the old ones do.
        t.emplace("application/vnd.openxmlformats-officedocument.wordprocessingml.document", "text");
        t.emplace("application/vnd.openxmlformats-officedocument.wordprocessingml.document-broken", "text-broken");
        t.emplace("application/vnd.openxmlformats-officedocument.presentationml.presentation", "text");
        t.emplace("application/vnd.openxmlformats-officedocument.presentationml.presentation-broken", "text-broken");
        t.emplace("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "text");
        t.emplace("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet-broken", "text-broken");
        t.emplace("application/vnd.oasis.opendocument.text", "text");
        t.emplace("application/vnd.oasis.opendocument.text-broken", "text-broken");
        t.emplace("application/vnd.oasis.opendocument.presentation", "text");
        t.emplace("application/vnd.oasis.opendocument.presentation-broken", "text-broken");
        t.emplace("application/vnd.oasis.opendocument.spreadsheet", "text");
        t.emplace("application/vnd.oasis.opendocument.spreadsheet-broken", "text-broken");
        t.emplace("application/zip", "archive");
        t.emplace("application/zip-broken", "archive-broken");
        for (std::string_view a :
             {"audio/basic", "audio/midi", "audio/x-aiff", "audio/x-pn-realaudio", "audio/x-realaudio", "audio/x-wav"})
            t.emplace(a, "audio");
        for (std::string_view a : {"audio/basic-broken", "audio/midi-broken", "audio/x-aiff-broken",
                                   "audio/x-pn-realaudio-broken", "audio/x-realaudio-broken", "audio/x-wav-broken"})
            t.emplace(a, "audio-broken");
        for (std::string_view v : {"video/mpeg", "video/quicktime", "video/x-sgi-movie", "video/x-msvideo"})
            t.emplace(v, "video");
        for (std::string_view v :
             {"video/mpeg-broken", "video/quicktime-broken", "video/x-sgi-movie-broken", "video/x-msvideo-broken"})
            t.emplace(v, "video-broken");
        t.emplace("ftp", "ftp");
        t.emplace("mailto", "mailto");
        t.emplace("news", "news");
        t.emplace("http", "http");
        t.emplace("application/css", "css");
        t.emplace("application/css-broken", "css-broken");
        return t;
    }();
    return table;
}

}  // namespace

// The scheme is tested before the document, so a web address returns its bare scheme even when the
// record is broken, while a broken GIF of the site yields "image/gif-broken".
std::string displayKind(const SiteFile& record) {
    const std::string_view scheme = record.url().getProtocol();
    // A secure web address shows as any other web page.
    if (scheme == "https") return "http";
    if (SiteFile::isWebScheme(scheme)) return std::string(scheme);
    std::string kind = documentMimeType(record);
    if (record.isBroken()) kind += "-broken";
    return kind;
}

std::string iconNameForKind(std::string_view kind, bool broken) {
    const auto& table = iconTable();
    // The kind already carries its suffix, so broken matters only for a kind the table lacks:
    // "image/png-broken" has no entry and gives generic-broken when broken is set.
    if (auto it = table.find(kind); it != table.end()) return std::string(it->second);
    return broken ? "generic-broken" : "generic";
}

std::string iconNameForRecord(const SiteFile& record) {
    return iconNameForKind(displayKind(record), record.isBroken());
}

std::vector<std::string> readMinimalMimeTypes(const IniFile& profile) {
    std::vector<std::string> types;
    // Numbering must have no gaps: with MimeType0 and MimeType2 set but MimeType1 empty, only the
    // first is read.
    for (int i = 0;; ++i) {
        std::string value = profile.getString("Minimal Mime Types", "MimeType" + std::to_string(i), "");
        if (value.empty()) break;
        types.push_back(std::move(value));
    }
    return types;
}

bool shownInMinimalView(const SiteFile& record, const std::vector<std::string>& types) {
    if (types.empty()) return true;
    const std::string type = documentMimeType(record);
    return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace corvell
