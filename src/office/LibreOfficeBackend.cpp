/*
 * Exchanges JSON objects, one per line each way, with a Python helper process over a socket pair,
 * and turns the replies into link lists or error texts. The public link operations build a request
 * and hand it to call, which takes the lock, settles whether Office is present, replaces a helper
 * that died, starts one if needed and waits for a single reply line. start waits for a first line
 * that says the helper is ready, and stop and endOffice clear up the process, the socket and the
 * profile. These private methods take no lock themselves and rely on the caller holding m_lock.
 * When an exchange breaks down, the helper is ended rather than reused, so a late reply can't be
 * taken for the answer to the next request.
 */
#include "office/LibreOfficeBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>

namespace corvell {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kNotAvailable = "Office not available";
// LibreOffice's first start with a fresh profile takes a few seconds; a busy
// machine may take many more.
constexpr auto kStartTimeout = std::chrono::seconds(120);
// stop may spend this twice: once on a helper asked to quit, and once more after killing it.
constexpr auto kQuitWait = std::chrono::seconds(15);

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

bool executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

bool sofficeFound() {
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        // Walks PATH one folder at a time. For "/usr/bin::/opt/bin" the folders are "/usr/bin", an
        // empty one that is skipped, and "/opt/bin". When no colon is left, substr takes the whole
        // rest and the loop ends after testing it.
        while (true) {
            const std::size_t colon = rest.find(':');
            const std::string_view dir = rest.substr(0, colon);
            if (!dir.empty() && executable(std::string(dir) + "/soffice")) return true;
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return executable("/usr/lib/libreoffice/program/soffice");
}

int runQuietly(const std::vector<std::string>& args);

// The cheap file checks come first, so Python is run only when both programs exist. A failed
// import makes Python exit with a status other than 0.
bool officeHere() { return sofficeFound() && executable(kPython) && runQuietly({kPython, "-c", "import uno"}) == 0; }

// Runs argv with no input or output and answers its exit status (-1 when it
// could not be run).
int runQuietly(const std::vector<std::string>& args) {
    // The pointers lead into the strings of args, which outlive the spawned call. posix_spawn
    // wants char* entries and a null pointer at the end.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so argv[0] has to be a path to the program.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait while the child still runs; only then is it tried again.
    // Giving up there would leave the child unreaped.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child ended by a signal has no exit status and counts as -1, so it can't pass for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for pid to end until the deadline; true when it was reaped.
bool reapBy(pid_t pid, Clock::time_point deadline) {
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // An error other than EINTR, such as there being no such child, also counts as ended,
        // because waiting longer could not change it. The deadline is tested after this, so a
        // deadline already past still gets one look at the child.
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int remainingMs(Clock::time_point deadline) {
    // Rounds up, so 0.4 ms left gives 1 and poll still waits instead of returning early. A
    // deadline that has passed gives 0, with which poll only looks and does not wait. The cap of
    // 3,600,000 ms keeps the value within an int.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000LL * 3600));
}

}  // namespace

std::string defaultOfficeHelperPath() {
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("CORVELL_OFFICE_HELPER"); env && *env) return env;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = exe.parent_path() / ".." / "share" / "corvell" / "office_helper.py";
        // The ".." is folded away in the text only: a program in /usr/bin gives
        // /usr/share/corvell/office_helper.py. The calls with ec report failure without throwing,
        // and the source tree's copy is then the answer.
        if (fs::exists(installed, ec)) return installed.lexically_normal().string();
    }
    return CORVELL_OFFICE_HELPER_SOURCE;
}

LibreOfficeBackend::LibreOfficeBackend(std::string helperPath, std::chrono::milliseconds callTimeout)
    : m_helperPath(std::move(helperPath)), m_timeout(callTimeout) {}

LibreOfficeBackend::~LibreOfficeBackend() {
    // Waits for a call still running in another thread before the helper is asked to quit.
    const std::scoped_lock lock(m_lock);
    stop(true);
}

bool LibreOfficeBackend::handles(const std::string& path) const {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    // The name must be longer than the ending, so a file called just ".doc" is not taken. "a.docx"
    // does not match either, since the ending has to stand at the very end.
    for (const std::string_view ext : {".doc", ".ppt", ".xls"})
        if (name.size() > ext.size() && name.ends_with(ext)) return true;
    return false;
}

bool LibreOfficeBackend::available() {
    const std::scoped_lock lock(m_lock);
    // The answer is kept even when it is false, so an Office installed later goes unnoticed for
    // the life of this object.
    if (!m_available) m_available = officeHere();
    return *m_available;
}

double LibreOfficeBackend::lastStartSeconds() const {
    const std::scoped_lock lock(m_lock);
    return m_startSeconds;
}

bool LibreOfficeBackend::readLinks(const std::string& path, std::vector<OfficeHyperlink>& links, std::string* error) {
    links.clear();
    json reply;
    if (!call({{"op", "read"}, {"path", path}}, reply, error)) return false;
    const auto found = reply.find("links");
    if (found == reply.end() || !found->is_array()) {
        setError(error, "the Office helper answered without links");
        return false;
    }
    // Gathered apart from links, so a malformed entry halfway through leaves the caller with an
    // empty list and not with half of one.
    std::vector<OfficeHyperlink> read;
    for (const json& link : *found) {
        if (!link.is_object() || !link.contains("address") || !link["address"].is_string() || !link.contains("sub") ||
            !link["sub"].is_string()) {
            setError(error, "the Office helper answered a link without an address");
            return false;
        }
        read.push_back({link["address"].get<std::string>(), link["sub"].get<std::string>()});
    }
    links = std::move(read);
    return true;
}

bool LibreOfficeBackend::writeAddresses(const std::string& path,
                                        const std::vector<std::optional<std::string>>& addresses, std::string* error) {
    // Made an array from the start, because a default json value is null and would stay null if
    // addresses were empty. A null entry marks a hyperlink that keeps its address, which holds the
    // later entries at their hyperlinks' positions.
    json list = json::array();
    for (const auto& address : addresses) list.push_back(address ? json(*address) : json(nullptr));
    json reply;
    return call({{"op", "write"}, {"path", path}, {"addresses", std::move(list)}}, reply, error);
}

bool LibreOfficeBackend::addLink(const std::string& path, const std::string& text, const OfficeHyperlink& link,
                                 std::string* error) {
    json reply;
    return call({{"op", "add"}, {"path", path}, {"text", text}, {"address", link.address}, {"sub", link.subAddress}},
                reply, error);
}

bool LibreOfficeBackend::call(const json& request, json& reply, std::string* error) {
    std::string line;
    try {
        // dump throws on text that is not valid UTF-8, which file names on Linux may be. This runs
        // before the lock and the start, so such a request costs no helper.
        line = request.dump();
    } catch (const json::exception&) {
        setError(error, "a path or text that is not valid UTF-8 cannot be given to LibreOffice");
        return false;
    }
    const std::scoped_lock lock(m_lock);
    // Asks officeHere directly, since available would lock m_lock a second time and a std::mutex
    // can't be locked twice by one thread.
    if (!m_available) m_available = officeHere();
    if (!*m_available) {
        setError(error, kNotAvailable);
        return false;
    }
    if (m_pid >= 0) {
        // A helper that ended since the last call (its LibreOffice died) is
        // replaced.
        int status = 0;
        // WNOHANG only looks. Once reaped, the process number may be given to another process, so
        // m_pid is cleared before anything could signal it. endOffice then closes the old socket,
        // which start would otherwise overwrite.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            endOffice();
        }
    }
    if (m_pid < 0 && !start(error)) return false;
    // Counted from after the start, so the seconds a fresh LibreOffice needs don't use up the
    // call's own time.
    const auto deadline = Clock::now() + m_timeout;
    std::string answer;
    if (!sendLine(line + "\n", deadline) || !readLine(answer, deadline)) {
        // Noted before stop, which takes time itself and could make a helper that ended early look
        // late.
        const bool late = Clock::now() >= deadline;
        stop(false);
        setError(error, late ? "LibreOffice did not answer in time" : "the Office helper ended");
        return false;
    }
    // With exceptions off, bad JSON gives a discarded value, which fails the object test below
    // just as a bare number or an array does.
    reply = json::parse(answer, nullptr, false);
    if (!reply.is_object()) {
        stop(false);
        setError(error, "the Office helper answered something that is not JSON");
        return false;
    }
    // A plain failure leaves the helper running for the next call; only a reply with "ended" has
    // it stopped. The error text is in reply already, so it can still be read after the stop.
    if (reply.value("ok", false)) return true;
    // The helper ends after a failure that LibreOffice did not survive.
    if (reply.value("ended", false)) stop(true);
    const auto text = reply.find("error");
    setError(error,
             text != reply.end() && text->is_string() ? text->get<std::string>() : std::string("LibreOffice failed"));
    return false;
}

