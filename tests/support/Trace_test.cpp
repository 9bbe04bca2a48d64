/*
 * Drives tracing and the error log through their public functions and compares the text that
 * reaches standard error, the trace files and the daily log. Outputs, filter, clock and
 * indentation are shared by the whole process, so the fixture restarts the library on a temporary
 * folder before a test and resets tracing and the clock after it. A typical test configures the
 * outputs and the filter, writes some lines, then reads back what was captured. Tests that compare
 * dated lines in full first pin the clock to a fixed local time.
 */
#include "support/Trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "common/TempDir.h"
#include "support/KestrelPaths.h"

using namespace corvell;
using corvell::test::readFile;
using corvell::test::TempDir;

namespace {

// Every test starts the library on fresh folders and leaves tracing off.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SupportStartOptions options;
        options.home = (dir.path() / "kestrel").string();
        options.programName = "corvell";
        options.searchPathFile = false;
        supportStart(options);
    }
    void TearDown() override {
        traceReset();
        // Drops the clock a test installed. LogMsgTwoDaysTwoFiles leaves one that refers to a
        // local of its own body, which must not be called once that body has ended.
        setTraceClock({});
    }

    // Works from local calendar fields because the expected lines hold local dates and times.
    // std::tm counts years from 1900 and months from 0, so 2026, 3, 4 is stored as 126, 2, 4.
    std::time_t localDate(int year, int month, int day, int hour = 10, int minute = 11, int second = 12) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        // A negative value makes mktime work out whether summer time applies on that date, so the
        // hour comes back as given.
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }

    // Being a member, it exists before SetUp runs and is destroyed only after TearDown has reset
    // tracing.
    TempDir dir;
};

}  // namespace

