/*
 * Runs the broken-link and orphan-file checks as jobs that report progress and end with a list of
 * records. start() and runHere() both lead to run(), on a new thread or on the caller's; run()
 * calls the subclass's walk(), stores the result, sets the finished flag and only then reports the
 * closing texts. The free functions put results in a pocket, look records up again by path and
 * fill in display texts.
 */
#include "doctor/SiteSearch.h"

#include "doctor/DoctorText.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/SiteFile.h"

namespace corvell {

SiteSearch::~SiteSearch() { wait(); }

void SiteSearch::start() {
    // After wait() the thread is no longer joinable, so the finished flag is what keeps a later
    // call from walking again.
    if (m_thread.joinable() || m_finished.load()) return;
    m_thread = std::thread([this] { run(); });
}

void SiteSearch::runHere() {
    if (m_thread.joinable() || m_finished.load()) return;
    run();
}

void SiteSearch::wait() {
    if (m_thread.joinable()) m_thread.join();
}

void SiteSearch::run() {
    std::vector<SiteFile*> found = walk();
    // Counted before the move below, which takes the records out of found.
    const int count = static_cast<int>(found.size());
    m_found = std::move(found);
    // Set only once m_found is filled, so a thread that reads true may read the records;
    // finished() on the report comes later still.
    m_finished.store(true);
    m_report.finished(heading(count), detail(count), count > 0);
}

std::string_view BrokenLinksSearch::searchingText() const { return doctor_text::kBrokenSearching; }

int BrokenLinksSearch::total() const { return static_cast<int>(m_project.scanner().documents().size()); }

std::vector<SiteFile*> BrokenLinksSearch::walk() {
    int visited = 0;
    std::vector<SiteFile*> out;
    for (const BrokenTarget& target : findBrokenTargets(m_project, [&](const SiteFile* record) {
             // A null record shows no file name but still counts as a visit.
             if (record) m_report.currentFile(formatText(doctor_text::kCurrentFile, listedPath(*record)));
             m_report.visited(++visited);
         })) {
        out.push_back(target.record);
        m_report.foundFile(target.record, listedPath(*target.record));
    }
    // Done inside walk(), so the fragments are in place before run() sets the finished flag.
    m_fragments = findBrokenFragments(m_project);
    return out;
}

std::string BrokenLinksSearch::heading(int count) const {
    return count > 0 ? formatText(doctor_text::kBrokenFound, count) : std::string(doctor_text::kBrokenNone);
}

std::string BrokenLinksSearch::detail(int count) const {
    return count > 0 ? std::string(doctor_text::kBrokenFoundDetail) : std::string();
}

std::string_view OrphanFilesSearch::searchingText() const { return doctor_text::kOrphanSearching; }

int OrphanFilesSearch::total() const {
    ProjectFolderNode* root = m_project.folderTree();
    return root ? static_cast<int>(root->countFiles()) : 0;
}

std::vector<SiteFile*> OrphanFilesSearch::walk() {
    std::vector<SiteFile*> out;
    ProjectFolderNode* root = m_project.folderTree();
    if (!root) return out;
    int visited = 0;
    root->forEachFile([&](ProjectFolderNode& file) {
        m_report.currentFile(formatText(doctor_text::kCurrentFile, file.path()));
        m_report.visited(++visited);
        SiteFile* record = file.record();
        if (isListedOrphan(record, file.path())) {
            out.push_back(record);
            m_report.foundFile(record, file.path());
        }
        return true;
    });
    return out;
}

std::string OrphanFilesSearch::heading(int count) const {
    return count > 0 ? formatText(doctor_text::kOrphanFound, count) : std::string(doctor_text::kOrphanNone);
}

std::string OrphanFilesSearch::detail(int count) const {
    return count > 0 ? std::string(doctor_text::kOrphanFoundDetail) : std::string();
}

void putInPocket(CProject& project, const char* name, const std::vector<SiteFile*>& records) {
    if (records.empty()) return;
    // The old pockets must go first: deleting by name after the creation would take the new pocket
    // as well.
    project.deletePocketsNamed(name);
    project.createPocket(name, records);
}

std::vector<SiteFile*> recordsForPaths(const CProject& project, const std::vector<std::string>& paths) {
    std::vector<SiteFile*> out;
    // Order and repeats carry over, but positions may shift: three paths of which the second has
    // no record give two records.
    for (const std::string& path : paths)
        if (SiteFile* record = project.recordForKey(path)) out.push_back(record);
    return out;
}

std::string listedPath(const SiteFile& record) {
    std::string path = record.fullPath();
    return path.empty() ? record.key() : path;
}

namespace {
std::string replaceFirst(std::string_view format, std::string_view token, std::string_view value) {
    // Only the first token is replaced and the inserted value is not searched again, so a path
    // that itself contains "%s" comes out unchanged. With "%d" and 3, "Found %d files" becomes
    // "Found 3 files"; a format without the token is returned as it is.
    const auto at = format.find(token);
    if (at == std::string_view::npos) return std::string(format);
    std::string out(format.substr(0, at));
    out += value;
    out += format.substr(at + token.size());
    return out;
}
}  // namespace

std::string formatText(std::string_view format, std::string_view value) { return replaceFirst(format, "%s", value); }

std::string formatText(std::string_view format, int value) { return replaceFirst(format, "%d", std::to_string(value)); }

}  // namespace corvell
