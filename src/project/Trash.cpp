/*
 * Moves a file into a trash folder by rename, never by copying, and writes a matching info record
 * beside it. moveToTrash tries the home trash first and turns to the trash of the file's own mount
 * only when the rename is refused for crossing file systems. trashInto does the work for both, and
 * the error text it returns is what moveToTrash decides by.
 */
#include "project/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace corvell {

namespace fs = std::filesystem;

namespace {

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// The Path key holds the path percent-encoded like a URL's path.
std::string encodeTrashPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned, or one above 127 could give a negative index into kHex. A space,
    // 0x20, becomes "%20" from kHex[2] and kHex[0].
    for (unsigned char c : path) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                          c == '-' || c == '_' || c == '.' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

// The mode goes on the last folder only, even one that already existed; parents created on the way
// keep default permissions.
bool makeFolder(const fs::path& folder, mode_t mode) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return false;
    ::chmod(folder.c_str(), mode);
    return fs::is_directory(folder, ec);
}

// The top folder of the mount that holds path: the last ancestor on the
// same device.
fs::path mountTop(const fs::path& path) {
    struct stat st {};
    // lstat takes a symbolic link as itself, so the link's own device counts, not its target's.
    if (::lstat(path.c_str(), &st) != 0) return {};
    fs::path top = path.parent_path();
    for (fs::path up = top.parent_path(); !up.empty() && up != top; up = up.parent_path()) {
        struct stat ust {};
        if (::stat(up.c_str(), &ust) != 0 || ust.st_dev != st.st_dev) break;
        top = up;
    }
    return top;
}

bool trashInto(const fs::path& trash, const fs::path& path, const std::string& recordedPath, std::string* error,
               fs::path* trashedAs) {
    const fs::path files = trash / "files";
    const fs::path info = trash / "info";
    if (!makeFolder(files, 0700) || !makeFolder(info, 0700)) return fail(error, "cannot create " + trash.string());

    const std::string name = path.filename().string();
    const std::string contents =
        "[Trash Info]\nPath=" + encodeTrashPath(recordedPath) + "\nDeletionDate=" + deletionDate() + "\n";
    // The info file is made first and exclusively: it reserves the name.
    for (int n = 1; n < 100000; ++n) {
        // A second "a.txt" is tried as "a.txt.2", a third as "a.txt.3".
        const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
        const fs::path infoFile = info / (candidate + ".trashinfo");
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(error, "cannot write " + infoFile.string() + ": " + std::strerror(errno));
        }
        const bool written = ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
        const bool closed = ::close(fd) == 0;
        std::error_code ec;
        // rename would silently replace a file already lying there, so the name must be free in
        // files as well as in info.
        if (written && closed && !fs::exists(files / candidate, ec) &&
            ::rename(path.c_str(), (files / candidate).c_str()) == 0) {
            if (trashedAs) *trashedAs = files / candidate;
            return true;
        }
        // Saved at once, since unlink and the checks after it may change errno.
        const int why = errno;
        ::unlink(infoFile.c_str());
        if (!written || !closed) return fail(error, "cannot write " + infoFile.string());
        // A file without an info record holds this name: the reservation has been withdrawn, so
        // try the next number.
        if (fs::exists(files / candidate, ec)) continue;
        errno = why;
        // This text must stay the bare strerror message: moveToTrash compares it with the one for
        // EXDEV to choose the mount's trash.
        return fail(error, std::string(std::strerror(why)));
    }
    return fail(error, "no free name in " + trash.string());
}

}  // namespace

fs::path homeTrashFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is ignored and HOME is used instead.
    if (data && *data == '/') return fs::path(data) / "Trash";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".local/share/Trash";
}

bool moveToTrash(const fs::path& given, std::string* error, fs::path* trashedAs) {
    std::error_code ec;
    const fs::path path = fs::absolute(given, ec).lexically_normal();
    // symlink_status does not follow links, so a link whose target is gone can still be trashed.
    if (ec || !fs::exists(fs::symlink_status(path, ec))) return fail(error, "no such file: " + given.string());

    const fs::path home = homeTrashFolder();
    std::string why;
    if (trashInto(home, path, path.string(), &why, trashedAs)) return true;
    if (why != std::strerror(EXDEV)) return fail(error, why);

    // On another file system: that mount's own trash, with the path
    // recorded relative to the mount's top folder.
    const fs::path top = mountTop(path);
    if (top.empty()) return fail(error, why);
    const fs::path trash = top / (".Trash-" + std::to_string(::getuid()));
    // For /mnt/usb/a/b.txt with top /mnt/usb, the record says a/b.txt.
    return trashInto(trash, path, path.lexically_relative(top).string(), error, trashedAs);
}

void removeTrashInfo(const fs::path& trashed) {
    // Trash/files/a.txt.2 leads to Trash/info/a.txt.2.trashinfo. A record that is already gone is
    // no error.
    const fs::path info = trashed.parent_path().parent_path() / "info" / (trashed.filename().string() + ".trashinfo");
    std::error_code ec;
    fs::remove(info, ec);
}

}  // namespace corvell
