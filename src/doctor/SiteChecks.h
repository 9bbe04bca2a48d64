#pragma once
// What the site checks find, as plain data for the command line and the
// dialogs: broken targets with the pages that link to them, and orphan
// files. Both read the state the last mapping left; neither opens a file.
// Beside them the report of a check of the site's external links.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "doctor/ExternalLinks.h"

namespace corvell {

class CProject;
class SiteFile;

struct BrokenTarget {
    SiteFile* record = nullptr;
    std::string key;                   // full path, or address
    std::vector<SiteFile*> referrers;  // the pages that link to it, each once

    // The referrers' keys, in the same order (made on request: a site
    // copied without its images has a target for every link).
    std::vector<std::string> referrerKeys() const;
};

// Every record of the link map whose document failed to load, once each, in
// link-map order. Several documents can be filed under one record (a file
// linked as "p.html" and as "p.html?x=1"); their referrers are merged.
// visited, when given, hears of each document's record (or none) as the walk
// goes, for "Current file: ..." and a progress count.
std::vector<BrokenTarget> findBrokenTargets(CProject& project,
                                            const std::function<void(const SiteFile*)>& visited = {});

// The records of the pages whose links reach target, through any document
// filed under target's key, each once, in link-map order.
std::vector<SiteFile*> findReferrers(const CProject& project, const SiteFile& target);

// The records of the project folder's files that carry the orphan mark,
// leaving out the project's own ".wsp" and ".wsm" files, in tree order.
std::vector<SiteFile*> findOrphanFiles(CProject& project);

// A link to a place in a page ("page.html#name", "#name") that the page
// does not hold: no element has that id and no <a> that name.
struct BrokenFragment {
    std::string page;                    // full path of the page linked to
    std::string fragment;                // as written in the links
    std::vector<std::string> referrers;  // the pages holding such a link, in byte order
};

// Reads every page of the site that a link with a fragment reaches (each
// once) and answers the fragments it does not hold, by page and fragment in
// byte order. Only pages read for links are checked: a page outside the site,
// a file that is not HTML and a broken target are not. "#", "#top" and an
// empty fragment always hold.
std::vector<BrokenFragment> findBrokenFragments(CProject& project);

// The whole report of a check, sorted, for the command line's printers:
// counts of the map, every broken target with the pages that link to it,
// and every orphan file.
struct SiteReport {
    struct Broken {
        std::string target;                  // full path, or address
        std::string error;                   // why it failed to load
        std::string caseDiffersFrom;         // the file on disk whose name differs only in letter case, or empty
        std::vector<std::string> referrers;  // in byte order
    };
    std::size_t documents = 0;  // documents that loaded
    std::size_t links = 0;      // their outgoing links
    std::size_t siteFiles = 0;  // records of the project folder that the site uses
    // Links to broken targets; a target no loaded page links to (the home
    // page itself) counts once.
    std::size_t brokenLinks = 0;
    std::vector<Broken> broken;        // by target, in byte order
    std::vector<std::string> orphans;  // full paths, in byte order
    // Filled only when asked for (the pages are read again).
    std::vector<BrokenFragment> fragments;
};

// Reads the state the last mapping left, as findBrokenTargets and
// findOrphanFiles do; lists folders only to tell letter-case differences.
SiteReport makeSiteReport(CProject& project);

// The external links of a check, for the command line's printers: every
// address once, with its state, error and referring pages.
struct ExternalReport {
    struct Item {
        std::string url;
        ExternalLinkState state = ExternalLinkState::Unchecked;
        std::string error;                   // why it is broken; empty otherwise
        std::vector<std::string> referrers;  // each once, in byte order
    };
    std::vector<Item> items;  // by address, in byte order
    std::size_t broken = 0;   // the items whose state is Broken
};

// The pages that link to an external link, each once, in byte order: the
// keys of the pages linking to its record, else the URLs of those linking
// to its document, else the pages it was written in.
std::vector<std::string> externalLinkReferrers(const CProject& project, const ExternalLink& link);

// The report of links checked as results (one per link, in the same order)
// say. A link's referrers are the pages linking to its record, else to its
// document, else the pages it was written in.
ExternalReport makeExternalReport(const CProject& project, const std::vector<ExternalLink>& links,
                                  const std::vector<ExternalCheckResult>& results);

// Collects the project's external links (collectExternalLinks), checks them
// with checker on this thread, writing each answer into the documents and
// records (validateExternalLinks), and reports them. progress, when given,
// hears each change of a link's phase with the number of final answers so
// far and the number of links.
ExternalReport checkExternalLinks(
    CProject& project, ExternalLinkChecker& checker,
    const std::function<void(std::size_t answered, std::size_t total, const std::string& url)>& progress = {});

// The full path of the file on disk whose name differs from path only in
// the letter case of some of its components (a link written "Dots.HTML" to
// dots.html); empty when path exists as written, is not absolute, or no
// such file exists. Reads folder listings only.
std::string fileDifferingInCase(std::string_view path);

// The same question for many paths of one state of the disk: each folder is
// listed once, and a name is looked up in its folder's listing instead of
// being asked about, so a page of a thousand missing images costs a few
// listings.
class CaseDifferences {
public:
    std::string fileDifferingInCase(std::string_view path);

private:
    struct Listing {
        bool read = false;  // false: the folder could not be listed
        std::unordered_set<std::string> names;
        std::vector<std::string> sorted;  // the same names in byte order
    };
    const Listing& listingOf(const std::string& folder);
    std::unordered_map<std::string, Listing> m_listings;
};

}  // namespace corvell
