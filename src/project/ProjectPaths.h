#pragma once
// Paths and the file URLs the project builds from them.
#include <string>
#include <string_view>

#include "weblib/PathEscape.h"

namespace corvell {

class URL;

// "file://" followed by the escaped absolute path: the path's own leading
// "/" is the URL's third slash.
std::string fileURLForPath(std::string_view absolutePath);

// The local file of a URL ("file" URLs only), empty for anything else.
std::string localPathForURL(const URL& url);

// The position of the "." that starts a path's extension: the last "." of
// its final name, unless that name starts with it. npos when there is none.
std::string::size_type extensionDot(std::string_view path);
// The extension without its dot; empty when there is none.
std::string_view pathExtension(std::string_view path);
// The path with its extension replaced by newExtension (which includes its
// dot), or newExtension appended when it has none.
std::string replaceExtension(std::string_view path, std::string_view newExtension);
// The folder of a path: everything before its last "/" (empty when none).
std::string_view folderOf(std::string_view path);

// The project's own files: exactly "wsp" and "wsm", letter case counting.
bool isProjectFileExtension(std::string_view path);

}  // namespace corvell