bool LibreOfficeBackend::start(std::string* error) {
    std::array<int, 2> ends{-1, -1};
    // Close-on-exec keeps the helper from inheriting our end, which would hide from it that we
    // closed ours. The copies that dup2 makes on 0 and 1 don't carry the flag and stay open in the
    // helper.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
        setError(error, "no socket for the Office helper");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string python = kPython;
    std::string script = m_helperPath;
    std::array<char*, 3> argv{python.data(), script.data(), nullptr};
    const auto begun = Clock::now();
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (rc != 0) {
        ::close(ends[0]);
        setError(error, "the Office helper could not be started");
        return false;
    }
    // Set before the first read, because readLine works on m_socket and m_buffer, and stop does
    // nothing without m_pid.
    m_pid = pid;
    m_socket = ends[0];
    m_buffer.clear();
    std::string ready;
    if (!readLine(ready, begun + kStartTimeout)) {
        stop(false);
        setError(error, "the Office helper did not start LibreOffice");
        return false;
    }
    const json answer = json::parse(ready, nullptr, false);
    if (!answer.is_object() || !answer.value("ready", false)) {
        const std::string why = answer.is_object() ? answer.value("error", std::string()) : std::string();
        stop(false);
        setError(error, "LibreOffice did not start" + (why.empty() ? std::string() : ": " + why));
        return false;
    }
    // The number is used as a process group by endOffice. The default of -1 makes it leave both
    // processes and profile alone.
    m_officeGroup = answer.value("office_pid", -1);
    m_profile = answer.value("profile", std::string());
    m_startSeconds = std::chrono::duration<double>(Clock::now() - begun).count();
    return true;
}

