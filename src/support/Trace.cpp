/*
 * Decides which trace lines are wanted, builds their text and sends them to the outputs that are
 * on, and keeps the daily log. An atomic mask of outputs is tested first; filters, indentation,
 * the open trace file and the clock sit in one state behind a mutex. Entry, exit and message calls
 * ask the filter and then pass finished text to traceWrite, which adds the indentation. LogMsgV
 * writes its own file whether or not tracing is on, and copies the message to the trace when an
 * output is on.
 */
#include "support/Trace.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "support/KestrelPaths.h"
#include "support/Translate.h"

namespace corvell {

// Read without the lock as a quick test. Changed while g_lock is held: by traceConfigure and
// traceReset, and by traceWrite when a file will not open.
std::atomic<unsigned> trace_detail::g_outputs{0};

namespace {

using trace_detail::g_outputs;

// One bit per output, so console plus global file is 1 | 4 = 5 and a failing output can be cleared
// without touching the others.
constexpr unsigned kConsole = 1;
constexpr unsigned kTraceFile = 2;
constexpr unsigned kGlobalFile = 4;

// Limit in bytes for the message alone; the time and program name in front of it come on top.
constexpr size_t kLogMessageMax = 2047;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The outputs are a lock-free mask so that a trace call with everything off
// costs one load.

struct TraceState {
    std::map<std::string, std::string, std::less<>> moduleFile;  // "module/file" -> levels
    std::map<std::string, std::string, std::less<>> names;       // file or module -> levels
    // Three spaces per open entry line, shared by all threads.
    std::string indent;
    std::string traceFileName;
    FilePtr traceFile;
    std::function<std::time_t()> clock;
};

// Not recursive: a function that locks it, such as now(), must not be called while it is held.
std::mutex g_lock;
// A local static is built on first use, so tracing works even during the static initialisation of
// other files.
TraceState& traceState() {  // guarded by g_lock
    static TraceState s;
    return s;
}

// Set while this thread writes a trace line; a line that the writing itself
// would cause is dropped instead of written inside the first.
thread_local bool t_writing = false;

std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string strprintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    // The measuring pass uses up its argument list, so the writing pass needs a second one.
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // One byte more for the NUL that vsnprintf writes, cut off again below: "%04d" with 7
        // gives n = 4, a buffer of 5 and the result "0007".
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, ap);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap);
    return out;
}

// Copies the clock under the lock but calls it outside, so a clock that itself traces or sets the
// clock does not deadlock.
std::time_t now() {
    std::function<std::time_t()> clock;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        clock = traceState().clock;
    }
    return clock ? clock() : std::time(nullptr);
}

std::tm localTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string errorText(int err) { return strprintf("'%s' (%d)", std::strerror(err), err); }

void writeStderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Empty levels hold nothing, so an item "name=" silences that name.
bool levelsHold(std::string_view levels, char level) {
    for (char c : levels)
        if (c == level || c == '*' || c == 'x') return true;
    return false;
}

bool isLevelLetter(char c) { return c == 'l' || c == 's' || c == 'i' || c == 'e' || c == '*' || c == 'x'; }

// One item of a trace filter text: "module/file=levels" or "name=levels".
void applyItem(std::string_view item, TraceState& st) {
    // Items without "=" or without a name before it are skipped silently.
    size_t eq = item.find('=');
    if (eq == std::string_view::npos || eq == 0) return;
    std::string_view head = item.substr(0, eq);
    std::string_view levels = item.substr(eq + 1);
    // One unknown letter drops the whole item: "log=eq" sets nothing, because "q" is no level.
    for (char c : levels)
        if (!isLevelLetter(c)) return;
    size_t slash = head.find('/');
    // A slash at either end does not make a pair; such a head is kept whole as a plain name. A
    // later item for the same head replaces the earlier one, so "a=l;a=e" leaves only "e".
    if (slash != std::string_view::npos && slash > 0 && slash + 1 < head.size()) {
        st.moduleFile[std::string(head)] = std::string(levels);
    } else {
        st.names[std::string(head)] = std::string(levels);
    }
}

// Runs of separators count as one, so "log/log=e;;io=sl" gives two items.
void parseTraceFilter(std::string_view spec, TraceState& st) {
    auto isSeparator = [](char c) { return c == ';' || c == ':' || c == ','; };
    size_t i = 0;
    while (i < spec.size()) {
        while (i < spec.size() && isSeparator(spec[i])) ++i;
        size_t start = i;
        while (i < spec.size() && !isSeparator(spec[i])) ++i;
        if (i > start) applyItem(spec.substr(start, i - start), st);
    }
}

