#pragma once
// Notices changes that other programs make to the project's files while the
// main window is in the background: inotify watches on every folder of the
// project (folders made later are watched as they appear, and folders
// reached through symbolic links too).
//
// What changed is gathered while the watcher runs and handed to the
// project when it stops: a page of the link map whose content changed goes
// on the changed-file list (the incremental remap reads it again); a file
// or folder that appeared, went or was renamed, a lost event queue, or a
// folder that could not be watched sets the full-remap flag. A file that
// came and went again, and the scratch files editors keep beside an open
// file (".page.html.swp", "page.html~", ".#page.html"), change nothing.
// Events that arrive while a ChangeWatchPause is alive are the program's
// own and are ignored; the end of the pause reads those still waiting.
//
// Thread safety: construct, start, stop and destroy on the GUI thread; the
// watcher's thread touches only its own state and, under the project's
// lock, the project's change flags.
#include <sys/inotify.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvell {

class CProject;

// While one lives, the watchers ignore what happens in the project folders.
class ChangeWatchPause {
public:
    ChangeWatchPause();
    ~ChangeWatchPause();
    ChangeWatchPause(const ChangeWatchPause&) = delete;
    ChangeWatchPause& operator=(const ChangeWatchPause&) = delete;
    static bool active();
};

namespace watcher_text {
inline constexpr const char* kOutsideChanges =
    "File system changes by an outside program have been \ndetected.  The project should be remapped.\n\nClick OK "
    "when you're ready to remap.";
// Any editor may send a save notice, and the notice does not say which did.
inline constexpr const char* kEditorChanges =
    "File changes have been indicated by your HTML editor.  The project should be remapped.\n\nClick OK when "
    "you're ready to remap.";
// The kernel's limit of watches was reached.
inline constexpr const char* kWatchLimit =
    "Corvell cannot watch every folder of this project for changes: the system's limit of inotify watches "
    "(fs.inotify.max_user_watches) has been reached.\n\nChanges that other programs make in the folders not "
    "watched are noticed only when you remap the project (Tools > Remap links, F5).";
}  // namespace watcher_text

class ChangeWatcher {
public:
    // folder is the project folder; the pages of the project's link map
    // are noted now, so the thread never reads the project's records.
    ChangeWatcher(CProject& project, std::string folder);
    ~ChangeWatcher();
    ChangeWatcher(const ChangeWatcher&) = delete;
    ChangeWatcher& operator=(const ChangeWatcher&) = delete;

    // False when the folder is empty or the system refuses to watch it.
    bool start();
    // Ends the thread after reading what is waiting, and hands the changes
    // to the project.
    void stop();
    bool running() const { return m_thread.joinable(); }
    // Some folder could not be watched because of the kernel's limit.
    bool limitReached() const { return m_limitReached.load(); }
    std::size_t watchedFolders() const;
    // Reads what is waiting as the program's own doing (a pause is alive).
    void discardOwnEvents();

private:
    void run();
    // Reads every waiting event; false when the inotify descriptor failed.
    bool readEvents();
    // own: the event comes from the program's own writes (during a pause);
    // it only keeps the watches up to date.
    void handleEvent(const inotify_event& event, bool own);
    void watchTree(const std::string& folder);
    void addWatch(const std::string& folder);
    void noteFile(const std::string& path, bool created);
    void publish();

    CProject& m_project;
    std::string m_folder;
    std::unordered_set<std::string> m_knownFiles;  // files on disk at the last map
    std::unordered_set<std::string> m_pages;       // files that are pages of the map
    int m_inotify = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_limitReached{false};
    std::atomic<bool> m_structureChanged{false};
    std::mutex m_readLock;  // one reader of m_inotify at a time
    mutable std::mutex m_lock;
    // Watch descriptor -> the folders (one inode may be reached by several paths). Guarded by m_lock.
    std::unordered_map<int, std::vector<std::string>> m_watches;
    // Path -> whether the file existed before its first event. Guarded by m_lock.
    std::map<std::string, bool> m_seen;
    std::thread m_thread;
};

}  // namespace corvell
