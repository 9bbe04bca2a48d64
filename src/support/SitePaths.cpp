/*
 * Decides whether a path lies in a folder and whether a file's bytes are text. The folder test
 * compares path components twice, first as written and then with links resolved, and a failure to
 * resolve counts as outside. The text test needs only the file's leading bytes.
 */
#include "support/SitePaths.h"

#include <fstream>
#include <system_error>

namespace corvell {

namespace fs = std::filesystem;

namespace {

// A folder without the trailing separator lexically_normal leaves
// ("/s/" becomes "/s"), so that its components compare one by one.
fs::path folderForm(fs::path folder) {
    folder = folder.lexically_normal();
    // The root has no relative part and stays "/", though it has no file name either.
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return folder;
}

bool lexicallyWithin(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    // Comparing whole components keeps "/site2" out of "/site".
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

}  // namespace

bool isInsideFolder(std::string_view fullPath, std::string_view folder) {
    if (fullPath.empty() || folder.empty() || fullPath.front() != '/' || folder.front() != '/') return false;
    const fs::path path = fs::path(fullPath).lexically_normal();
    const fs::path site = folderForm(fs::path(folder));
    if (!lexicallyWithin(path, site)) return false;
    std::error_code ec;
    const fs::path realSite = folderForm(fs::weakly_canonical(site, ec));
    if (ec) return false;
    const fs::path realPath = fs::weakly_canonical(path, ec);
    if (ec) return false;
    return lexicallyWithin(realPath, realSite);
}

bool looksLikeText(std::string_view bytes) {
    if (bytes.starts_with("\x1f\x8b") || bytes.starts_with(std::string_view("PK\x03\x04", 4))) return false;
    return bytes.substr(0, kTextSniffBytes).find('\0') == std::string_view::npos;
}

bool fileIsNotText(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char buffer[kTextSniffBytes];
    in.read(buffer, sizeof buffer);
    if (in.bad()) return false;
    // gcount limits the view to the bytes really read, so a file shorter than the buffer is judged
    // without the unset rest; an empty file counts as text.
    return !looksLikeText(std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
}

}  // namespace corvell
