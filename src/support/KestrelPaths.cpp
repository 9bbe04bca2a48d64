#include "support/KestrelPaths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include "support/Ascii.h"
#include "support/Trace.h"
#include "support/Translate.h"

namespace corvell {
namespace {

constexpr size_t kLineChunk = 2047;

// Indexed by the KestrelFolder value, so the order must follow that type. It also sets which key
// readPathFile tries first.
constexpr std::array<std::string_view, kKestrelFolderCount> kKeys = {
    "Bin", "User1", "User2", "User3", "Errlog", "Config", "Temp", "Log", "Trace", "VocabSystem", "VocabUser"};

// Reference variables and the folder each names; KESTRELLOC is handled apart.
struct Reference {
    std::string_view variable;
    std::optional<KestrelFolder> folder;
};
// Each name ends in ":", its only one, so none is the beginning of another and the order of the
// entries does not matter.
constexpr Reference kReferences[] = {
    {"$BINPATH:", KestrelFolder::Bin},
    {"$USER1PATH:", KestrelFolder::User1},
    {"$USER2PATH:", KestrelFolder::User2},
    {"$USER3PATH:", KestrelFolder::User3},
    {"$ERRLOGPATH:", KestrelFolder::Errlog},
    {"$LOGPATH:", KestrelFolder::Log},
    {"$TRACEPATH:", KestrelFolder::Trace},
    {"$TEMPPATH:", KestrelFolder::Temp},
    {"$CONFIGPATH:", KestrelFolder::Config},
    {"$VOCABSYSTEMPATH:", KestrelFolder::VocabSystem},
    {"$VOCABUSERPATH:", KestrelFolder::VocabUser},
    {"$KESTRELLOC:", std::nullopt},
};

constexpr KestrelFolder kPositional[] = {KestrelFolder::Bin,         KestrelFolder::Config,   KestrelFolder::Temp,
                                         KestrelFolder::Errlog,      KestrelFolder::Log,      KestrelFolder::Trace,
                                         KestrelFolder::VocabSystem, KestrelFolder::VocabUser};

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Line ends are trimmed too, since readChunk leaves the "\n" in place and a "\r" may stand before
// it.
std::string_view trimValue(std::string_view s) {
    while (!s.empty() && (ascii::isBlank(s.front()) || isLineEnd(s.front()))) s.remove_prefix(1);
    while (!s.empty() && (ascii::isBlank(s.back()) || isLineEnd(s.back()))) s.remove_suffix(1);
    return s;
}

// One line, or the next 2047 characters of a longer one, with its "\n" if
// it ends within the piece. False at the end of the input.
bool readChunk(std::istream& in, std::string& out) {
    out.clear();
    std::streambuf* buf = in.rdbuf();
    if (!buf) return false;
    while (out.size() < kLineChunk) {
        // c stays an int until the end test, so a byte of 0xFF is not taken for the end. A line of
        // 3000 characters comes back as 2047 and then the rest, and each piece counts as a line
        // for the caller.
        int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) break;
        out.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !out.empty();
}

// TMPDIR, when set to something; an empty value counts as unset.
const char* tmpdir() {
    const char* t = std::getenv("TMPDIR");
    return t && t[0] ? t : nullptr;
}

// A folder value that C file functions would read as another, shorter
// path (an embedded NUL) is refused along with over-long ones.
bool acceptable(std::string_view value) {
    return value.size() <= kKestrelFolderMaxLength && value.find('\0') == std::string_view::npos;
}

std::string join(const std::string& folder, std::string_view name) {
    // Without a name the result is the folder itself, with no slash added.
    if (name.empty()) return folder;
    std::string s = folder;
    s += '/';
    s += name;
    return s;
}

std::string programFolder() {
    std::error_code ec;
    // On Linux this link names the running executable. If it cannot be read, the result is empty
    // and callers must test for that.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path().string();
}

struct State {
    KestrelFolders folders;
    std::string programName;
    std::string pathFile;
};

State& state() {
    // Built on first use, so it also works when called while other static objects are being set
    // up.
    static State s;
    return s;
}

// Set only after the State is filled. The release store and the acquire load in current() make the
// filled State visible to a thread that sees true.
std::atomic<bool> g_started{false};
std::mutex g_startLock;

// The caller must hold g_startLock. Nothing in here may go through current(), which would take the
// same lock again on a first start.
void startFolders(const SupportStartOptions& options) {
    State& st = state();
    std::string home;
    if (options.home) {
        home = *options.home;
    } else {
        std::string exeFolder = programFolder();
        // The home is the parent of the program's folder: "/opt/k/bin/prog" gives "/opt/k".
        home = exeFolder.empty() ? std::string("/kestrel") : std::filesystem::path(exeFolder).parent_path().string();
    }
    st.programName = options.programName;
    // The defaults must be in place before the path file is read: it replaces single entries, and
    // its references expand against them.
    st.folders = KestrelFolders::defaults(home);
    st.pathFile.clear();
    // Only the temp folder under the home is created; one named by TMPDIR is left as it is. An
    // error is ignored, so the folder may still be missing afterwards.
    if (!tmpdir()) {
        std::error_code ec;
        std::filesystem::create_directories(st.folders[KestrelFolder::Temp], ec);
    }

    std::vector<std::filesystem::path> candidates;
    // A path file given by the caller is the sole candidate: if it cannot be opened, the defaults
    // stay and no other place is searched.
    if (options.pathFile) {
        std::error_code ec;
        if (std::filesystem::is_directory(*options.pathFile, ec)) candidates.push_back(*options.pathFile / "kapath");
        else candidates.push_back(*options.pathFile);
    } else if (options.searchPathFile) {
        // The program's own folder is tried before the config folder.
        std::string exeFolder = programFolder();
        if (!exeFolder.empty()) candidates.push_back(std::filesystem::path(exeFolder) / "kapath");
        candidates.push_back(std::filesystem::path(st.folders[KestrelFolder::Config]) / "kapath");
    }
    for (const auto& candidate : candidates) {
        std::error_code ec;
        // Opening a directory for reading can succeed on Linux, so directories are passed over
        // before the open.
        if (std::filesystem::is_directory(candidate, ec)) continue;
        std::ifstream in(candidate, std::ios::binary);
        if (!in) continue;
        st.pathFile = candidate.string();
        readPathFile(in, st.folders);
        // The first file that opens ends the search, even if it changes no folder.
        break;
    }
}

const State& current() {
    if (!g_started.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(g_startLock);
        // Looked at again under the lock, because another thread may have finished the start while
        // this one waited.
        if (!g_started.load(std::memory_order_relaxed)) {
            SupportStartOptions options;
            options.home = defaultKestrelHome();
            options.programName = "corvell";
            startFolders(options);
            g_started.store(true, std::memory_order_release);
        }
    }
    return state();
}

std::string build(KestrelFolder f, std::string_view name) { return join(current().folders[f], name); }

}  // namespace

KestrelFolders KestrelFolders::defaults(std::string_view home) {
    KestrelFolders f;
    f.home = std::string(home);
    const std::string h = f.home;
    f[KestrelFolder::Bin] = h + "/bin";
    f[KestrelFolder::User1] = h + "/bin";
    f[KestrelFolder::User2] = h + "/bin";
    f[KestrelFolder::User3] = h + "/bin";
    f[KestrelFolder::Errlog] = h + "/errlog";
    f[KestrelFolder::Config] = h + "/config";
    if (const char* tmp = tmpdir()) {
        std::string t = tmp;
        // join adds its own slash, so one at the end is dropped: "/tmp/" becomes "/tmp".
        if (!t.empty() && t.back() == '/') t.pop_back();
        f[KestrelFolder::Temp] = t;
    } else {
        f[KestrelFolder::Temp] = h + "/temp";
    }
    f[KestrelFolder::Log] = h + "/log";
    f[KestrelFolder::Trace] = h + "/trace";
    f[KestrelFolder::VocabSystem] = h + "/vocab/system";
    f[KestrelFolder::VocabUser] = h + "/vocab/user";
    return f;
}

std::string_view kestrelFolderKey(KestrelFolder f) { return kKeys[static_cast<size_t>(f)]; }

// Claims a name by creating an empty file under it, so the next call gets another. Numbers are
// tried upward from nv_t0001 to nv_t1000, and the first free one is taken.
std::string freshTempName(const std::string& tempFolder) {
    // open would stop at the NUL and create a file in some other place, so the name is made
    // without touching the disk.
    if (tempFolder.find('\0') != std::string::npos) return join(tempFolder, "nv_t0001");
    std::string name;
    for (int n = 1; n <= 1000; ++n) {
        char leaf[16];
        std::snprintf(leaf, sizeof leaf, "nv_t%04d", n);
        name = join(tempFolder, leaf);
        // O_EXCL makes the test and the creation one step, so two processes cannot both get the
        // same name. A symbolic link under that name counts as taken, and the new file is readable
        // by its owner only.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno == EEXIST) continue;
        // The folder cannot take the file (missing, read-only): the name is
        // still the first one free.
        struct stat st;
        // lstat does not follow links, so a dangling link still counts as something there and the
        // next number is tried.
        if (::lstat(name.c_str(), &st) != 0) return name;
    }
    // All 1000 names are taken: a unique name of the same family rather
    // than one that someone else already holds.
    std::string pattern = join(tempFolder, "nv_tXXXXXX");
    // mkstemp writes the chosen letters into its argument, so it needs a writable copy with an
    // ending NUL.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd >= 0) {
        ::close(fd);
        return std::string(buf.data());
    }
    return name;
}

