#pragma once
// Tracing and the daily log.
//
// Tracing writes optional, filtered diagnostic lines (entry and exit lines of
// public operations, messages at named levels) to the console, a trace file
// and the global trace file. All outputs start off; a trace call then costs
// only the flag test in traceEnabled. CORVELL_TRACE holds a trace
// filter ("module/file=levels" or "name=levels" items separated by
// ";", ":" or ","); CORVELL_TRACE_FILE names the trace file, and
// CORVELL_TRACE_GLOBAL (any value but "0") switches the global trace file on.
//
// LogMsg always appends a dated line to "log-YYYYMMDD" in the error-log
// folder and never fails its caller.
//
// Messages use "$" placeholders: "$s" string ("(null)" for none), "$n"/"$d"
// decimal integer, "$l" long integer, "$p" pointer, "$b" true/false, "$c"
// character; a bare "$" takes the text of the next value.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace corvell {

// One value for a "$" placeholder.
class TraceArg {
public:
    enum class Kind { String, NullString, Integer, Pointer, Bool, Char };
    TraceArg(const char* s) : m_kind(s ? Kind::String : Kind::NullString), m_text(s ? s : "") {}
    TraceArg(std::string_view s) : m_kind(Kind::String), m_text(s) {}
    TraceArg(const std::string& s) : m_kind(Kind::String), m_text(s) {}
    TraceArg(bool b) : m_kind(Kind::Bool), m_int(b) {}
    TraceArg(char c) : m_kind(Kind::Char), m_int(static_cast<unsigned char>(c)) {}
    TraceArg(int n) : m_kind(Kind::Integer), m_int(n) {}
    TraceArg(long n) : m_kind(Kind::Integer), m_int(n) {}
    TraceArg(long long n) : m_kind(Kind::Integer), m_int(n) {}
    TraceArg(unsigned n) : m_kind(Kind::Integer), m_int(n) {}
    TraceArg(unsigned long n) : m_kind(Kind::Integer), m_int(static_cast<long long>(n)) {}
    TraceArg(unsigned long long n) : m_kind(Kind::Integer), m_int(static_cast<long long>(n)) {}
    TraceArg(const void* p)
        : m_kind(Kind::Pointer), m_int(static_cast<long long>(reinterpret_cast<std::uintptr_t>(p))) {}

    Kind kind() const { return m_kind; }
    const std::string& text() const { return m_text; }
    long long integer() const { return m_int; }
    // The value as a bare "$" shows it.
    std::string toText() const;

private:
    Kind m_kind;
    std::string m_text;
    long long m_int = 0;
};

// Translates the format (message translation), then fills its placeholders.
std::string formatMessage(std::string_view format, std::initializer_list<TraceArg> args);

namespace trace_detail {
// The outputs switched on, one bit each; 0 when tracing is off.
extern std::atomic<unsigned> g_outputs;
bool enabledByFilter(std::string_view module, std::string_view file, char level);
}  // namespace trace_detail

// False when every output is off (a flag test, inline, so that a trace
// call on a hot path costs next to nothing); otherwise whether the filter
// found for (module, file), else file, else module, holds the level, "*" or
// "x".
inline bool traceEnabled(std::string_view module, std::string_view file, char level) {
    return trace_detail::g_outputs.load(std::memory_order_relaxed) != 0 &&
           trace_detail::enabledByFilter(module, file, level);
}

// Writes to every output that is on: console, trace file, global trace file.
void traceWrite(std::string_view message);

// Entry line "name(args) >>" then indent; exit line: unindent, "<<< result".
void traceEntry(std::string_view module, std::string_view file, std::string_view operation, std::string_view args);
void traceExit(std::string_view module, std::string_view file, std::string_view result = {});

// A message at a level: written when traceEnabled(module, file, level).
void traceMessage(std::string_view module, std::string_view file, char level, std::string_view format,
                  std::initializer_list<TraceArg> args);

void LogMsgV(std::string_view format, std::initializer_list<TraceArg> args);
template <class... A>
void LogMsg(std::string_view format, const A&... args) {
    LogMsgV(format, {TraceArg(args)...});
}

// The entry line of a public operation when it is built, and its exit line
// when it goes out of scope. The argument text is a function called only
// when entry tracing is on for (module, file), so a switched-off trace costs
// the flag test alone.
class TraceScope {
public:
    TraceScope(std::string_view module, std::string_view file, std::string_view operation)
        : m_module(module), m_file(file), m_operation(operation), m_on(traceEnabled(module, file, 'e')) {}
    template <class Args>
    TraceScope(std::string_view module, std::string_view file, std::string_view operation, Args&& args)
        : TraceScope(module, file, operation) {
        if (m_on) enter(args());
    }
    ~TraceScope() {
        if (m_entered) traceExit(m_module, m_file, m_result);
    }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    // Writes the entry line now (once) with args.
    void enter(std::string_view args = {}) {
        if (!m_on || m_entered) return;
        traceEntry(m_module, m_file, m_operation, args);
        m_entered = true;
    }
    // The exit line's result text.
    void result(bool value) {
        if (m_entered) m_result = value ? "true" : "false";
    }
    void result(std::string_view text) {
        if (m_entered) m_result.assign(text);
    }

private:
    std::string_view m_module;
    std::string_view m_file;
    std::string_view m_operation;
    bool m_on;
    bool m_entered = false;
    std::string m_result;
};

// All outputs off, filters cleared, indentation emptied.
void traceReset();
// Applies a trace filter text and output choices (used by start-up with
// CORVELL_TRACE / CORVELL_TRACE_FILE, and by tests).
void traceConfigure(std::string_view filterText, bool console, std::string_view traceFile, bool globalFile);

// Whether any trace output is on. When none is, nothing a caller does can
// show in a trace, so a hot path may take a shortcut that writes no lines.
inline bool traceOutputsOn() { return trace_detail::g_outputs.load(std::memory_order_relaxed) != 0; }

// The clock that dates log lines and global trace lines; an empty function
// restores the system clock. Lets tests move between days.
void setTraceClock(std::function<std::time_t()> clock);

}  // namespace corvell
