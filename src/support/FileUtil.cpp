/*
 * Opens, closes and writes C streams and keeps two process-wide records of failure: a text and a
 * system error number. FU_open, FU_close, FU_printf and FU_exist empty the text when they start. A
 * failed open, close or write stores both, while a refused mode or a missing format stores the
 * text alone. The number is not emptied, so FU_error still tells of an earlier failure after a
 * success.
 */
#include "support/FileUtil.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>

namespace corvell {
namespace {

std::mutex g_lock;
std::string g_errorText;  // guarded by g_lock
int g_errno = 0;          // guarded by g_lock

void recordErrno(int err) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_errno = err;
}

}  // namespace

std::string GetErrorStr(std::optional<int> error) {
    // errno is read before the string work, which could change it. Error 2 gives "'No such file or
    // directory' (2)" on Linux.
    const int err = error ? *error : errno;
    std::string text;
    for (const char* p = std::strerror(err); *p; ++p) {
        if (*p == '\r') continue;
        text += *p == '\n' ? ' ' : *p;
    }
    return "'" + text + "' (" + std::to_string(err) + ")";
}

void SetErrorStr(std::optional<std::string_view> text) {
    // GetErrorStr runs before the lock is taken, so errno is still the caller's.
    std::string value = text ? std::string(*text) : GetErrorStr();
    std::lock_guard<std::mutex> lock(g_lock);
    g_errorText = std::move(value);
}

void ClearErrorStr() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_errorText.clear();
}

std::string LastErrorStr() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_errorText;
}

FuFile FU_open(std::string_view path, int mode) {
    ClearErrorStr();
    const bool read = mode & FU_READ;
    const bool write = mode & FU_WRITE;
    const bool append = mode & FU_APPEND;
    if (write && append) {
        SetErrorStr("(FU_open) illegal write+append mode");
        return nullptr;
    }
    std::string how;
    if (read && append) how = "a+";
    else if (read && write) how = "r+";
    else if (read) how = "r";
    else if (write) how = "w";
    else if (append) how = "a";
    else {
        SetErrorStr("(FU_open) mode is not defined");
        return nullptr;
    }
    if (mode & FU_BINARY) how += 'b';
    const std::string name(path);
    // fopen would read a name with a NUL byte as a shorter, other name.
    FuFile f(name.find('\0') == std::string::npos ? std::fopen(name.c_str(), how.c_str()) : nullptr);
    if (!f) {
        // The number is saved at once, since the calls below may change errno. EINVAL stands in
        // where fopen was not called.
        const int err = name.find('\0') == std::string::npos ? errno : EINVAL;
        recordErrno(err);
        SetErrorStr("(FU_open) failed to open " + name + " " + GetErrorStr(err));
    }
    return f;
}

bool FU_close(FuFile& file) {
    ClearErrorStr();
    if (!file) return true;
    // Ownership is given up first: fclose ends the stream even when it fails, and the deleter must
    // not close it again.
    std::FILE* f = file.release();
    if (std::fclose(f) != 0) {
        const int err = errno;
        recordErrno(err);
        SetErrorStr(GetErrorStr(err));
        return false;
    }
    return true;
}

bool FU_printf(std::FILE* file, const char* format, ...) {
    ClearErrorStr();
    if (!format) {
        SetErrorStr("(FU_printf) no format supplied");
        return false;
    }
    va_list ap;
    va_start(ap, format);
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and ap is left for the real
    // pass.
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        // vsnprintf needs room for its ending NUL, which is cut off afterwards: "%d" with 42 gives
        // n = 2, a buffer of 3 and a text of 2.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, ap);
        text.resize(static_cast<size_t>(n));
    }
    va_end(ap);
    if (!file || (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size())) {
        const int err = file ? errno : EBADF;
        recordErrno(err);
        SetErrorStr("(FU_printf) fputs failed " + GetErrorStr(err));
        return false;
    }
    return true;
}

bool FU_exist(std::string_view path) {
    ClearErrorStr();
    if (path.find('\0') != std::string_view::npos) return false;
    struct stat st;
    return ::stat(std::string(path).c_str(), &st) == 0;
}

int FU_error() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_errno;
}

std::string FU_errorstr() { return std::strerror(FU_error()); }

}  // namespace corvell
