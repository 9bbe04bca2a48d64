#pragma once
// Maps a site that lives on a web server from an address the user typed:
// the scan behind "View Site" and the command line's check of a remote site.
// The scan runs on the calling thread (the dialog runs it on a worker); the
// stop flag may be set from any thread. Nothing here opens a window.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "project/CProject.h"
#include "project/SiteMapStrategy.h"
#include "weblib/WebDocument.h"
#include "weblib/WebScanner.h"

namespace corvell {

// Texts of the View Site dialog.
namespace external_site_text {
inline constexpr std::string_view kSettingsSection = "View External Site";
inline constexpr std::string_view kMapNow = "&Map Now";
inline constexpr std::string_view kClose = "&Close";
inline constexpr std::string_view kStop = "&Stop";
inline constexpr std::string_view kHelp = "&Help";
inline constexpr std::string_view kNowMapping = "Now mapping: ";
inline constexpr std::string_view kNowStopping = "Now stopping the site map, please wait....";
// The settings key of the remembered address at index (0 to 9): "Site0".
std::string siteKey(int index);
// "Total pages mapped: 12"
std::string totalPagesText(std::size_t count);
// "Site Map Finished: http://example.com/"
std::string finishedText(std::string_view url);
// The message for an address that does not parse.
std::string invalidURLText(std::string_view url);
}  // namespace external_site_text

// How many addresses the dialog remembers.
inline constexpr int kRememberedSites = 10;

// The typed address as the scan reads it: blanks around it dropped, and
// "http://" put in front unless it begins with "http://" or "https://" (in
// any letter case). A host name alone becomes that host's home page.
std::string siteURLText(std::string_view typed);

struct SiteMapOptions {
    std::string proxyURL;
    std::string noProxyPattern;
    // Once set, the scan ends at its next step; may be null.
    const std::atomic<bool>* stop = nullptr;
    // Hears the address of every step of the scan, on the scanning thread.
    SiteMapStrategy::Progress progress;
};

struct SiteMapRun {
    // Every document met: those below the start address mapped, those they
    // link to outside it left unscanned. Never null.
    std::unique_ptr<WebScanner> scanner;
    std::string urlText;     // the address as parsed (siteURLText)
    std::string startText;   // its text form, below which the scan stayed; empty when invalid
    std::string error;       // the invalid-address message; nothing was fetched
    bool completed = false;  // the scan ran to its end
    bool stopped = false;    // the stop flag ended it
};

// A fresh scanner (no parser given, content not kept, three connection
// attempts) with the proxy settings, the start document at depth 0 and a
// scan from it that stays below the start address and skips addresses
// with a query.
[[nodiscard]] SiteMapRun mapExternalSite(std::string_view typedURL, const SiteMapOptions& options);

// Replaces records by one record for every document of collection; the
// records share the documents, so they outlive the collection safely.
void buildSiteMapRecords(const RAMCacheWebDocumentCollection& collection, CProject::Records& records);

// One document of a remote site's map, as plain data for the command line.
struct RemotePage {
    std::string url;
    WebDocument::State state = WebDocument::State::Unscanned;
    std::string error;                   // why it failed to load; empty when it loaded
    std::string redirectURL;             // where a redirect led; empty otherwise
    std::vector<std::string> referrers;  // the pages that link to it, in byte order

    // Fetched: below the start address (Unscanned: a link out of the site).
    bool mapped() const { return state != WebDocument::State::Unscanned; }
    bool broken() const { return state == WebDocument::State::Failed || state == WebDocument::State::BadURL; }
};

struct RemoteSiteReport {
    std::string startURL;  // the start address's text form
    std::string error;     // the invalid-address message; no pages then
    bool completed = false;
    bool stopped = false;
    std::vector<RemotePage> pages;  // every document met, by address in byte order

    std::size_t mappedCount() const;
    std::size_t brokenCount() const;
};

// Maps the site below url (typed as for View Site) and reports every page.
[[nodiscard]] RemoteSiteReport mapRemoteSite(std::string_view url, const SiteMapOptions& options);

}  // namespace corvell
