#pragma once
// The support library's file routines. Each routine empties the last error
// text when it starts and records a text when it fails; callers read it with
// LastErrorStr. The error text is process-wide (guarded inside): use the
// routines from one thread at a time if the text matters.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvell {

// Mode flags for FU_open.
inline constexpr int FU_READ = 1;
inline constexpr int FU_WRITE = 2;
inline constexpr int FU_APPEND = 4;
inline constexpr int FU_BINARY = 8;

struct FuFileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
// An open file; closing happens when it goes away, or earlier with FU_close.
using FuFile = std::unique_ptr<std::FILE, FuFileCloser>;

// Read with append opens "a+", read with write "r+", read alone "r", write
// alone "w", append alone "a"; binary adds "b". Write with append, or no
// mode at all, fails. None on failure.
FuFile FU_open(std::string_view path, int mode);
// Closes the file; false (and an error text) when the close reports an error.
bool FU_close(FuFile& file);
bool FU_printf(std::FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool FU_exist(std::string_view path);
// The system error number of the last failure, and its text.
int FU_error();
std::string FU_errorstr();

// Records an explicit error text, or without one the system error text of
// the current errno in GetErrorStr's form.
void SetErrorStr(std::optional<std::string_view> text = std::nullopt);
// "'" text "' (n)" for the system error (errno when none is given), with
// line feeds turned into spaces and carriage returns removed.
std::string GetErrorStr(std::optional<int> error = std::nullopt);
void ClearErrorStr();
std::string LastErrorStr();

}  // namespace corvell
