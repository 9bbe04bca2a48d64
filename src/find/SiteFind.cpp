#include "find/SiteFind.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "find/PageFind.h"
#include "project/CProject.h"
#include "project/LinkRewriter.h"
#include "project/ProgressReporter.h"
#include "project/SiteFile.h"
#include "support/AtomicFile.h"
#include "support/SitePaths.h"
#include "weblib/ElementTree.h"

namespace corvell {

namespace {

std::string digestOf(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

// Serialises the progress calls of several workers.
class SharedProgress {
public:
    explicit SharedProgress(ProgressReporter* progress) : m_progress(progress) {}
    void status(std::string_view label, const std::string& path, int position) {
        if (!m_progress) return;
        std::lock_guard lock(m_mutex);
        m_progress->setStatus(std::string(label) + path);
        m_progress->setPosition(position);
    }
    bool stopRequested() const { return m_progress && m_progress->stopRequested(); }

private:
    ProgressReporter* m_progress;
    std::mutex m_mutex;
};

// Where a page really lies, after the symbolic links on its way (two
// names of one file through hard links stay two pages: a rewrite of one
// leaves the other as it was).
std::string realPlace(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : real.string();
}

bool pageRefusesWrites(const std::string& path) {
    return isReadOnlyFile(path) || probeExclusiveAccess(path, true) != FileAccess::Free;
}

}  // namespace

int FindResult::occurrences() const {
    int n = 0;
    for (const FindHit& h : hits) n += h.count;
    return n;
}

int ReplaceResult::occurrences() const {
    int n = 0;
    for (const FindHit& h : changed) n += h.count;
    return n;
}

bool isSearchablePage(std::string_view fullPath) {
    return fullPath.find(".htm") != std::string_view::npos || fullPath.find(".shtm") != std::string_view::npos;
}

std::vector<FindCandidate> findCandidates(const CProject& project, FindScope scope) {
    std::vector<FindCandidate> out;
    // Two records can name one file (a link through a symbolic link to a
    // folder of the site): the page is searched, and replaced, once.
    std::unordered_set<std::string> seen;
    for (const auto& [key, record] : project.records()) {
        if (!record || record->isPocketNode()) continue;
        if (scope == FindScope::Selected && !record->isSelected()) continue;
        if (scope == FindScope::Site && record->isOrphan()) continue;
        if (record->isBroken() || !record->isLocalFile()) continue;
        std::string path = record->fullPath();
        if (!isSearchablePage(path) || !project.isInsideSite(path) || !seen.insert(realPlace(path)).second) continue;
        out.push_back({record.get(), std::move(path)});
    }
    return out;
}

FindResult searchPages(const PageFind& find, const std::vector<FindCandidate>& pages, ProgressReporter* progress,
                       unsigned threads) {
    FindResult result;
    if (progress) progress->begin(find_text::kSearchingLabel, static_cast<int>(pages.size()));
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
    threads = std::max(1U, std::min<unsigned>(threads, static_cast<unsigned>(pages.size())));

    struct PageOutcome {
        int count = 0;
        bool unreadable = false;
        bool notText = false;
        bool searched = false;
        std::uint64_t bytes = 0;
    };
    std::vector<PageOutcome> outcome(pages.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    SharedProgress shared(progress);

    auto work = [&] {
        ElementTree tree;
        std::string bytes;
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= pages.size()) return;
            if (shared.stopRequested()) {
                stopped = true;
                return;
            }
            shared.status(find_text::kSearchingLabel, pages[i].path, static_cast<int>(i));
            PageOutcome& o = outcome[i];
            o.searched = true;
            bytes.clear();
            if (!readWholeFile(pages[i].path, bytes)) {
                o.unreadable = true;
                continue;
            }
            o.bytes = bytes.size();
            if (!looksLikeText(bytes)) {
                o.notText = true;
                continue;
            }
            if (!find.mayMatch(bytes)) continue;
            tree.parse(std::move(bytes));
            bytes = std::string();
            o.count = find.count(tree);
        }
    };
    if (threads == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
        for (std::thread& t : pool) t.join();
    }

    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PageOutcome& o = outcome[i];
        if (!o.searched) continue;
        ++result.pagesSearched;
        result.bytesSearched += o.bytes;
        if (o.unreadable) result.unreadable.push_back(pages[i].path);
        else if (o.notText) result.notText.push_back(pages[i].path);
        else if (o.count > 0) result.hits.push_back({pages[i].record, pages[i].path, o.count});
    }
    result.stopped = stopped;
    if (progress) progress->end();
    return result;
}

