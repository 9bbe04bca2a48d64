/*
 * Maps a web site from a typed address and can reduce the result to plain data. mapExternalSite()
 * completes the address, checks it and scans from it, returning the scanner with its documents.
 * mapRemoteSite() builds on that run and copies addresses, states and referrers into a report,
 * which therefore does not depend on the scanner once the function returns. An invalid address
 * ends the run before any scan, with the error text set.
 */
#include "external/ExternalSiteMap.h"

#include <algorithm>

#include "support/Ascii.h"

namespace corvell {

namespace external_site_text {

std::string siteKey(int index) { return "Site" + std::to_string(index); }

std::string totalPagesText(std::size_t count) { return "Total pages mapped: " + std::to_string(count); }

std::string finishedText(std::string_view url) { return "Site Map Finished: " + std::string(url); }

std::string invalidURLText(std::string_view url) {
    return "The Site URL: " + std::string(url) + " is not valid. \n\n Please enter a valid URL.";
}

}  // namespace external_site_text

std::string siteURLText(std::string_view typed) {
    const std::string_view text = ascii::trim(typed);
    if (ascii::startsWithNoCase(text, "http://") || ascii::startsWithNoCase(text, "https://")) return std::string(text);
    return "http://" + std::string(text);
}

SiteMapRun mapExternalSite(std::string_view typedURL, const SiteMapOptions& options) {
    SiteMapRun run;
    // Created before the address is checked, because mapRemoteSite() goes through the scanner's
    // documents even when the run ends with an error.
    run.scanner = std::make_unique<WebScanner>(nullptr, false, 3);
    run.scanner->setProxyURL(options.proxyURL);
    run.scanner->setNoProxyPattern(options.noProxyPattern);
    run.urlText = siteURLText(typedURL);
    const URL url(run.urlText);
    if (!url.isValid()) {
        run.error = external_site_text::invalidURLText(run.urlText);
        return run;
    }
    run.startText = url.toString();
    run.scanner->addDocument(WebDocument::create(url, 0));
    SiteMapStrategy rule(run.startText, options.stop, options.progress);
    run.completed = run.scanner->scanWeb(rule, false);
    // A flag set after the scan has completed does not count as a stop, and a scan that ended
    // early without the flag leaves both completed and stopped false. The pointer is tested first
    // since it may be null.
    run.stopped = !run.completed && options.stop && options.stop->load();
    return run;
}

void buildSiteMapRecords(const RAMCacheWebDocumentCollection& collection, CProject::Records& records) {
    records.clear();
    CProject::indexDocuments(collection, records);
}

std::size_t RemoteSiteReport::mappedCount() const {
    // Failed and redirected pages count as mapped too. One scanned, one failed and one unscanned
    // page give a mapped count of 2 and a broken count of 1.
    return static_cast<std::size_t>(
        std::count_if(pages.begin(), pages.end(), [](const RemotePage& p) { return p.mapped(); }));
}

std::size_t RemoteSiteReport::brokenCount() const {
    return static_cast<std::size_t>(
        std::count_if(pages.begin(), pages.end(), [](const RemotePage& p) { return p.broken(); }));
}

RemoteSiteReport mapRemoteSite(std::string_view url, const SiteMapOptions& options) {
    SiteMapRun run = mapExternalSite(url, options);
    RemoteSiteReport report;
    // startText is still empty when the address was invalid, so the report then names the address
    // that was tried.
    report.startURL = run.startText.empty() ? run.urlText : run.startText;
    report.error = std::move(run.error);
    report.completed = run.completed;
    report.stopped = run.stopped;
    for (const auto& [key, doc] : run.scanner->documents()) {
        if (!doc || !doc->isPresent()) continue;
        RemotePage page;
        page.url = doc->getURL().toString();
        page.state = doc->getState();
        if (page.state != WebDocument::State::Scanned && page.state != WebDocument::State::Unscanned)
            page.error = doc->getErrorText();
        if (page.state == WebDocument::State::Redirected) page.redirectURL = doc->getRedirectURL().toString();
        for (const WebLinkPtr& link : doc->getIncomingLinks()) page.referrers.push_back(link->getURL().toString());
        // std::unique drops only neighbouring repeats, so the sort has to come first: b, a, b
        // becomes a, b, b and then a, b.
        std::sort(page.referrers.begin(), page.referrers.end());
        page.referrers.erase(std::unique(page.referrers.begin(), page.referrers.end()), page.referrers.end());
        report.pages.push_back(std::move(page));
    }
    std::sort(report.pages.begin(), report.pages.end(),
              [](const RemotePage& a, const RemotePage& b) { return a.url < b.url; });
    return report;
}

}  // namespace corvell
