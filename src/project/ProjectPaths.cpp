/*
 * Converts between local paths and file URLs and splits paths as plain text, without touching the
 * disk. extensionDot sets the rule that pathExtension and replaceExtension share, while
 * isProjectFileExtension applies its own.
 */
#include "project/ProjectPaths.h"

#include "weblib/FileConnection.h"
#include "weblib/URL.h"

namespace corvell {

std::string fileURLForPath(std::string_view absolutePath) { return "file://" + escapePath(absolutePath); }

std::string localPathForURL(const URL& url) {
    if (!url.isValid() || url.getProtocol() != "file") return {};
    return urlToLocalPath(url);
}

std::string::size_type extensionDot(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = path.rfind('.');
    // A dot at or before the start of the name is no extension: "/a.b/c" has its last dot in the
    // folder, and "/a/.profile" starts with one.
    if (dot == std::string_view::npos || dot <= nameStart) return std::string::npos;
    return dot;
}

std::string_view pathExtension(std::string_view path) {
    const auto dot = extensionDot(path);
    return dot == std::string::npos ? std::string_view{} : path.substr(dot + 1);
}

std::string replaceExtension(std::string_view path, std::string_view newExtension) {
    const auto dot = extensionDot(path);
    std::string out(dot == std::string::npos ? path : path.substr(0, dot));
    out += newExtension;
    return out;
}

std::string_view folderOf(std::string_view path) {
    const auto slash = path.rfind('/');
    // A file directly under the root, such as "/a.html", also gives an empty folder.
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

bool isProjectFileExtension(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Unlike extensionDot, this accepts a leading dot, so a file named just ".wsp" counts as a
    // project file.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = name.substr(dot + 1);
    return ext == "wsp" || ext == "wsm";
}

}  // namespace corvell
