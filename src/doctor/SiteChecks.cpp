/*
 * Answers questions about a site whose link map is already built: which targets are broken, which
 * fragments their pages lack, which files are orphans, and which pages link to each. The walks go
 * over the scanner's documents, turn URLs into project records and fill plain structs;
 * makeSiteReport and makeExternalReport gather these and sort them, so that a report does not
 * depend on the order of the walk. Page contents are read by findBrokenFragments, which shares
 * that work among threads, and folders are listed by CaseDifferences. Pointers and views kept
 * during a walk point into the link map, so it must not change until the walk ends.
 */
#include "doctor/SiteChecks.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "project/CProject.h"
#include "project/ProjectPaths.h"
#include "support/AtomicFile.h"
#include "weblib/AnchorNames.h"
#include "weblib/XMLNode.h"

namespace corvell {

namespace {

// Adds the records of the pages that link to doc, skipping those seen.
void addReferrers(const CProject& project, const WebDocument& doc, std::unordered_set<const SiteFile*>& seen,
                  std::vector<SiteFile*>& out) {
    // An incoming link's URL is the address of the page it comes from. Pages without a record are
    // left out, and out keeps the order in which records are first met.
    for (const auto& link : doc.getIncomingLinks()) {
        const URL& from = link->getURL();
        if (!from.isValid()) continue;
        SiteFile* referrer = project.recordForURL(from);
        if (referrer && seen.insert(referrer).second) out.push_back(referrer);
    }
}

// Pairs of (target record, referrer record) met so far, one set for the
// whole walk rather than one per target.
struct PairHash {
    // The shifts make the order of the pair count. A plain XOR of the two hashes would give (a, b)
    // and (b, a) the same value, and 0 for every page that links to itself.
    std::size_t operator()(const std::pair<const SiteFile*, const SiteFile*>& p) const {
        const std::size_t h = std::hash<const void*>{}(p.first);
        return h ^ (std::hash<const void*>{}(p.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
using ReferrerPairs = std::unordered_set<std::pair<const SiteFile*, const SiteFile*>, PairHash>;

// The record of each referrer address met, by the address's own place:
// a page's incoming-link record is one shared record, so a page that links
// to many targets is looked up once. Records do not change during a walk.
using ReferrerRecords = std::unordered_map<const URL*, SiteFile*>;

// Works as the overload above, but seen and records live for the whole walk. A referrer is
// therefore dropped only when it was already met for this same target; it can still be added to
// other targets.
void addReferrers(const CProject& project, const WebDocument& doc, const SiteFile* target, ReferrerPairs& seen,
                  ReferrerRecords& records, std::vector<SiteFile*>& out) {
    for (const auto& link : doc.getIncomingLinks()) {
        const URL& from = link->getURL();
        if (!from.isValid()) continue;
        // The key is the URL object's address, not its text, so an entry means something only
        // while the link map keeps that object alive. A page without a record is remembered too,
        // as nullptr, and is not looked up again.
        auto [known, added] = records.try_emplace(&from, nullptr);
        if (added) known->second = project.recordForURL(from);
        SiteFile* referrer = known->second;
        if (referrer && seen.emplace(target, referrer).second) out.push_back(referrer);
    }
}

// lstat does not follow a symbolic link, so a link whose target is gone still counts as existing,
// just as it would appear in a folder listing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<std::string> BrokenTarget::referrerKeys() const {
    std::vector<std::string> keys;
    keys.reserve(referrers.size());
    for (const SiteFile* referrer : referrers) keys.push_back(referrer->key());
    return keys;
}

std::vector<BrokenTarget> findBrokenTargets(CProject& project, const std::function<void(const SiteFile*)>& visited) {
    std::vector<BrokenTarget> out;
    // Positions rather than pointers, because out moves its entries when it grows.
    std::unordered_map<const SiteFile*, std::size_t> index;  // record -> its entry in out
    ReferrerPairs seen;
    ReferrerRecords records;
    for (const auto& [text, doc] : project.scanner().documents()) {
        if (!doc || !doc->isPresent()) continue;
        SiteFile* record = project.recordForURL(doc->getURL());
        // Called ahead of the filter below, so that progress also moves on for documents that are
        // not broken.
        if (visited) visited(record);
        if (!record || !record->isBroken()) continue;
        auto [at, added] = index.emplace(record, out.size());
        if (added) {
            BrokenTarget target;
            target.record = record;
            target.key = record->key();
            out.push_back(std::move(target));
        }
        // Taken only after the push_back above, which could leave an earlier reference dangling. A
        // second document of the same record arrives here with added false and adds its referrers
        // to the existing entry.
        BrokenTarget& target = out[at->second];
        addReferrers(project, *doc, record, seen, records, target.referrers);
    }
    return out;
}

// Compares keys rather than document addresses, since several documents can share one key. Each
// call walks the whole link map; for many targets at once, findBrokenTargets gathers referrers in
// a single walk.
std::vector<SiteFile*> findReferrers(const CProject& project, const SiteFile& target) {
    std::vector<SiteFile*> out;
    std::unordered_set<const SiteFile*> seen;
    for (const auto& [text, doc] : project.scanner().documents()) {
        // The test for incoming links comes before the key is built, which spares making a string
        // for documents that could add nothing.
        if (!doc || !doc->isPresent() || doc->getIncomingLinks().empty()) continue;
        if (SiteFile::keyForURL(doc->getURL()) != target.key()) continue;
        addReferrers(project, *doc, seen, out);
    }
    return out;
}

std::vector<SiteFile*> findOrphanFiles(CProject& project) {
    ProjectFolderNode* root = project.folderTree();
    return root ? root->collectOrphans() : std::vector<SiteFile*>{};
}

// A new object for each call, so the answer comes from the disk as it is now and not from a kept
// listing.
std::string fileDifferingInCase(std::string_view path) { return CaseDifferences().fileDifferingInCase(path); }

// Lists a folder on the first request and keeps the outcome, even a failure, which stays as read
// == false and is not tried again. The returned reference survives later calls, because an
// unordered_map does not move its elements when it grows.
const CaseDifferences::Listing& CaseDifferences::listingOf(const std::string& folder) {
    auto [it, added] = m_listings.try_emplace(folder);
    Listing& listing = it->second;
    if (added) {
        if (DIR* dir = ::opendir(folder.c_str())) {
            listing.read = true;
            while (const dirent* e = ::readdir(dir)) {
                // The view is good only until the next readdir, so both containers take their own
                // copy of the name.
                const std::string_view entry = e->d_name;
                if (entry == "." || entry == "..") continue;
                listing.names.emplace(entry);
                listing.sorted.emplace_back(entry);
            }
            ::closedir(dir);
            std::sort(listing.sorted.begin(), listing.sorted.end());
        }
    }
    return listing;
}

// Walks the path one component at a time, with onDisk holding the part found so far in its real
// spelling. With "/srv/img/a.png" on disk, "/srv/Img/a.png" finds "srv" as written, matches "Img"
// to "img", then looks for "a.png" in "/srv/img" and returns "/srv/img/a.png". A name found as
// written wins over one that differs in case, and a choice once made is not taken back.
std::string CaseDifferences::fileDifferingInCase(std::string_view path) {
    if (path.empty() || path.front() != '/') return {};
    std::string onDisk;
    bool differs = false;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string name(path.substr(start, end - start));
        start = end + 1;
        // Doubled and trailing slashes give empty names, which are passed over; "/" alone thus
        // ends with differs false and an empty answer.
        if (name.empty()) continue;
        const Listing& listing = listingOf(onDisk.empty() ? "/" : onDisk);
        // A folder that cannot be listed may still be passed through.
        std::string next = onDisk;
        next += '/';
        next += name;
        if (listing.read ? listing.names.contains(name) : exists(next)) {
            onDisk = std::move(next);
            continue;
        }
        // Of several names that match, the first in byte order, so that the
        // answer does not depend on the order of the folder listing.
        const auto match = std::find_if(listing.sorted.begin(), listing.sorted.end(), [&](const std::string& entry) {
            return entry.size() == name.size() && namesEqual(entry, name);
        });
        // An unlisted folder has no sorted names, so a component missing from it ends the search
        // here as well.
        if (match == listing.sorted.end()) return {};
        onDisk += "/" + *match;
        differs = true;
    }
    return differs ? onDisk : std::string();
}

namespace {

// One link with a fragment, as places in the link map (which stays as it is
// while the check runs).
struct WantedPlace {
    const WebDocument* page;
    // A view into the link's URL text, not a copy.
    std::string_view fragment;
    const WebDocument* referrer;
};

// Whether a link reaches a page of the site that was read as HTML; its
// document when it does.
const WebDocument* checkablePage(WebScanner& scanner, const URL& url, const std::string& site, std::string& key) {
    if (!url.isValid() || url.getProtocol() != "file") return nullptr;
    // The caller's buffer is reused from link to link, and the next call appends, so it has to be
    // emptied first.
    key.clear();
    url.appendTextNoRef(key);
    if (!key.starts_with(site)) return nullptr;
    const WebDocumentPtr* target = scanner.lookupKey(key);
    if (!target || !*target || (*target)->getState() != WebDocument::State::Scanned ||
        (*target)->getMimeType() != "text/html")
        return nullptr;
    return target->get();
}

// Every link of a page read for links whose fragment needs looking up,
// sorted by page and fragment.
std::vector<WantedPlace> wantedPlaces(CProject& project) {
    std::vector<WantedPlace> wanted;
    const std::string site = project.webRootURL();
    WebScanner& scanner = project.scanner();
    std::string key;
    for (const auto& [text, doc] : scanner.documents()) {
        if (!doc || !doc->isPresent() || doc->getState() != WebDocument::State::Scanned) continue;
        for (const WebLinkPtr& link : doc->getOutgoingLinks()) {
            const std::string_view ref = link->getURL().getRef();
            // "#" and "#top" need no reading.
            if (ref.empty() || fragmentFound(ref, {})) continue;
            if (const WebDocument* page = checkablePage(scanner, link->getURL(), site, key))
                wanted.push_back({page, ref, doc.get()});
        }
    }
    // Pages are ordered by their address in memory, which is enough to bring equal ones together
    // but differs from run to run. findBrokenFragments sorts its result by path for that reason.
    std::sort(wanted.begin(), wanted.end(), [](const WantedPlace& a, const WantedPlace& b) {
        return a.page != b.page ? a.page < b.page : a.fragment < b.fragment;
    });
    return wanted;
}

// The entries of one page's run that its markup does not hold.
std::vector<std::size_t> placesMissing(const std::vector<WantedPlace>& wanted, std::size_t first, std::size_t last,
                                       std::string& bytes) {
    // Filled in rising order of index, which the test on missing.back() below relies on. A page
    // that has no local path or cannot be read returns it empty, so none of its fragments is
    // reported.
    std::vector<std::size_t> missing;
    const std::string path = localPathForURL(wanted[first].page->getURL());
    if (path.empty() || !readWholeFile(path, bytes)) return missing;
    const std::unordered_set<std::string> names = anchorNamesOf(bytes);
    for (std::size_t i = first; i < last; ++i) {
        // The same fragment again: as the one before it.
        if (i > first && wanted[i].fragment == wanted[i - 1].fragment) {
            // Equal fragments are neighbours after the sort, so one lookup serves them. For
            // fragments a, a, b where only a is missing, entry 0 is looked up, entry 1 follows it
            // because back() is 0, and the result is 0, 1.
            if (!missing.empty() && missing.back() == i - 1) missing.push_back(i);
            continue;
        }
        if (!fragmentFound(wanted[i].fragment, names)) missing.push_back(i);
    }
    return missing;
}

}  // namespace

std::vector<BrokenFragment> findBrokenFragments(CProject& project) {
    const std::vector<WantedPlace> wanted = wantedPlaces(project);
    // The pages to read, each with its run of entries.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    // Cuts the sorted entries into half-open ranges [i, j), one for each page, so that a page is
    // read once however many links reach it.
    for (std::size_t i = 0; i < wanted.size();) {
        std::size_t j = i + 1;
        while (j < wanted.size() && wanted[j].page == wanted[i].page) ++j;
        runs.emplace_back(i, j);
        i = j;
    }
    // Reading the pages is the cost: a few threads share them.
    std::vector<std::vector<std::size_t>> missing(runs.size());
    // Hands out run numbers. Each value goes to one thread, which writes only missing[r]; as that
    // vector already has its full size, no lock is needed. The threads share wanted and the link
    // map, and must only read them.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        std::string bytes;
        for (std::size_t r = next++; r < runs.size(); r = next++)
            missing[r] = placesMissing(wanted, runs[r].first, runs[r].second, bytes);
    };
    // One thread for every 8 pages begun, at most 4 and no more than the hardware reports: 7 pages
    // give 7 / 8 + 1 = 1, and 20 pages give 3. hardware_concurrency may return 0, which the outer
    // max raises to 1.
    const unsigned threads =
        std::max(1u, std::min({std::thread::hardware_concurrency(), 4u, static_cast<unsigned>(runs.size() / 8 + 1)}));
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does a share itself through work() below.
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    // The results are complete only after every thread has been joined; nothing may read missing
    // before that.
    for (std::thread& t : pool) t.join();

    std::vector<BrokenFragment> out;
    for (const std::vector<std::size_t>& entries : missing) {
        for (std::size_t i : entries) {
            const WantedPlace& w = wanted[i];
            // A new entry starts where the page or the fragment changes; otherwise the referrer
            // joins the last entry. Missing (p, a, r1), (p, a, r2), (p, b, r1) become a with r1
            // and r2, and b with r1. This works because entries with the same page and fragment
            // are either all missing or all held.
            if (out.empty() || i == 0 || wanted[i - 1].page != w.page || wanted[i - 1].fragment != w.fragment ||
                out.back().fragment != w.fragment)
                out.push_back({localPathForURL(w.page->getURL()), std::string(w.fragment), {}});
            out.back().referrers.push_back(SiteFile::keyForURL(w.referrer->getURL()));
        }
    }
    for (BrokenFragment& f : out) {
        // unique removes only neighbours, hence the sort first. A page that links to the same
        // fragment twice is then named once.
        std::sort(f.referrers.begin(), f.referrers.end());
        f.referrers.erase(std::unique(f.referrers.begin(), f.referrers.end()), f.referrers.end());
    }
    std::sort(out.begin(), out.end(), [](const BrokenFragment& a, const BrokenFragment& b) {
        return a.page != b.page ? a.page < b.page : a.fragment < b.fragment;
    });
    return out;
}

SiteReport makeSiteReport(CProject& project) {
    SiteReport report;
    for (const auto& [key, doc] : project.scanner().documents()) {
        if (!doc->isPresent()) continue;
        ++report.documents;
        report.links += doc->getOutgoingLinks().size();
    }
    for (const auto& [key, record] : project.records())
        if (!record->isPocketNode() && !record->isOrphan()) ++report.siteFiles;
    // Kept for the whole loop, so broken targets in the same folder share one listing.
    CaseDifferences caseDifferences;
    for (const BrokenTarget& b : findBrokenTargets(project)) {
        SiteReport::Broken item;
        item.target = b.key;
        if (b.record && b.record->document()) item.error = b.record->document()->getErrorText();
        // A web address does not begin with "/", so it gets an empty answer without a look at the
        // disk.
        item.caseDiffersFrom = caseDifferences.fileDifferingInCase(b.key);
        item.referrers = b.referrerKeys();
        std::sort(item.referrers.begin(), item.referrers.end());
        // Adds the number of referring pages, so a page that links twice to the same target adds
        // 1. A target with 3 referrers and one with none add 3 + 1 = 4.
        report.brokenLinks += std::max<std::size_t>(1, item.referrers.size());
        report.broken.push_back(std::move(item));
    }
    std::sort(report.broken.begin(), report.broken.end(),
              [](const SiteReport::Broken& a, const SiteReport::Broken& b) { return a.target < b.target; });
    for (const SiteFile* r : findOrphanFiles(project)) report.orphans.push_back(r->key());
    std::sort(report.orphans.begin(), report.orphans.end());
    return report;
}

std::vector<std::string> externalLinkReferrers(const CProject& project, const ExternalLink& link) {
    std::vector<std::string> referrers;
    if (link.record) {
        for (const SiteFile* r : findReferrers(project, *link.record)) referrers.push_back(r->key());
    } else if (link.document) {
        // The referring pages' URLs come straight from the document, with no walk of the link map;
        // they are URL texts here, not record keys.
        for (const WebLinkPtr& l : link.document->getIncomingLinks()) referrers.push_back(l->getURL().toString());
    } else {
        referrers = link.referringPages;
    }
    std::sort(referrers.begin(), referrers.end());
    referrers.erase(std::unique(referrers.begin(), referrers.end()), referrers.end());
    return referrers;
}

ExternalReport makeExternalReport(const CProject& project, const std::vector<ExternalLink>& links,
                                  const std::vector<ExternalCheckResult>& results) {
    static const ExternalCheckResult kNotChecked;
    ExternalReport report;
    for (std::size_t i = 0; i < links.size(); ++i) {
        // Results are matched to links by position. When there are fewer results than links, the
        // remaining links get the default result instead of a read past the end.
        const ExternalCheckResult& result = i < results.size() ? results[i] : kNotChecked;
        ExternalReport::Item item{links[i].url, externalLinkState(result), result.error,
                                  externalLinkReferrers(project, links[i])};
        if (item.state == ExternalLinkState::Broken) ++report.broken;
        report.items.push_back(std::move(item));
    }
    // Sorted only after the pairing is done, and links itself keeps its order.
    std::sort(report.items.begin(), report.items.end(),
              [](const ExternalReport::Item& a, const ExternalReport::Item& b) { return a.url < b.url; });
    return report;
}

ExternalReport checkExternalLinks(
    CProject& project, ExternalLinkChecker& checker,
    const std::function<void(std::size_t answered, std::size_t total, const std::string& url)>& progress) {
    const std::vector<ExternalLink> links = collectExternalLinks(project);
    std::size_t answered = 0;
    validateExternalLinks(links, checker, [&](std::size_t i, ScanPhase phase) {
        // Counts final answers only; a redirect or a failure still to be retried calls progress
        // with the number unchanged.
        if (phase == ScanPhase::Connected || phase == ScanPhase::FailedForGood) ++answered;
        if (progress) progress(answered, links.size(), links[i].url);
        // This caller never stops the run, so progress can watch it but not cancel it.
        return true;
    });
    // links must be the same vector that was checked, since the report pairs it with the checker's
    // results by position.
    return makeExternalReport(project, links, checker.results());
}

}  // namespace corvell