// Replaces "$NAME:file$" by the folder's path joined with the file name, in one pass. With Bin as
// "/k/bin", "x$BINPATH:a$y" has dollar = 1, nameStart = 10 and close = 11, giving "x/k/bin/ay".
// Inserted text is not scanned again, so a "$" inside a folder path stays as it is.
std::string expandPathReferences(std::string_view value, const KestrelFolders& folders,
                                 const TempNameMaker& makeTempName) {
    std::string out;
    size_t i = 0;
    while (i < value.size()) {
        size_t dollar = value.find('$', i);
        if (dollar == std::string_view::npos) {
            out.append(value.substr(i));
            break;
        }
        const Reference* ref = nullptr;
        for (const Reference& r : kReferences) {
            if (value.substr(dollar).starts_with(r.variable)) {
                ref = &r;
                break;
            }
        }
        // Just the "$" is passed over, not the text behind it, so a reference right after it is
        // still found: "$$BINPATH:a$" keeps the first "$" and expands the rest.
        if (!ref) {
            out.append(value.substr(i, dollar - i + 1));
            i = dollar + 1;
            continue;
        }
        size_t nameStart = dollar + ref->variable.size();
        size_t close = value.find('$', nameStart);
        // A reference that is never closed is plain text, and so is everything after it.
        if (close == std::string_view::npos) {
            out.append(value.substr(i));
            break;
        }
        out.append(value.substr(i, dollar - i));
        std::string_view name = value.substr(nameStart, close - nameStart);
        if (!ref->folder) {
            // The variable is read at each use and goes before the home folder when it is set.
            const char* loc = std::getenv("KESTRELLOC");
            out += join(loc ? std::string(loc) : folders.home, name);
        } else if (*ref->folder == KestrelFolder::Temp && name.empty()) {
            // "$TEMPPATH:$" without a file name asks for a new temp name instead of the folder.
            // The caller's maker is used if there is one; otherwise freshTempName creates a file.
            const std::string& tempFolder = folders[KestrelFolder::Temp];
            out += makeTempName ? makeTempName(tempFolder) : freshTempName(tempFolder);
        } else {
            out += join(folders[*ref->folder], name);
        }
        i = close + 1;
    }
    return out;
}

