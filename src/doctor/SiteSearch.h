#pragma once
// The Broken Links and Orphan Files searches as jobs on a worker thread.
// Each walks what the last mapping left (the link map, or the folder tree
// with its orphan marks) without opening a file, tells a SearchReport about
// its progress, and ends with the records it found, in walk order.
//
// The job reads the project while the GUI thread only waits for it (the
// dialog is modal), so it takes no lock. The report is called on the worker
// thread: a GUI implementation forwards to its own thread. found() may be
// read once finished() is true (or after wait()).
#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "doctor/SiteChecks.h"

namespace corvell {

class CProject;
class SiteFile;

// What a search tells its front end, from the worker thread.
class SearchReport {
public:
    virtual ~SearchReport() = default;
    // The file being looked at: "Current file: <path>".
    virtual void currentFile(const std::string& text) = 0;
    // One more record found, with its full path (its address for a web address).
    virtual void foundFile(SiteFile* record, const std::string& path) = 0;
    // The number of items visited so far.
    virtual void visited(int count) = 0;
    // The two lines that report the outcome; the walk has ended.
    virtual void finished(const std::string& heading, const std::string& detail, bool anyFound) = 0;
};

class SiteSearch {
public:
    virtual ~SiteSearch();
    SiteSearch(const SiteSearch&) = delete;
    SiteSearch& operator=(const SiteSearch&) = delete;

    // The heading shown while the search runs.
    virtual std::string_view searchingText() const = 0;
    // How many items the walk will visit, for the progress range.
    virtual int total() const = 0;

    // Starts the walk on a worker thread; once only.
    void start();
    // Runs the walk on the calling thread (for tools without a GUI).
    void runHere();
    // Waits for the worker to end.
    void wait();
    bool finished() const { return m_finished.load(); }

    // Records that the user asked to stop. The walk is quick and reads
    // memory only, so it still runs to its end and the result is whole.
    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }

    // The records found, in walk order; valid once finished.
    const std::vector<SiteFile*>& found() const { return m_found; }
    std::vector<SiteFile*>& found() { return m_found; }

protected:
    SiteSearch(CProject& project, SearchReport& report) : m_project(project), m_report(report) {}
    // Walks and answers the records found.
    virtual std::vector<SiteFile*> walk() = 0;
    virtual std::string heading(int count) const = 0;
    virtual std::string detail(int count) const = 0;

    CProject& m_project;
    SearchReport& m_report;

private:
    void run();

    std::vector<SiteFile*> m_found;  // written by the worker before m_finished is set
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Every record of the link map whose document was not found.
class BrokenLinksSearch : public SiteSearch {
public:
    BrokenLinksSearch(CProject& project, SearchReport& report) : SiteSearch(project, report) {}
    std::string_view searchingText() const override;
    int total() const override;

    // The links to places their pages do not hold ("page.html#name"), found
    // after the broken targets (the pages they reach are read for it);
    // valid once finished.
    const std::vector<BrokenFragment>& fragments() const { return m_fragments; }

protected:
    std::vector<SiteFile*> walk() override;
    std::string heading(int count) const override;
    std::string detail(int count) const override;

private:
    std::vector<BrokenFragment> m_fragments;  // written by the worker before it finishes
};

// Every file of the project folder that carries the orphan mark, except the
// project's own files.
class OrphanFilesSearch : public SiteSearch {
public:
    OrphanFilesSearch(CProject& project, SearchReport& report) : SiteSearch(project, report) {}
    std::string_view searchingText() const override;
    int total() const override;

protected:
    std::vector<SiteFile*> walk() override;
    std::string heading(int count) const override;
    std::string detail(int count) const override;
};

// Replaces the pockets named name by one holding records, in order; does
// nothing when records is empty, so an empty result keeps the old pocket.
void putInPocket(CProject& project, const char* name, const std::vector<SiteFile*>& records);

// The records filed under paths now (after a remap); paths without one are
// dropped.
std::vector<SiteFile*> recordsForPaths(const CProject& project, const std::vector<std::string>& paths);

// The path a record is listed under: its full path, or its key for a web address.
std::string listedPath(const SiteFile& record);

// printf-style "%d" / "%s" replacement for the texts above, with no length limit.
std::string formatText(std::string_view format, std::string_view value);
std::string formatText(std::string_view format, int value);

}  // namespace corvell
