#include "project/ChangeWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

#include "project/CProject.h"

namespace corvell {
namespace {

std::atomic<int> g_pauses{0};

// The watchers whose thread runs, so that the end of a pause can clear out
// what the program did meanwhile.
std::mutex g_runningLock;
std::vector<ChangeWatcher*> g_running;  // guarded by g_runningLock

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                        IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The scratch files editors keep beside a file while it is open or being
// saved (Vim's swap and test files, Emacs's lock and auto-save files,
// backups, GIO's save streams): never part of a site.
bool isEditorScratch(std::string_view name) {
    if (name.empty()) return true;
    if (name.back() == '~' || name == "4913") return true;
    if (name.starts_with(".#") || (name.size() > 1 && name.front() == '#' && name.back() == '#')) return true;
    if (name.starts_with(".goutputstream-")) return true;
    if (name.front() == '.' && name.size() > 4) {
        const std::string_view tail = name.substr(name.size() - 4);
        if (tail.size() == 4 && tail[0] == '.' && tail[1] == 's' && (tail[2] == 'w' || tail[2] == 'v')) return true;
    }
    return false;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

ChangeWatchPause::ChangeWatchPause() { g_pauses.fetch_add(1); }

ChangeWatchPause::~ChangeWatchPause() {
    // The kernel has queued the events of the program's own writes by the
    // time they return, but a watcher's thread may not have read them yet:
    // they are read here, while the pause still holds, so that none of them
    // is taken for an outside change after it.
    {
        std::lock_guard lock(g_runningLock);
        for (ChangeWatcher* watcher : g_running) watcher->discardOwnEvents();
    }
    g_pauses.fetch_sub(1);
}

bool ChangeWatchPause::active() { return g_pauses.load() > 0; }

ChangeWatcher::ChangeWatcher(CProject& project, std::string folder) : m_project(project), m_folder(std::move(folder)) {
    while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
    for (const auto& [key, record] : project.records()) {
        if (!record->isLocalFileURL() || record->isPocketNode()) continue;
        const std::string path = record->fullPath();
        if (path.empty()) continue;
        m_knownFiles.insert(path);
        if (project.scanner().containsURL(record->url())) m_pages.insert(path);
    }
}

ChangeWatcher::~ChangeWatcher() {
    stop();
    if (m_inotify >= 0) ::close(m_inotify);
}

std::size_t ChangeWatcher::watchedFolders() const {
    std::lock_guard lock(m_lock);
    return m_watches.size();
}

bool ChangeWatcher::start() {
    if (m_folder.empty()) return false;
    stop();
    if (m_inotify < 0) {
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify < 0) return false;
        watchTree(m_folder);
        std::lock_guard lock(m_lock);
        if (m_watches.empty()) {
            ::close(m_inotify);
            m_inotify = -1;
            return false;
        }
    }
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    m_stop.store(false);
    m_thread = std::thread([this] { run(); });
    std::lock_guard lock(g_runningLock);
    g_running.push_back(this);
    return true;
}

void ChangeWatcher::stop() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(g_runningLock);
        std::erase(g_running, this);
    }
    m_stop.store(true);
    const char byte = 1;
    (void)!::write(m_wake[1], &byte, 1);
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_wake[0] = m_wake[1] = -1;
    // What arrived before the stop is the user's too.
    (void)readEvents();
    publish();
}

void ChangeWatcher::watchTree(const std::string& folder) {
    addWatch(folder);
    std::error_code ec;
    auto it =
        std::filesystem::recursive_directory_iterator(folder,
                                                      std::filesystem::directory_options::follow_directory_symlink |
                                                          std::filesystem::directory_options::skip_permission_denied,
                                                      ec);
    std::unordered_set<std::string> real;
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code e2;
        if (!it->is_directory(e2)) continue;
        // A symbolic link that leads back up the tree is watched once and
        // not walked again.
        if (it->is_symlink(e2)) {
            const std::string target = std::filesystem::canonical(it->path(), e2).string();
            if (e2 || !real.insert(target).second || std::string(it->path()).starts_with(target + "/")) {
                it.disable_recursion_pending();
                if (!e2) addWatch(it->path().string());
                continue;
            }
        }
        addWatch(it->path().string());
    }
}

void ChangeWatcher::addWatch(const std::string& folder) {
    const int wd = ::inotify_add_watch(m_inotify, folder.c_str(), kFolderEvents);
    if (wd < 0) {
        if (errno == ENOSPC) {
            m_limitReached.store(true);
            // Changes there go unseen: only a full remap is sure.
            m_structureChanged.store(true);
        }
        return;
    }
    std::lock_guard lock(m_lock);
    std::vector<std::string>& folders = m_watches[wd];
    for (const std::string& f : folders)
        if (f == folder) return;
    folders.push_back(folder);
}

void ChangeWatcher::run() {
    while (!m_stop.load()) {
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {m_inotify, POLLIN, 0}};
        const int rc = ::poll(fds, 2, 100);
        if (rc < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) break;
        if ((fds[1].revents & POLLIN) && !readEvents()) break;
    }
}

void ChangeWatcher::discardOwnEvents() { (void)readEvents(); }

bool ChangeWatcher::readEvents() {
    const std::lock_guard reading(m_readLock);
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        if (n == 0) return true;
        const bool paused = ChangeWatchPause::active();
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            handleEvent(*event, paused);
        }
    }
}

void ChangeWatcher::handleEvent(const inotify_event& event, bool own) {
    // Lost events may have been anyone's.
    if (event.mask & IN_Q_OVERFLOW) {
        m_structureChanged.store(true);
        return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        if (!own) m_structureChanged.store(true);
        return;
    }
    std::vector<std::string> folders;
    {
        std::lock_guard lock(m_lock);
        const auto w = m_watches.find(event.wd);
        if (w == m_watches.end()) return;
        if (event.mask & IN_IGNORED) {
            m_watches.erase(w);
            return;
        }
        folders = w->second;
    }
    if (event.len == 0) return;
    const std::string_view name(event.name);
    const bool created = (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
    for (const std::string& folder : folders) {
        std::string path = folder;
        path += '/';
        path += name;
        if (!(event.mask & IN_ISDIR)) {
            if (!own && !isEditorScratch(name)) noteFile(path, created);
        } else {
            // A folder the program made itself is watched all the same, so
            // that what others do in it later is seen.
            if (!own) m_structureChanged.store(true);
            if (created) watchTree(path);
        }
    }
}

void ChangeWatcher::noteFile(const std::string& path, bool created) {
    std::lock_guard lock(m_lock);
    // Only the first event tells whether the file was there before.
    m_seen.emplace(path, !created || m_knownFiles.contains(path));
}

void ChangeWatcher::publish() {
    std::map<std::string, bool> seen;
    {
        std::lock_guard lock(m_lock);
        seen.swap(m_seen);
    }
    bool structure = m_structureChanged.exchange(false);
    for (const auto& [path, existedBefore] : seen) {
        const bool existsNow = exists(path);
        if (existedBefore != existsNow) {
            structure = true;
        } else if (existsNow && m_pages.contains(path)) {
            m_project.addChangedFile(path);
        }
    }
    if (structure) m_project.setFullRemapFlag();
}

}  // namespace corvell