namespace {

// A key line starts with a letter or a digit.
bool startsKeyLine(std::string_view s) {
    const unsigned char first = static_cast<unsigned char>(s.front());
    return (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || (first >= '0' && first <= '9');
}

// The folder whose key the key part of a line holds; kKestrelFolderCount
// for none.
size_t folderKeyIndex(std::string_view keyPart) {
    for (size_t k = 0; k < kKestrelFolderCount; ++k) {
        if (keyPart.find(kKeys[k]) != std::string_view::npos) return k;
    }
    return kKestrelFolderCount;
}

// The sectioned form: "key=value" lines of the [Windows] section; the first
// acceptable value of a key is the one kept.
void readKeyedPathFile(std::istream& in, KestrelFolders& folders, const TempNameMaker& makeTempName) {
    std::string line;
    bool inWindows = false;
    std::array<bool, kKestrelFolderCount> set{};
    while (readChunk(in, line)) {
        std::string_view s(line);
        while (!s.empty() && ascii::isBlank(s.front())) s.remove_prefix(1);
        if (s.empty()) continue;
        if (s.front() == '[') {
            inWindows = s.find("[Windows]") != std::string_view::npos;
            continue;
        }
        if (!startsKeyLine(s) || !inWindows) continue;
        size_t eq = s.find('=');
        if (eq == std::string_view::npos) continue;
        const size_t index = folderKeyIndex(s.substr(0, eq));
        if (index == kKestrelFolderCount || set[index]) continue;
        std::string value = expandPathReferences(trimValue(s.substr(eq + 1)), folders, makeTempName);
        if (!acceptable(value)) continue;
        folders.path[index] = std::move(value);
        set[index] = true;
    }
}

// The positional form: the folders on lines 17 to 24, each the value after
// an "=" or the whole line.
void readPositionalPathFile(std::istream& in, KestrelFolders& folders) {
    std::string line;
    int lineNumber = 1;
    while (readChunk(in, line)) {
        ++lineNumber;
        if (lineNumber < 17) continue;
        if (lineNumber > 24) break;
        std::string_view s(line);
        size_t eq = s.find('=');
        if (eq != std::string_view::npos) s = s.substr(eq + 1);
        s = trimValue(s);
        if (!acceptable(s)) continue;
        folders[kPositional[lineNumber - 17]] = std::string(s);
    }
}

}  // namespace

void readPathFile(std::istream& in, KestrelFolders& folders, const TempNameMaker& makeTempName) {
    std::string line;
    if (!readChunk(in, line)) return;
    if (trimValue(line) == "[KestrelAlert]") {
        readKeyedPathFile(in, folders, makeTempName);
        return;
    }
    readPositionalPathFile(in, folders);
}

void supportStart(const SupportStartOptions& options) {
    {
        // The lock covers the folders only. It is released before the two resets, which run with
        // the new folders already in place.
        std::lock_guard<std::mutex> lock(g_startLock);
        startFolders(options);
        g_started.store(true, std::memory_order_release);
    }
    translationReset();
    traceReset();
}

void supportStart(std::optional<std::string> home, std::string_view programName) {
    SupportStartOptions options;
    options.home = std::move(home);
    options.programName = std::string(programName);
    supportStart(options);
}

std::string defaultKestrelHome() {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative path is passed over in favour of the home folder.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string h = home ? home : "";
        if (h.empty()) {
            // An unset or empty HOME falls back to the user's entry in the password database.
            if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
        }
        // With HOME as "/home/u" the final result is "/home/u/.local/share/corvell/kestrel".
        base = h + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/corvell/kestrel";
}

void supportStartup() {
    // Must come before the trace settings are applied, because supportStart resets the trace.
    supportStart(defaultKestrelHome(), "corvell");
    const char* spec = std::getenv("CORVELL_TRACE");
    const char* file = std::getenv("CORVELL_TRACE_FILE");
    const char* global = std::getenv("CORVELL_TRACE_GLOBAL");
    const bool haveFile = file && file[0];
    // Any value but empty or "0" appends every trace line to the global
    // trace file in the trace folder (instead of the console).
    const bool globalFile = global && global[0] && std::string_view(global) != "0";
    // With none of the three variables set to something useful, tracing is left as the reset put
    // it. The console is chosen only when neither a file nor the global file is asked for.
    if ((spec && spec[0]) || haveFile || globalFile)
        traceConfigure(spec ? spec : "", !haveFile && !globalFile, haveFile ? file : "", globalFile);
}

// These getters return references into the shared State, so a later supportStart changes what they
// refer to. Copy a value that has to outlast a restart.
const std::string& supportHome() { return current().folders.home; }
const std::string& supportProgramName() { return current().programName; }
const std::string& supportPathFile() { return current().pathFile; }
const KestrelFolders& kestrelFolders() { return current().folders; }

bool makeKestrelFolder(KestrelFolder f) {
    const std::string& folder = current().folders[f];
    if (folder.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The answer comes from looking at the folder, not from the creation, so one that was there
    // before also gives true.
    return std::filesystem::is_directory(folder, ec);
}

std::string MakeBinName(std::string_view name) { return build(KestrelFolder::Bin, name); }
std::string MakeUser1Name(std::string_view name) { return build(KestrelFolder::User1, name); }
std::string MakeUser2Name(std::string_view name) { return build(KestrelFolder::User2, name); }
std::string MakeUser3Name(std::string_view name) { return build(KestrelFolder::User3, name); }
std::string MakeErrlogName(std::string_view name) { return build(KestrelFolder::Errlog, name); }
std::string MakeConfigName(std::string_view name) { return build(KestrelFolder::Config, name); }
std::string MakeTempName(std::string_view name) {
    // Unlike the other builders, an empty name does not give the folder: it creates a new file
    // there and returns its name.
    if (name.empty()) return freshTempName(current().folders[KestrelFolder::Temp]);
    return build(KestrelFolder::Temp, name);
}
std::string MakeLogName(std::string_view name) { return build(KestrelFolder::Log, name); }
std::string MakeTraceName(std::string_view name) { return build(KestrelFolder::Trace, name); }
std::string MakeVocabSystemName(std::string_view name) { return build(KestrelFolder::VocabSystem, name); }
std::string MakeVocabUserName(std::string_view name) { return build(KestrelFolder::VocabUser, name); }

}  // namespace corvell
