#pragma once
// The support library's identity (home folder, program name) and its
// folders: bin, three user folders, error log, configuration, temporary,
// log, trace and the two vocabulary folders.
//
// The folders are set once by supportStart, before any thread exists, and
// only read afterwards. A library that was never started starts itself on
// first use the way supportStartup does, without reading the trace
// variables. The path file "kapath" (looked for beside the program, then in
// the configuration folder) can move every folder.
//
// Builders answer the folder alone for an empty name, else the folder, "/"
// and the name. Each answer is a fresh string.
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace corvell {

enum class KestrelFolder { Bin, User1, User2, User3, Errlog, Config, Temp, Log, Trace, VocabSystem, VocabUser };
inline constexpr size_t kKestrelFolderCount = 11;

// Longest folder value a path file may set; longer values are refused and
// the folder keeps what it held.
inline constexpr size_t kKestrelFolderMaxLength = 127;

// The folder table and the home folder it was built from.
struct KestrelFolders {
    std::string home;
    std::array<std::string, kKestrelFolderCount> path;

    std::string& operator[](KestrelFolder f) { return path[static_cast<size_t>(f)]; }
    const std::string& operator[](KestrelFolder f) const { return path[static_cast<size_t>(f)]; }

    // Every folder at its default below home. The temporary folder is TMPDIR
    // without one trailing "/", or home + "/temp" when TMPDIR is not set.
    static KestrelFolders defaults(std::string_view home);
};

// Path-file key of a folder ("Bin", "User1", ..., "VocabUser").
std::string_view kestrelFolderKey(KestrelFolder f);

// Makes a fresh temporary file name in a folder ("$TEMPPATH:$").
using TempNameMaker = std::function<std::string(const std::string& tempFolder)>;

// Reads a path file in either layout over the folders, which hold the
// defaults (or earlier values) on entry. Lines are taken at most 2047
// characters at a time; a longer line is read as several. Values longer
// than kKestrelFolderMaxLength, or holding a NUL byte, are refused.
// makeTempName defaults to freshTempName.
void readPathFile(std::istream& in, KestrelFolders& folders, const TempNameMaker& makeTempName = {});

// Expands "$BINPATH:name$"-style references in a path-file value against
// the folders as they stand. An unclosed reference stays as it is and ends
// the expansion; inserted text is not expanded again.
std::string expandPathReferences(std::string_view value, const KestrelFolders& folders,
                                 const TempNameMaker& makeTempName = {});

// A fresh temporary file name in the folder: "nv_t0001" .. "nv_t1000", the
// first that does not exist. The name is claimed by creating the file empty
// (mode 0600, never through a link) so that two callers never share it. A
// folder holding a NUL byte names no real folder: nothing is created.
std::string freshTempName(const std::string& tempFolder);

struct SupportStartOptions {
    // The home folder; none means the program's own folder without its last
    // folder, or "/kestrel" when that cannot be had.
    std::optional<std::string> home;
    std::string programName;
    // An explicit path file, or a folder holding "kapath"; it replaces the
    // search beside the program and in the configuration folder.
    std::optional<std::filesystem::path> pathFile;
    // Whether to look for "kapath" at all when no explicit one is given.
    bool searchPathFile = true;
};

// Library start: stores the identity, sets up the folders, resets tracing.
void supportStart(const SupportStartOptions& options);
void supportStart(std::optional<std::string> home, std::string_view programName);

// Starts the library the way the application does: home is
// $XDG_DATA_HOME/corvell/kestrel (default ~/.local/share/corvell/kestrel),
// program name "corvell"; then CORVELL_TRACE (a trace filter text) and
// CORVELL_TRACE_FILE (a trace file name) switch tracing on. With
// CORVELL_TRACE set and no trace file, the console output is on.
void supportStartup();

// Home folder that $XDG_DATA_HOME (or $HOME) gives.
std::string defaultKestrelHome();

const std::string& supportHome();
const std::string& supportProgramName();
// The path file that was read at start, empty when none.
const std::string& supportPathFile();
const KestrelFolders& kestrelFolders();

// Makes the folder (and its parents) when it does not exist yet; writers of
// the log, error-log and trace folders call it before their first write.
bool makeKestrelFolder(KestrelFolder f);

std::string MakeBinName(std::string_view name = {});
std::string MakeUser1Name(std::string_view name = {});
std::string MakeUser2Name(std::string_view name = {});
std::string MakeUser3Name(std::string_view name = {});
std::string MakeErrlogName(std::string_view name = {});
std::string MakeConfigName(std::string_view name = {});
// Without a name: a fresh temporary file name (freshTempName).
std::string MakeTempName(std::string_view name = {});
std::string MakeLogName(std::string_view name = {});
std::string MakeTraceName(std::string_view name = {});
std::string MakeVocabSystemName(std::string_view name = {});
std::string MakeVocabUserName(std::string_view name = {});

}  // namespace corvell