// Ends the helper and waits for it, so no zombie process stays behind. With ask it gets up to 2
// seconds for the quit line and 15 to finish. If it is then killed, up to 15 more follow, 32
// seconds at worst. Without ask it is killed at once, as fits a helper whose exchange has broken
// down.
void LibreOfficeBackend::stop(bool ask) {
    if (m_pid < 0) return;
    bool ended = false;
    if (ask) {
        // A helper that already ends finds its input closed instead.
        sendLine(R"({"op":"quit"})"
                 "\n",
                 Clock::now() + std::chrono::seconds(2));
        ::shutdown(m_socket, SHUT_WR);
        ended = reapBy(m_pid, Clock::now() + kQuitWait);
    }
    if (!ended) {
        ::kill(m_pid, SIGKILL);
        reapBy(m_pid, Clock::now() + kQuitWait);
    }
    m_pid = -1;
    // A helper that ended when asked has its LibreOffice's group forgotten, so endOffice sends no
    // signal to a number that may belong to others by now.
    if (ended) m_officeGroup = -1;
    endOffice();
}

void LibreOfficeBackend::endOffice() {
    // What a helper that was killed or died leaves: its LibreOffice (a
    // process group of its own) and the profile.
    if (m_officeGroup > 0) {
        ::kill(-m_officeGroup, SIGKILL);
        std::error_code ec;
        // The name is tested because it came from the helper's reply, and remove_all would delete
        // whatever folder it named.
        if (m_profile.find("corvell-office-") != std::string::npos) fs::remove_all(m_profile, ec);
    }
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
    m_officeGroup = -1;
    m_profile.clear();
    m_buffer.clear();
}

// Sends the whole line, however many pieces the socket takes it in; false means that part of it
// may have gone out already.
bool LibreOfficeBackend::sendLine(const std::string& line, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < line.size()) {
        pollfd out{m_socket, POLLOUT, 0};
        const int ready = ::poll(&out, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (out.revents & (POLLERR | POLLHUP))) return false;
        // Without MSG_NOSIGNAL, writing to a helper that has ended would raise SIGPIPE, which by
        // default ends the whole program.
        const ssize_t n = ::send(m_socket, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool LibreOfficeBackend::readLine(std::string& line, Clock::time_point deadline) {
    while (true) {
        // Text received after the newline stays in m_buffer for the next call. With {"ok":true}
        // and a newline, the newline is at 11: the line gets 11 characters and 12 are erased.
        // Looking here first returns a line that is already complete even when the deadline has
        // passed.
        const std::size_t newline = m_buffer.find('\n');
        if (newline != std::string::npos) {
            line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            return true;
        }
        pollfd in{m_socket, POLLIN, 0};
        const int ready = ::poll(&in, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // A hang-up is not tested here, unlike in sendLine, because the helper's last words may
        // still be waiting. recv hands them over first and then gives 0.
        if (ready <= 0) return false;
        std::array<char, 65536> chunk{};
        const ssize_t n = ::recv(m_socket, chunk.data(), chunk.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        m_buffer.append(chunk.data(), static_cast<std::size_t>(n));
    }
}

}  // namespace corvell
