#pragma once
// How a record is drawn: its display kind ("text/html", "image/gif-broken",
// "mailto", ...) and the icon our views use for that kind, and the Minimal
// View filter that hides records of uninteresting types.
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class IniFile;
class SiteFile;

// "ftp", "mailto", "news" or "http" for web addresses; otherwise the MIME
// type of the record's document (looked up from the address when the
// document has none), followed by "-broken" for a broken record.
std::string displayKind(const SiteFile& record);

// One of the icon names html, image, text, archive, audio, video, css,
// generic (each also with "-broken"), ftp, mailto, news, http. A kind
// without an icon of its own takes generic, or generic-broken when broken.
std::string iconNameForKind(std::string_view kind, bool broken);
std::string iconNameForRecord(const SiteFile& record);

// Folder and state icons.
inline constexpr std::string_view kIconClosedFolder = "closed_folder";
inline constexpr std::string_view kIconOpenFolder = "open_folder";
inline constexpr std::string_view kIconOrphan = "orphan";
inline constexpr std::string_view kIconSiteFile = "sitefile";

// The "Minimal Mime Types" section: "MimeType0", "MimeType1", ... up to the
// first empty value.
std::vector<std::string> readMinimalMimeTypes(const IniFile& profile);
// Whether a record is shown with "full view" off: its document's MIME type
// is one of types; an empty list shows everything.
bool shownInMinimalView(const SiteFile& record, const std::vector<std::string>& types);

}  // namespace corvell