void appendValue(std::string& out, char letter, const TraceArg& arg) {
    switch (letter) {
        case 's': out += arg.toText(); return;
        case 'n':
        case 'd':
        case 'l':
            // Text under a number letter is shown as text, since its integer field is just 0.
            if (arg.kind() == TraceArg::Kind::String || arg.kind() == TraceArg::Kind::NullString) out += arg.toText();
            else out += std::to_string(arg.integer());
            return;
        case 'p':
            out += strprintf("%p", reinterpret_cast<const void*>(static_cast<std::uintptr_t>(arg.integer())));
            return;
        case 'b': {
            // A string counts as true when it is not empty, a null string as false.
            bool b = arg.kind() == TraceArg::Kind::String       ? !arg.text().empty()
                     : arg.kind() == TraceArg::Kind::NullString ? false
                                                                : arg.integer() != 0;
            out += b ? "true" : "false";
            return;
        }
        case 'c':
            // A string gives its first character, a null string nothing, and a number the
            // character with that code: 65 gives "A".
            if (arg.kind() == TraceArg::Kind::String)
                out += arg.text().empty() ? std::string() : arg.text().substr(0, 1);
            else if (arg.kind() != TraceArg::Kind::NullString) out += static_cast<char>(arg.integer());
            return;
        default: out += arg.toText();
    }
}

bool isTypeLetter(char c) { return c == 's' || c == 'n' || c == 'd' || c == 'l' || c == 'p' || c == 'b' || c == 'c'; }

}  // namespace

std::string TraceArg::toText() const {
    switch (m_kind) {
        case Kind::String: return m_text;
        case Kind::NullString: return "(null)";
        case Kind::Integer: return std::to_string(m_int);
        case Kind::Pointer: return strprintf("%p", reinterpret_cast<const void*>(static_cast<std::uintptr_t>(m_int)));
        case Kind::Bool: return m_int ? "true" : "false";
        case Kind::Char: return std::string(1, static_cast<char>(m_int));
    }
    return {};
}

// Fills from left to right in the translated text, and inserted values are not scanned again.
// Values left over are dropped.
std::string formatMessage(std::string_view format, std::initializer_list<TraceArg> args) {
    const std::string text = translate(format);
    std::string out;
    out.reserve(text.size());
    const auto* next = args.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Once the values are used up, "$" is ordinary text. Before that each "$" takes a value;
        // there is no escape for it.
        if (c != '$' || next == args.end()) {
            out += c;
            continue;
        }
        // The letter counts even when it begins a word: "$bytes" with the value 1 gives
        // "trueytes".
        if (i + 1 < text.size() && isTypeLetter(text[i + 1])) {
            appendValue(out, text[i + 1], *next++);
            ++i;
        } else {
            out += next->toText();
            ++next;
        }
    }
    return out;
}

bool trace_detail::enabledByFilter(std::string_view module, std::string_view file, char level) {
    if (g_outputs.load(std::memory_order_relaxed) == 0) return false;
    // Must come before the lock: this thread may already hold g_lock inside traceWrite, and
    // locking again would deadlock.
    if (t_writing) return false;
    std::lock_guard<std::mutex> lock(g_lock);
    const TraceState& st = traceState();
    std::string key;
    key.reserve(module.size() + 1 + file.size());
    key.append(module).append("/").append(file);
    // The first entry found decides alone, even when it lacks the level: with "log/log=e;log=l",
    // level "l" is off for module "log", file "log".
    if (auto it = st.moduleFile.find(key); it != st.moduleFile.end()) return levelsHold(it->second, level);
    if (auto it = st.names.find(file); it != st.names.end()) return levelsHold(it->second, level);
    if (auto it = st.names.find(module); it != st.names.end()) return levelsHold(it->second, level);
    return false;
}

void traceWrite(std::string_view message) {
    if (t_writing || g_outputs.load(std::memory_order_relaxed) == 0) return;
    t_writing = true;
    try {
        // A message that brings its own line break gets a space instead of a second break.
        const char lineEnd = (!message.empty() && message.back() == '\n') ? ' ' : '\n';
        // These calls come before the lock because now() takes it too, and the path functions may
        // start the library, which resets tracing.
        const std::time_t t = now();
        const std::string& programName = supportProgramName();
        const std::string traceFolder = MakeTraceName();
        if (g_outputs.load(std::memory_order_relaxed) & kGlobalFile) makeKestrelFolder(KestrelFolder::Trace);
        std::lock_guard<std::mutex> lock(g_lock);
        TraceState& st = traceState();
        std::string line = st.indent;
        line.append(message);
        line += lineEnd;
        // Read again under the lock, as the outputs may have been reset or reconfigured since the
        // first test.
        const unsigned outputs = g_outputs.load(std::memory_order_relaxed);
        if (outputs & kConsole) writeStderr(line);
        if (outputs & kTraceFile) {
            if (!st.traceFile) {
                // Opened at the first line, not when configured. "w" empties an existing file; it
                // then stays open until the next configure or reset.
                st.traceFile.reset(std::fopen(st.traceFileName.c_str(), "w"));
                if (!st.traceFile) {
                    // Saved at once, because later library calls may change errno.
                    const int err = errno;
                    // Clearing the bit makes the complaint appear once rather than for every line.
                    g_outputs.fetch_and(~kTraceFile);
                    writeStderr("Could not open trace file " + st.traceFileName +
                                "; file tracing disabled: " + errorText(err) + "\n");
                }
            }
            if (st.traceFile) {
                std::fwrite(line.data(), 1, line.size(), st.traceFile.get());
                // Flushed per line, so the lines written so far survive a crash of the program.
                std::fflush(st.traceFile.get());
            }
        }
        if (outputs & kGlobalFile) {
            const std::string name = traceFolder + "/gtrace";
            // Opened for appending and closed again for each line, so no handle is kept between
            // lines.
            FilePtr f(std::fopen(name.c_str(), "a"));
            if (!f) {
                const int err = errno;
                g_outputs.fetch_and(~kGlobalFile);
                writeStderr("Trace error: Could not open global trace file '" + name +
                            "'; this mode is now off: " + errorText(err) + "\n");
            } else {
                const std::tm tm = localTime(t);
                // Short program names are padded to six characters and longer ones are not cut:
                // "app" becomes "app   : ".
                std::string g = strprintf("%04d%02d%02d %02d%02d%02d %-6s: ", tm.tm_year + 1900, tm.tm_mon + 1,
                                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, programName.c_str());
                g += line;
                std::fwrite(g.data(), 1, g.size(), f.get());
            }
        }
    } catch (...) {}
    // Reached after an exception too, since the catch above swallows it; otherwise this thread
    // would stay silent from then on.
    t_writing = false;
}