bool replacedBytes(const PageFind& find, const std::string& path, std::string& before, std::string& after, int& count) {
    count = 0;
    before.clear();
    after.clear();
    if (!readWholeFile(path, before)) return false;
    if (!looksLikeText(before)) {
        after = before;
        return true;
    }
    ElementTree tree;
    tree.parse(before);
    count = find.replace(tree);
    after = count > 0 ? tree.toString() : before;
    return true;
}

ReplaceResult replaceInPages(const PageFind& find, const std::vector<FindHit>& pages, ProgressReporter* progress,
                             ReplaceUndo* undo) {
    ReplaceResult result;
    if (progress) progress->begin(find_text::kReplacingLabel, static_cast<int>(pages.size()));
    int position = 0;
    for (const FindHit& page : pages) {
        if (progress && progress->stopRequested()) {
            result.stopped = true;
            break;
        }
        if (progress) {
            progress->setStatus(std::string(find_text::kReplacingLabel) + page.path);
            progress->setPosition(position++);
        }
        if (!isSearchablePage(page.path)) continue;
        std::string before;
        std::string after;
        int count = 0;
        if (!replacedBytes(find, page.path, before, after, count)) {
            result.unreadable.push_back(page.path);
            continue;
        }
        if (count == 0 || after == before) continue;
        if (pageRefusesWrites(page.path) || (undo && !undo->keep(page.path, before, after))) {
            result.unwritable.push_back(page.path);
            continue;
        }
        if (!writeFileAtomically(page.path, after)) {
            if (undo) undo->forget(page.path);
            result.unwritable.push_back(page.path);
            continue;
        }
        result.changed.push_back({page.record, page.path, count});
    }
    if (progress) progress->end();
    return result;
}

// ---- ReplaceUndo ----

ReplaceUndo::ReplaceUndo(std::filesystem::path folder) : m_folder(std::move(folder)) {}

ReplaceUndo::~ReplaceUndo() { clear(); }

void ReplaceUndo::begin(std::string description) {
    clear();
    m_description = std::move(description);
}

bool ReplaceUndo::keep(const std::string& path, std::string_view before, std::string_view after) {
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ec);
    // Kept for this session only: written plainly, without waiting for the
    // disk, so a large replace is not slowed down twice over.
    const std::filesystem::path kept = m_folder / (std::to_string(++m_next) + ".page");
    {
        std::ofstream out(kept, std::ios::binary | std::ios::trunc);
        out.write(before.data(), static_cast<std::streamsize>(before.size()));
        if (!out.flush()) {
            out.close();
            std::filesystem::remove(kept, ec);
            return false;
        }
    }
    m_entries.push_back({path, kept, digestOf(after)});
    return true;
}

void ReplaceUndo::forget(const std::string& path) {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->path != path) continue;
        std::error_code ec;
        std::filesystem::remove(it->kept, ec);
        m_entries.erase(std::next(it).base());
        return;
    }
}

std::vector<std::string> ReplaceUndo::pages() const {
    std::vector<std::string> out;
    for (const Entry& e : m_entries) out.push_back(e.path);
    return out;
}

ReplaceUndo::Outcome ReplaceUndo::undo() {
    Outcome outcome;
    for (const Entry& e : m_entries) {
        std::string now;
        if (!readWholeFile(e.path, now) || digestOf(now) != e.afterDigest) {
            outcome.changedSince.push_back(e.path);
            continue;
        }
        std::string before;
        if (!readWholeFile(e.kept, before) || !writeFileAtomically(e.path, before)) {
            outcome.failed.push_back(e.path);
            continue;
        }
        outcome.restored.push_back(e.path);
    }
    clear();
    return outcome;
}

void ReplaceUndo::clear() {
    std::error_code ec;
    for (const Entry& e : m_entries) std::filesystem::remove(e.kept, ec);
    m_entries.clear();
    m_description.clear();
    if (std::filesystem::is_directory(m_folder, ec) && std::filesystem::is_empty(m_folder, ec))
        std::filesystem::remove(m_folder, ec);
}

std::string ReplaceUndo::outcomeText(const Outcome& outcome) {
    std::string text;
    if (!outcome.changedSince.empty()) {
        text += "These pages changed after the replace and were not restored:";
        for (const std::string& p : outcome.changedSince) text += "\n" + p;
    }
    if (!outcome.failed.empty()) {
        if (!text.empty()) text += "\n\n";
        text += "These pages could not be written back:";
        for (const std::string& p : outcome.failed) text += "\n" + p;
    }
    return text;
}

}  // namespace corvell