// Placeholders take the values in order, and a bare $ follows the type of its value, so "one" and
// 2 come out as text and number. An empty value list leaves the format as it is, and a placeholder
// beyond the last value stays as written: "$s $s" with one value gives "a $s".
TEST(TraceFormat, Placeholders) {
    const char* none = nullptr;
    int value = 7;
    struct Case {
        std::string format;
        std::string want;
        std::string got;
    };
    const Case cases[] = {
        {"$b/$b", "false/true", formatMessage("$b/$b", {0, 1})},
        {"$s", "(null)", formatMessage("$s", {none})},
        {"[$s]", "[abc]", formatMessage("[$s]", {"abc"})},
        {"$n $d $l", "42 -3 9000000000", formatMessage("$n $d $l", {42, -3, 9000000000LL})},
        {"$c$c", "xy", formatMessage("$c$c", {'x', 'y'})},
        {"bare $ and $.", "bare one and 2.", formatMessage("bare $ and $.", {"one", 2})},
        {"bare $", "bare true", formatMessage("bare $", {true})},
        {"no values $s $", "no values $s $", formatMessage("no values $s $", {})},
        {"$s $s", "a $s", formatMessage("$s $s", {"a"})},
        {"$p", "(nil)", formatMessage("$p", {static_cast<const void*>(nullptr)})},
        {"$", "7", formatMessage("$", {value})},
        {"100$", "100$", formatMessage("100$", {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.got, c.want);
    }
    // A real address differs from run to run, so the test only rules out the text used for null.
    EXPECT_NE(formatMessage("$p", {static_cast<const void*>(&value)}), "(nil)");
}

TEST_F(TraceTest, AllOutputsOffNothingEnabled) {
    // The arguments are the filter, the console switch, the path of the trace file (empty for
    // none) and the switch for the global file. With each output off, even weblib=* enables
    // nothing.
    traceConfigure("weblib=*", false, "", false);
    EXPECT_FALSE(traceOutputsOn());
    EXPECT_FALSE(traceEnabled("weblib", "url", 'e'));
    testing::internal::CaptureStderr();
    traceWrite("never shown");
    traceEntry("weblib", "url", "URL::parseurl", "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Items may be separated by ";", ":" or ",", and empty ones are passed over. The first match
// decides alone, with no merging: weblib/url=e hides both url=i and weblib=l for that file.
TEST_F(TraceTest, FilterLookupOrder) {
    // (module, file) first, then the file alone, then the module alone.
    traceConfigure("weblib/url=e;url=i:weblib=l,,fu=*;webdoc=;httpconn=x;bad=q;noequals;/lead=s", true, "", false);
    struct Case {
        const char* module;
        const char* file;
        char level;
        bool want;
    };
    // An item with no levels still matches, so webdoc= silences that file although weblib=l would
    // let 'l' through. In contrast, bad=q does not hide the module's item: 'l' for bad comes from
    // weblib=l. An item that starts with a slash is a file name as a whole, here "/lead".
    const Case cases[] = {
        {"weblib", "url", 'e', true},      {"weblib", "url", 'i', false}, {"weblib", "url", 'l', false},
        {"other", "url", 'i', true},       {"other", "url", 'e', false},  {"weblib", "mtoken", 'l', true},
        {"weblib", "mtoken", 'e', false},  {"path", "fu", 's', true},     {"weblib", "webdoc", 'l', false},
        {"weblib", "httpconn", 'e', true}, {"weblib", "bad", 'l', true},  {"nothing", "here", 'l', false},
        {"x", "/lead", 's', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + "/" + c.file + " " + c.level);
        EXPECT_EQ(traceEnabled(c.module, c.file, c.level), c.want);
    }
    // A later item replaces an earlier one; a file may hold "/".
    traceConfigure("weblib/url=e;weblib/url=s;a/b/c=i", true, "", false);
    EXPECT_FALSE(traceEnabled("weblib", "url", 'e'));
    EXPECT_TRUE(traceEnabled("weblib", "url", 's'));
    // The first slash separates module from file, so a/b/c means file b/c in module a.
    EXPECT_TRUE(traceEnabled("a", "b/c", 'i'));
}

TEST_F(TraceTest, TraceFileIsCreatedAnewWithIndentation) {
    auto file = dir.write("trace.txt", "old content\n");
    traceConfigure("weblib=ei", false, file.string(), false);
    EXPECT_EQ(readFile(file), "old content\n");  // replaced only when the first line is written
    // An entry prints its line and then goes one level deeper, three spaces each; an exit comes
    // back out before it prints. After the two entries here, the first exit is indented by 3 and
    // the second by 0.
    traceEntry("weblib", "url", "URL::parseurl", "ctx,spec");
    traceMessage("weblib", "url", 'i', "host $s port $n", {"example.org", 80});
    traceEntry("weblib", "url", "URL::inner", "");
    // Text that brings its own newline is followed by a space instead of a second newline, which
    // is why the expected "<<< done" line starts one column further in.
    traceWrite("ends with newline\n");
    traceExit("weblib", "url", "done");
    traceExit("weblib", "url");
    traceExit("weblib", "url");  // more exits than entries leave the indentation empty
    traceMessage("weblib", "url", 'l', "not at this level", {});
    EXPECT_EQ(readFile(file),
              "URL::parseurl(ctx,spec) >>\n"
              "   host example.org port 80\n"
              "   URL::inner() >>\n"
              "      ends with newline\n "
              "   <<< done\n"
              "<<< \n"
              "<<< \n");
}

TEST_F(TraceTest, TraceFileThatCannotOpenSwitchesItselfOff) {
    const std::string bad = (dir.path() / "missing" / "trace.txt").string();
    traceConfigure("weblib=*", false, bad, false);
    testing::internal::CaptureStderr();
    traceWrite("first");
    // The first write reports the failure and turns the file output off, so this one vanishes
    // without a second message.
    traceWrite("second");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Could not open trace file " + bad + "; file tracing disabled: 'No such file or directory' (2)\n");
    EXPECT_FALSE(traceOutputsOn());
}

TEST_F(TraceTest, ConsoleAndGlobalTraceFile) {
    const std::time_t t = localDate(2026, 3, 4, 5, 6, 7);
    setTraceClock([t] { return t; });
    traceConfigure("weblib=*", true, "", true);
    testing::internal::CaptureStderr();
    traceEntry("weblib", "webscan", "WebScanner::scanWeb", "a");
    traceWrite("inside");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WebScanner::scanWeb(a) >>\n   inside\n");
    // Date, time and program name come before the indentation. The console receives the same lines
    // without that prefix.
    EXPECT_EQ(readFile(MakeTraceName("gtrace")),
              "20260304 050607 corvell: WebScanner::scanWeb(a) >>\n"
              "20260304 050607 corvell:    inside\n");
}

TEST_F(TraceTest, GlobalTraceFileThatCannotOpen) {
    // The trace folder is a plain file, so neither it nor gtrace can be made.
    SupportStartOptions options;
    // Home is now the temporary folder itself, so the plain file written below takes the very path
    // where the trace folder belongs.
    options.home = dir.str();
    options.programName = "corvell";
    options.searchPathFile = false;
    dir.write("trace", "not a folder");
    supportStart(options);
    traceConfigure("", false, "", true);
    // Capture starts after the configuration call, so the message checked below comes from the
    // write: the global file is opened only when there is a line for it.
    testing::internal::CaptureStderr();
    traceWrite("x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Trace error: Could not open global trace file '" + dir.str() +
                  "/trace/gtrace'; this mode is now off: 'Not a directory' (20)\n");
    EXPECT_FALSE(traceOutputsOn());
}

TEST_F(TraceTest, LogMsgAppendsWithAllOutputsOff) {
    const std::time_t t = localDate(2026, 12, 31, 23, 59, 58);
    setTraceClock([t] { return t; });
    ASSERT_FALSE(traceOutputsOn());
    LogMsg("RegexpPattern: Regular expression '$' does not compile.", "a(b");
    // The integer 0 prints as false under $b. The cast gives the null pointer a string type, so
    // that $s prints it as (null).
    LogMsg("flag $b ptr $s", 0, static_cast<const char*>(nullptr));
    // The clock's date goes into the file name, which leaves only the time of day for the lines.
    const auto file = dir.path() / "kestrel" / "errlog" / "log-20261231";
    EXPECT_EQ(readFile(file),
              "23:59:58 corvell: RegexpPattern: Regular expression 'a(b' does not compile.\n"
              "23:59:58 corvell: flag false ptr (null)\n");
}

TEST_F(TraceTest, LogMsgTwoDaysTwoFiles) {
    std::time_t t = localDate(2027, 1, 1, 0, 0, 1);
    // Captured by reference, so that assigning to t below moves the clock to the next day. The log
    // file is picked anew for each message.
    setTraceClock([&t] { return t; });
    LogMsg("first day");
    t = localDate(2027, 1, 2, 0, 0, 1);
    LogMsg("second day");
    const auto folder = dir.path() / "kestrel" / "errlog";
    EXPECT_EQ(readFile(folder / "log-20270101"), "00:00:01 corvell: first day\n");
    EXPECT_EQ(readFile(folder / "log-20270102"), "00:00:01 corvell: second day\n");
}

TEST_F(TraceTest, LogMsgCutsLongMessagesAndAlsoTraces) {
    const std::time_t t = localDate(2027, 2, 3);
    setTraceClock([t] { return t; });
    const std::string longText(3000, 'm');
    traceConfigure("log=e", true, "", false);
    testing::internal::CaptureStderr();
    LogMsg("$s", longText);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string logged = readFile(dir.path() / "kestrel" / "errlog" / "log-20270203");
    // The limit of 2047 characters covers the message alone; the time and program name are added
    // on top.
    EXPECT_EQ(logged, "10:11:12 corvell: " + std::string(2047, 'm') + "\n");
    // With log=e, LogMsg traces itself as an entry, the message and an exit. The digits after 0x
    // are not fixed, so the test compares only the text on either side of them.
    EXPECT_EQ(err.find("LogMsg(0x"), 0u);
    EXPECT_NE(err.find(",...) >>\n   " + std::string(2047, 'm') + "\n<<< \n"), std::string::npos);
}

TEST_F(TraceTest, LogMsgFailureGoesToStandardError) {
    // A plain file in the place of the errlog folder makes opening the log fail with error 20,
    // "Not a directory".
    dir.write("home/errlog", "a file, not a folder");
    supportStart(dir.path().string() + "/home", "corvell");
    const std::time_t t = localDate(2027, 5, 6);
    setTraceClock([t] { return t; });
    testing::internal::CaptureStderr();
    LogMsg("lost $n", 5);
    // The report repeats the message with its values already filled in, so its content still
    // reaches the user.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "LogMsg: Failed open of file \"" + dir.str() +
                                                          "/home/errlog/log-20270506\": 20\n"
                                                          "Message was: \"lost 5\"\n");
}

TEST_F(TraceTest, TranslationAppliesToTheFormatFirst) {
    dir.write("kestrel/config/kalang", "Exit ($s) at $n\nLeave ($s) at line $n\nplain\nreplaced\n");
    // A new start makes the next lookup read the table just written, even if one had been loaded
    // before.
    supportStart((dir.path() / "kestrel").string(), "corvell");
    // The lookup uses the format before any value goes in: "Exit ($s) at $n" is the key, and "Exit
    // (x) at 3" would find nothing.
    EXPECT_EQ(formatMessage("Exit ($s) at $n", {"x", 3}), "Leave (x) at line 3");
    EXPECT_EQ(formatMessage("plain", {}), "plain");  // only texts holding "($s)" are looked up
}

TEST_F(TraceTest, StartupReadsTraceVariables) {
    // Clears the variables however the test ends, since they would otherwise affect each later
    // supportStartup in this process.
    struct Env {
        ~Env() {
            unsetenv("CORVELL_TRACE");
            unsetenv("CORVELL_TRACE_FILE");
            unsetenv("CORVELL_TRACE_GLOBAL");
        }
    } env;
    const std::string file = (dir.path() / "t.txt").string();
    setenv("CORVELL_TRACE", "weblib/url=e;fu=i", 1);
    setenv("CORVELL_TRACE_FILE", file.c_str(), 1);
    supportStartup();
    // The test needs XDG_DATA_HOME to be set, as the expected home is built from it.
    EXPECT_EQ(supportHome(), std::string(std::getenv("XDG_DATA_HOME")) + "/corvell/kestrel");
    EXPECT_EQ(supportProgramName(), "corvell");
    EXPECT_TRUE(traceEnabled("weblib", "url", 'e'));
    EXPECT_TRUE(traceEnabled("path", "fu", 'i'));
    testing::internal::CaptureStderr();
    traceWrite("to the file only");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readFile(file), "to the file only\n");

    // With a filter set and no file named, output falls back to the console. A changed variable
    // counts only from the next supportStartup.
    unsetenv("CORVELL_TRACE_FILE");
    supportStartup();
    testing::internal::CaptureStderr();
    traceWrite("to the console");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the console\n");

    // The global trace file, switched on from the environment, gets dated
    // lines with the program's name; the console is then left alone.
    setenv("CORVELL_TRACE_GLOBAL", "1", 1);
    supportStartup();
    testing::internal::CaptureStderr();
    traceWrite("to the global file");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // No clock is pinned here, so the date is unknown and the test searches for the end of the
    // line instead.
    const std::string global = readFile(MakeTraceName("gtrace"));
    EXPECT_NE(global.find(" corvell: to the global file\n"), std::string::npos) << global;
    // The value "0" means off, just as if the variable were unset.
    setenv("CORVELL_TRACE_GLOBAL", "0", 1);
    supportStartup();
    testing::internal::CaptureStderr();
    traceWrite("to the console again");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the console again\n");
    unsetenv("CORVELL_TRACE_GLOBAL");

    unsetenv("CORVELL_TRACE");
    supportStartup();
    EXPECT_FALSE(traceOutputsOn());
}

TEST_F(TraceTest, NestedWriteIsDropped) {
    // The clock is read while a line is being written; a trace line written
    // from there would land inside the first one.
    auto file = dir.path() / "nested.txt";
    setTraceClock([] {
        traceWrite("nested");
        return std::time_t(0);
    });
    // The global file must be on for this test: its dated lines are what makes the writer ask for
    // the time, while lines in the plain trace file carry none.
    traceConfigure("", false, file.string(), true);
    traceWrite("outer");
    setTraceClock({});
    // Shows that the guard against nested writes is released once a line is finished.
    traceWrite("after");
    EXPECT_EQ(readFile(file), "outer\nafter\n");
}

TEST_F(TraceTest, LogMsgFromSeveralThreadsKeepsWholeLines) {
    const std::time_t t = localDate(2027, 7, 8);
    setTraceClock([t] { return t; });
    const std::string payload(300, 'p');
    std::vector<std::thread> threads;
    // Each thread gets its own copy of n, because the loop goes on changing it. The payload can be
    // shared by reference, as it outlives the joins below.
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([&payload, n] {
            for (int i = 0; i < 200; ++i) LogMsg("thread $n line $n $s", n, i, payload);
        });
    // The file may be read only after all writers have finished.
    for (auto& th : threads) th.join();
    std::istringstream in(readFile(dir.path() / "kestrel" / "errlog" / "log-20270708"));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        // Mixed output would break a line at one of its ends, so the prefix must stand at column 0
        // and the full payload must close the line. At 300 characters the payload stays well below
        // the cut at 2047.
        ASSERT_EQ(line.rfind("10:11:12 corvell: thread ", 0), 0u) << line;
        ASSERT_EQ(line.substr(line.size() - payload.size()), payload);
    }
    // Four threads with 200 messages each give 800 lines.
    EXPECT_EQ(count, 800);
}