void traceEntry(std::string_view module, std::string_view file, std::string_view operation, std::string_view args) {
    if (!traceEnabled(module, file, 'e')) return;
    std::string line;
    line.append(operation).append("(").append(args).append(") >>");
    traceWrite(line);
    // Indents only after the entry line is out, so that line stands at the outer level. traceWrite
    // has released the lock by now.
    std::lock_guard<std::mutex> lock(g_lock);
    traceState().indent += "   ";
}

void traceExit(std::string_view module, std::string_view file, std::string_view result) {
    if (!traceEnabled(module, file, 'e')) return;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        std::string& indent = traceState().indent;
        // Steps back before writing, so the exit line aligns with its entry line. The size test
        // keeps an exit after traceReset from going below zero.
        if (indent.size() > 2) indent.resize(indent.size() - 3);
    }
    std::string line = "<<< ";
    line.append(result);
    traceWrite(line);
}

void traceMessage(std::string_view module, std::string_view file, char level, std::string_view format,
                  std::initializer_list<TraceArg> args) {
    // Tested before formatting, so a message that is filtered out costs no translation.
    if (!traceEnabled(module, file, level)) return;
    traceWrite(formatMessage(format, args));
}

void LogMsgV(std::string_view format, std::initializer_list<TraceArg> args) {
    try {
        if (traceEnabled("log", "log", 'e'))
            traceEntry("log", "log", "LogMsg", formatMessage("$p,...", {static_cast<const void*>(format.data())}));
        std::string message = formatMessage(format, args);
        // The trace copy below is cut as well, since both use this text.
        if (message.size() > kLogMessageMax) message.resize(kLogMessageMax);
        // Asks only whether an output is on; the filter has no say over log messages.
        if (traceOutputsOn()) traceWrite(message);

        // One reading of the clock gives both file name and line time, so a message near midnight
        // lands in the file of its own day.
        const std::tm tm = localTime(now());
        makeKestrelFolder(KestrelFolder::Errlog);
        const std::string name =
            MakeErrlogName(strprintf("log-%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
        FilePtr f(std::fopen(name.c_str(), "a"));
        if (!f) {
            const int err = errno;
            // The message itself goes to stderr too, so it is not lost with the file.
            writeStderr(formatMessage("LogMsg: Failed open of file \"$s\": $n\n", {name, err}));
            writeStderr(formatMessage("Message was: \"$s\"\n", {message}));
        } else {
            std::string line =
                strprintf("%02d:%02d:%02d %-6s: ", tm.tm_hour, tm.tm_min, tm.tm_sec, supportProgramName().c_str());
            line += message;
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), f.get());
        }
        traceExit("log", "log");
    } catch (...) {}
}

// The clock is left as it is. A traceWrite waiting for the lock then finds the mask 0 and writes
// nothing.
void traceReset() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_outputs.store(0);
    TraceState& st = traceState();
    st.moduleFile.clear();
    st.names.clear();
    st.indent.clear();
    st.traceFile.reset();
    st.traceFileName.clear();
}

// Replaces filter and outputs as a whole, adding nothing to the earlier ones, but keeps the
// indentation. Naming the same trace file again starts it afresh.
void traceConfigure(std::string_view filterText, bool console, std::string_view traceFile, bool globalFile) {
    std::lock_guard<std::mutex> lock(g_lock);
    TraceState& st = traceState();
    st.moduleFile.clear();
    st.names.clear();
    parseTraceFilter(filterText, st);
    st.traceFile.reset();
    st.traceFileName = std::string(traceFile);
    unsigned outputs = 0;
    if (console) outputs |= kConsole;
    if (!traceFile.empty()) outputs |= kTraceFile;
    if (globalFile) outputs |= kGlobalFile;
    g_outputs.store(outputs);
}

void setTraceClock(std::function<std::time_t()> clock) {
    std::lock_guard<std::mutex> lock(g_lock);
    traceState().clock = std::move(clock);
}

}  // namespace corvell
