#pragma once
// The process-wide map from file-name extensions to MIME types. It decides
// which documents of a site the scanner reads for links (only "text/html"
// has a parser). Built on first use from a fixed list; safe to use from any
// thread.
#include <string>
#include <string_view>

namespace corvell {

inline constexpr std::string_view kMimeTextHtml = "text/html";
inline constexpr std::string_view kMimeTextSgml = "text/x-sgml";
inline constexpr std::string_view kMimeTextPlain = "text/plain";
inline constexpr std::string_view kMimeImageJpeg = "image/jpeg";
inline constexpr std::string_view kMimeImageGif = "image/gif";
inline constexpr std::string_view kMimeImagePng = "image/png";

// Adds a pair; the extension is taken without the dot and without regard to
// letter case. An extension already registered keeps its first type.
void registerMimeType(std::string_view extension, std::string_view type);

// The type registered for the text after the last "." of the whole text,
// or "" when there is no "." or the extension is not registered. The text
// is not split as a URL: in "http://host.org/dir/" the extension is
// "org/dir/", so such texts get "".
std::string mimeTypeForURLText(std::string_view text);

}  // namespace corvell
