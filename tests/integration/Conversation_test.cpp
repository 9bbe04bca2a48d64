// The local conversation wire with real sockets and real processes: the
// program's own service, a stand-in companion editor written in Python from
// the wire's description, and recorder scripts given as editor and browser.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/TempDir.h"
#include "integration/ConversationClient.h"
#include "integration/ConversationServer.h"
#include "integration/ConversationWire.h"
#include "integration/CorvellService.h"
#include "integration/EditorBrowser.h"
#include "project/ProjectTestUtil.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the Python
// process gets the test's own environment.
extern char** environ;

namespace corvell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits up to five seconds for a condition.
template <typename F>
bool eventually(F condition) {
    // The steady clock keeps the limit right when the system time is changed during a test.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The condition is tested before the deadline, so one that already holds costs no wait, and it
    // gets a last try after the final sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A missing file reads as no lines, so a log that was never written compares equal to an empty
// one.
std::vector<std::string> lines(const fs::path& file) {
    std::vector<std::string> out;
    if (!fs::exists(file)) return out;
    const std::string text = test::readFile(file);
    std::size_t from = 0;
    // Only text closed by a newline counts as a line: "a\nb" gives just "a", so a line still being
    // written is left out.
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    return out;
}

// Gives each test its own runtime folder and an environment that points to it, so that sockets
// never land in the folder of the user who runs the tests.
class ConversationTest : public ::testing::Test {
protected:
    ConversationTest() {
        fs::create_directories(dir.path() / "runtime", ec);
        fs::permissions(dir.path() / "runtime", fs::perms::owner_all, ec);
        // Answers every other variable with an empty string. It captures the fixture and reads dir
        // on each call, so it must not outlive the test.
        env = [this](std::string_view name) -> std::string {
            return name == "XDG_RUNTIME_DIR" ? (dir.path() / "runtime").string() : std::string();
        };
    }
    // Only the path: the constructor makes the runtime folder above it, and conversationFolder or
    // startService makes this one.
    std::string folder() const { return (dir.path() / "runtime" / "corvell").string(); }

    // A script that writes the arguments it was started with to NAME.args.
    fs::path recorder(const std::string& name) const {
        // The arguments go to a temporary name first and are then renamed, so a waiting reader
        // never sees half a list. mv is given by its full path because one test reduces PATH to
        // this bin folder.
        const fs::path script = dir.write("bin/" + name,
                                          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                          "\"$0.args.tmp\"\n/bin/mv \"$0.args.tmp\" \"$0.args\"\n");
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }
    // The started program runs alongside the test, hence the wait. It ends as soon as the file
    // exists, so a script used twice needs its old .args removed in between. On a timeout the
    // check fails and the list is empty.
    static std::vector<std::string> argsOf(const fs::path& script) {
        const fs::path file = script.string() + ".args";
        EXPECT_TRUE(eventually([&] { return fs::exists(file); })) << file;
        return lines(file);
    }

    std::error_code ec;
    test::TempDir dir;
    Environment env;
};

TEST(ConversationWire, FramesAreCutWhereverTheBytesBreak) {
    const std::string bytes = encodeFrame({FrameType::Execute, "save /a b.htm"}) +
                              encodeFrame({FrameType::Disconnect, ""}) + encodeFrame({FrameType::Ack, "1"});
    // Steps of 1 and 3 bytes break inside the four-byte length; the full size delivers all three
    // frames in one feed, which is why next() is called until it gives nothing.
    for (std::size_t step : {std::size_t{1}, std::size_t{3}, bytes.size()}) {
        SCOPED_TRACE(step);
        FrameReader reader;
        std::vector<Frame> frames;
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            reader.feed(bytes.data() + at, std::min(step, bytes.size() - at));
            while (auto f = reader.next()) frames.push_back(*f);
        }
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(frames[0].type, FrameType::Execute);
        EXPECT_EQ(frames[0].body, "save /a b.htm");
        EXPECT_EQ(frames[1].type, FrameType::Disconnect);
        EXPECT_EQ(frames[2].body, "1");
        EXPECT_FALSE(reader.failed());
    }
    struct Bad {
        const char* what;
        std::string bytes;
    };
    // The lengths are passed explicitly because the literals begin with a zero byte and would
    // otherwise become empty strings. The length counts the type byte, so zero is impossible; the
    // second case reads as 0x00100001, which is 1048577.
    const Bad bad[] = {
        {"a zero length", std::string("\0\0\0\0", 4)},
        {"a length above the limit", std::string("\0\x10\0\x01X", 5)},
        {"an unknown type", std::string("\0\0\0\x01Q", 5)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        FrameReader reader;
        reader.feed(b.bytes.data(), b.bytes.size());
        // An incomplete frame also gives nothing from next(); only failed() tells broken input
        // from input that needs more bytes.
        EXPECT_FALSE(reader.next());
        EXPECT_TRUE(reader.failed());
    }
}

TEST(ConversationWire, ServiceNamesCannotLeaveTheFolder) {
    // The name is put in capitals for the file, so clients may write a service in either case and
    // reach the same socket.
    EXPECT_EQ(servicePath("/run/u/corvell", "nvkor"), "/run/u/corvell/NVKOR.sock");
    for (const char* name : {"", "../x", "a/b", ".hidden", "with space", "x\n"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(servicePath("/run/u/corvell", name));
    }
    // Everything after the first space is the path, so spaces in file names survive. Another verb,
    // or a verb without a path, gives no value.
    EXPECT_EQ(savedPathOf("save /s/a b.htm"), "/s/a b.htm");
    EXPECT_EQ(savedPathOf("saveas /s/c.htm"), "/s/c.htm");
    EXPECT_FALSE(savedPathOf("open /s/a.htm"));
    EXPECT_FALSE(savedPathOf("save"));
}

TEST_F(ConversationTest, TheFolderIsTheUsersAlone) {
    std::string error;
    // The first call also creates the folder, which the permission check below relies on.
    ASSERT_EQ(conversationFolder(env, &error), folder()) << error;
    EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
    // A folder opened to the group is refused, not quietly repaired, and the message names the
    // mode that is needed.
    fs::permissions(folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_FALSE(conversationFolder(env, &error));
    EXPECT_NE(error.find("0700"), std::string::npos) << error;
    fs::remove(folder());
    // A link is refused even though the folder it leads to exists.
    fs::create_directory_symlink(dir.path(), folder());
    EXPECT_FALSE(conversationFolder(env, &error));
    // A runtime folder that is named but missing: the temporary folder.
    const Environment missing = [this](std::string_view name) -> std::string {
        if (name == "XDG_RUNTIME_DIR") return (dir.path() / "no-such-runtime").string();
        return name == "TMPDIR" ? dir.str() : std::string();
    };
    // The user number in the name keeps the folders of several users apart in a shared temporary
    // folder.
    EXPECT_EQ(conversationFolder(missing, &error), dir.str() + "/corvell-" + std::to_string(::getuid())) << error;
}

TEST_F(ConversationTest, TheProgramsServiceTakesSavesAndCountsRequests) {
    // Guards notices: the client calls below block the test's thread while the service handles
    // them on another.
    std::mutex lock;
    std::vector<std::string> notices;
    CorvellService service([&](const std::string& path) {
        std::lock_guard guard(lock);
        notices.push_back(path);
        if (path.starts_with("/outside/")) return SaveNoticeOutcome::OutsideProject;
        return SaveNoticeOutcome::Recorded;
    });
    ConversationServer server(service);
    std::string error;
    ASSERT_TRUE(server.startService(kCorvellService, env, &error)) << error;
    EXPECT_TRUE(fs::exists(folder() + "/CORVELL.sock"));

    ConversationClient client(env);
    // An unknown topic on a running service and a service nobody offers both give a null
    // conversation. The connect after them uses small letters and succeeds, so case does not
    // matter in either name.
    EXPECT_EQ(client.connect("CORVELL", "OTHER"), nullptr);
    EXPECT_EQ(client.connect("NOBODY", "EXEC"), nullptr);
    Conversation* c = client.connect("corvell", "file_save");
    ASSERT_NE(c, nullptr) << client.lastError();
    // The answer is the running count of requests on this topic as text, whatever item is asked
    // for.
    EXPECT_EQ(client.request(c, "x", 1000), "1");
    EXPECT_EQ(client.request(c, "x", 1000), "2");
    EXPECT_EQ(client.execute(c, "save /site/a b.htm", 1000), TransactionResult::Ok);
    EXPECT_EQ(client.execute(c, "saveas /site/c.htm", 1000), TransactionResult::Ok);
    EXPECT_EQ(client.execute(c, "save /outside/d.htm", 1000), TransactionResult::Refused);
    EXPECT_EQ(c->lastReason(), "the file is not in the open project");
    // Refused for its verb before the callback is reached, which is why this path is missing from
    // the notices compared at the end.
    EXPECT_EQ(client.execute(c, "open /site/e.htm", 1000), TransactionResult::Refused);
    client.disconnect(c);
    EXPECT_EQ(client.openConversations(), 0u);
    Conversation* dummy = client.connect("CORVELL", "DUMMY");
    ASSERT_NE(dummy, nullptr);
    // This topic accepts a connection but has no value to give, so the request comes back empty.
    EXPECT_FALSE(client.request(dummy, "x", 1000));
    client.disconnect(dummy);
    // Only the two requests count; the four executes sent on the same conversation do not.
    EXPECT_EQ(service.fileSaveRequests(), 2);
    EXPECT_EQ(service.execRequests(), 0);
    std::lock_guard guard(lock);
    // The refused /outside/ path is in the list as well: the service passes on each save and the
    // callback decides.
    EXPECT_EQ(notices, (std::vector<std::string>{"/site/a b.htm", "/site/c.htm", "/outside/d.htm"}));
}

TEST_F(ConversationTest, AServiceThatStillRunsIsNotTakenOverButALeftSocketIs) {
    // An empty callback is enough here, as no save notice is sent.
    CorvellService service({});
    ConversationServer first(service);
    ASSERT_TRUE(first.startService(kCorvellService, env));
    ConversationServer second(service);
    std::string error;
    EXPECT_FALSE(second.startService(kCorvellService, env, &error));
    EXPECT_NE(error.find("another program already offers this service"), std::string::npos) << error;
    // A socket file whose program has gone.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // bind creates the socket file and closing the descriptor does not remove it, so the path
    // stays with nobody behind it, as after a crash.
    const std::string stale = folder() + "/STALE.sock";
    std::strcpy(address.sun_path, stale.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ConversationServer third(service);
    EXPECT_TRUE(third.startService("STALE", env, &error)) << error;
}

TEST_F(ConversationTest, APeerOfAnotherUserIsRefused) {
    // Only root can switch the child to another user id, so other users skip the test.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    int calls = 0;
    CorvellService service([&](const std::string&) {
        ++calls;
        return SaveNoticeOutcome::Recorded;
    });
    ConversationServer server(service);
    // An open folder and socket, so that only the peer check stands between.
    fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
    const fs::path open = dir.path() / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    // Started by path with start(), because startService would use the private folder, which
    // another user cannot enter.
    const std::string socketPath = (open / "CORVELL.sock").string();
    ASSERT_TRUE(server.start(socketPath));
    fs::permissions(socketPath, fs::perms::all);

    // The length 17 keeps the zero byte between the names: 7 letters, the zero, 9 letters. A save
    // follows in the same write, so a service that failed to check the peer would reach the
    // callback and raise calls.
    const std::string hello = encodeFrame({FrameType::Connect, std::string("CORVELL\0FILE_SAVE", 17)}) +
                              encodeFrame({FrameType::Execute, "save " + socketPath});
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    // The server's threads do not exist in the child, and a lock one of them held would stay
    // locked there. So the message and the address are built before the fork.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group is changed before the user, since giving up root first would take away the right
    // to change the group. Each failing step has its own exit code: 3 for the ids, 4 for the
    // connection, 5 for an answer that is no refusal.
    if (child == 0) {
        // Only system calls from here on.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
        // The refusal may close the socket before this write: that must
        // answer EPIPE, not end the child by SIGPIPE.
        (void)!::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        // Bytes 0 to 3 are the length and byte 4 is the frame type, so at least 5 bytes must
        // arrive before the type can be judged.
        char reply[64];
        const ssize_t n = ::read(fd, reply, sizeof reply);
        // The answer must be a refusal.
        ::_exit(n >= 5 && reply[4] == 'N' ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(calls, 0);
}

// An editor that gives up while its save notice is handled: the answer goes
// to a closed socket, which must not end the program (by SIGPIPE or
// otherwise), and the service goes on taking notices.
TEST_F(ConversationTest, APeerThatLeavesBeforeTheAnswerLeavesTheServiceRunning) {
    std::atomic<int> peer{-1};
    std::atomic<int> calls{0};
    // The first call closes the client's end from inside the callback, so the answer always comes
    // too late. exchange takes the descriptor out of peer, and later calls close nothing.
    CorvellService service([&](const std::string&) {
        if (calls.fetch_add(1) == 0) ::close(peer.exchange(-1));
        return SaveNoticeOutcome::Recorded;
    });
    ConversationServer server(service);
    std::string error;
    ASSERT_TRUE(server.startService(kCorvellService, env, &error)) << error;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = folder() + "/CORVELL.sock";
    std::strcpy(address.sun_path, socketPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Stored before anything is sent; otherwise the callback could run first and find -1.
    peer.store(fd);
    const std::string hello = encodeFrame({FrameType::Connect, std::string("CORVELL\0FILE_SAVE", 17)}) +
                              encodeFrame({FrameType::Execute, "save /site/a.htm"});
    // Both frames go out without reading the reply to the connect, since nothing on this side will
    // ever read an answer.
    ASSERT_EQ(::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
    ASSERT_TRUE(eventually([&] { return calls.load() == 1; }));

    ConversationClient client(env);
    Conversation* c = client.connect("CORVELL", "FILE_SAVE");
    ASSERT_NE(c, nullptr) << client.lastError();
    EXPECT_EQ(client.execute(c, "save /site/b.htm", 1000), TransactionResult::Ok);
    client.disconnect(c);
    // One call from the peer that left and one from the client that came after it.
    EXPECT_EQ(calls.load(), 2);
}

// The stand-in companion editor on service NVKOR.
class FakeEditor {
public:
    // Returns only when the socket file exists, so a test can connect at once. Arguments in extra
    // go to the script after the socket path and the log path.
    FakeEditor(const std::string& socketPath, fs::path log, std::vector<std::string> extra = {})
        : m_log(std::move(log)) {
        std::vector<std::string> args = {"/usr/bin/python3",
                                         std::string(CORVELL_SOURCE_DIR) + "/tests/integration/fake_editor.py",
                                         socketPath, m_log.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // posix_spawn wants writable pointers closed by a null. They point into args, which must
        // not change or go away before the call returns.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        EXPECT_TRUE(eventually([&] { return fs::exists(socketPath); }));
    }
    ~FakeEditor() {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    // Reads the file afresh on each call, so a test can look at the log again after further
    // commands.
    std::vector<std::string> log() const { return lines(m_log); }

private:
    pid_t m_pid = 0;
    fs::path m_log;
};

class EditorBrowserTest : public ConversationTest {
protected:
    // client comes before prompt and editor in the class because members are built in that order
    // and editor is given the other two.
    EditorBrowserTest() : client(env), editor(client, defaultLauncher(), prompt) {
        EXPECT_TRUE(conversationFolder(env).has_value());
        // Shortens the wait for a started editor to offer its service; the recorder scripts never
        // do, so the full wait would be spent.
        editor.setLaunchWait(300);
    }
    std::string page() const { return (dir.path() / "site" / "a b.htm").string(); }

    ConversationClient client;
    test::RecordingPrompt prompt;
    EditorBrowser editor;
};

TEST_F(EditorBrowserTest, AnEditorOtherThanTheCompanionIsStartedWithTheFile) {
    // The companion's service is running on purpose: the empty log below shows that the program
    // set as editor decides, not whether the service can be reached.
    FakeEditor fake(folder() + "/NVKOR.sock", dir.path() / "editor.log");
    const fs::path vim = recorder("myvim");
    editor.setSettings({vim.string(), "", "", "nvkor"});
    EXPECT_TRUE(editor.openInEditor(page()));
    EXPECT_EQ(argsOf(vim), (std::vector<std::string>{page()}));
    EXPECT_TRUE(fake.log().empty());
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(EditorBrowserTest, TheCompanionEditorImportsThePageAndComesToTheFront) {
    FakeEditor fake(folder() + "/NVKOR.sock", dir.path() / "editor.log");
    const fs::path tspro = recorder("tspro4.sh");
    editor.setSettings({tspro.string(), "", "", "nvkor"});
    // A quote and a backslash are the two characters that need escaping inside the quoted file
    // name of the command.
    const std::string odd = (dir.path() / "site" / "q\"uote\\d.htm").string();
    EXPECT_TRUE(editor.openInEditor(odd));
    // Import and bring-to-front each open a conversation of their own, hence two connect lines.
    EXPECT_EQ(fake.log(), (std::vector<std::string>{"connect nvkor exec", "execute " + importCommandFor(odd),
                                                    "connect nvkor exec", "execute [bring-to-front]"}));
    EXPECT_EQ(importCommandFor("/s/q\"uote\\d.htm"), "[Import \"/s/q\\\"uote\\\\d.htm\" #f]");
    // The service answered, so no second copy of the editor was started.
    EXPECT_FALSE(fs::exists(tspro.string() + ".args"));

    // The editor's own find, set up after the page is open.
    EXPECT_TRUE(editor.sendEditorSearch(editorFindCommands("kite", "glider", false, false, false)));
    const std::vector<std::string> log = fake.log();
    // Four lines from opening the page, one connect and four commands make 9; the comparison below
    // starts at index 5, just after that connect.
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 5, log.end()),
              (std::vector<std::string>{"execute [go-to-start]", "execute [find-and-replace]",
                                        "execute [set-find-options (\"kite\" \"glider\" \"\" wrapon wordsoff)]",
                                        "execute [find-next]"}));
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(EditorBrowserTest, ACompanionEditorBusyOpeningThePageHasItAllTheSame) {
    // The import takes 1500 ms against a timeout of 200 set below, so the answer is certain to be
    // late. That must count as opened, without starting another editor or showing a message.
    FakeEditor fake(folder() + "/NVKOR.sock", dir.path() / "editor.log", {"--import-delay-ms", "1500"});
    const fs::path tspro = recorder("tspro4");
    editor.setSettings({tspro.string(), "", "", "nvkor"});
    editor.setTransactionTimeouts(200, 200);
    EXPECT_TRUE(editor.openInEditor(page()));
    EXPECT_FALSE(fs::exists(tspro.string() + ".args"));
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(EditorBrowserTest, ACompanionEditorNotRunningIsStartedAndWaitedForAWhile) {
    const fs::path tspro = recorder("tspro4");
    editor.setSettings({tspro.string(), "", "", "nvkor"});
    // The script is started with the page but never offers the service. Opening still succeeds,
    // because the program did start, and one message tells of the silence.
    EXPECT_TRUE(editor.openInEditor(page()));
    EXPECT_EQ(argsOf(tspro), (std::vector<std::string>{page()}));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], editor_text::editorSilentText(0));
}

TEST_F(EditorBrowserTest, MissingProgramsAreNamedInTheirMessages) {
    // An empty setting and a path that does not exist give different messages. The bad browser
    // path goes unmentioned until the browser is asked for.
    editor.setSettings({"", "/no/such/browser", "", "nvkor"});
    EXPECT_FALSE(editor.openInEditor(page()));
    editor.setSettings({"/no/such/editor", "/no/such/browser", "", "nvkor"});
    EXPECT_FALSE(editor.openInEditor(page()));
    EXPECT_FALSE(editor.openInBrowser("file:///x.htm"));
    EXPECT_EQ(prompt.messages,
              (std::vector<std::string>{std::string(editor_text::kNoEditor), std::string(editor_text::kEditorNotFound),
                                        std::string(editor_text::kBrowserNotFound)}));
}

TEST_F(EditorBrowserTest, TheBrowserGetsTheEscapedFileAddress) {
    const fs::path firefox = recorder("firefox");
    editor.setSettings({"", firefox.string(), "", "nvkor"});
    // The percent sign is itself escaped, to %25, while the slashes stay as separators.
    EXPECT_TRUE(editor.viewInBrowser("/site/a b!#%*?.htm"));
    EXPECT_EQ(argsOf(firefox), (std::vector<std::string>{"file:///site/a%20b%21%23%25%2A%3F.htm"}));
    // Only file paths are converted; a web address goes through as it is, even with a space in it.
    EXPECT_EQ(browserAddressFor("https://example.org/a b"), "https://example.org/a b");
}

TEST_F(EditorBrowserTest, WithoutABrowserSetTheDesktopsOpenerIsUsed) {
    const char* oldPath = std::getenv("PATH");
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv has
    // replaced the value.
    const std::string saved = oldPath ? oldPath : "";
    // PATH will hold only the folder of this script, so the desktop's real opener cannot be found
    // and started by the test.
    const fs::path opener = recorder("xdg-open");
    ::setenv("PATH", opener.parent_path().c_str(), 1);
    editor.setSettings({"", "", recorder("styler").string(), "nvkor"});
    EXPECT_TRUE(editor.viewInBrowser("/site/index.html"));
    EXPECT_EQ(argsOf(opener), (std::vector<std::string>{"file:///site/index.html"}));
    // argsOf returns as soon as the file exists, so without this the next check could read the old
    // address.
    fs::remove(opener.string() + ".args");
    // Edit File: a style sheet goes to the style sheet editor, an image to the opener.
    EXPECT_FALSE(editor.editFile("/site/css/site.css"));
    EXPECT_EQ(argsOf(dir.path() / "bin/styler"), (std::vector<std::string>{"/site/css/site.css"}));
    EXPECT_FALSE(editor.editFile("/site/img/pic.png"));
    EXPECT_EQ(argsOf(opener), (std::vector<std::string>{"/site/img/pic.png"}));
    // No opener either: the no-browser message.
    ::setenv("PATH", (dir.path() / "empty").c_str(), 1);
    EXPECT_FALSE(editor.openInBrowser("file:///site/index.html"));
    ::setenv("PATH", saved.c_str(), 1);
    // One message in all: the earlier launches through the opener and the style sheet editor
    // showed none.
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{std::string(editor_text::kNoBrowser)}));
}

}  // namespace
}  // namespace corvell
