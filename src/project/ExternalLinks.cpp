/*
 * Picks the web addresses out of a project's link map, has them checked and stores the answers.
 * Collecting yields one entry per address, tying its document to the project's record. Validation
 * hands the addresses to the checker and, through its callback, writes each final answer into
 * document and record before the caller hears of it. The other functions turn check states into
 * words and fill in the checker's settings.
 */
#include "project/ExternalLinks.h"

#include <algorithm>
#include <unordered_set>

#include "project/CProject.h"
#include "project/SiteFile.h"
#include "support/AppSettings.h"
#include "support/Ascii.h"

namespace corvell {

bool isExternalLinkText(std::string_view urlText) {
    return ascii::startsWithNoCase(urlText, "http:") || ascii::startsWithNoCase(urlText, "https:");
}

std::vector<ExternalLink> collectExternalLinks(const CProject& project) {
    std::vector<ExternalLink> out;
    std::unordered_set<std::string> seen;
    for (const auto& [text, doc] : project.scanner().documents()) {
        if (!doc || !doc->isPresent()) continue;
        const std::string url = doc->getURL().toString();
        if (!isExternalLinkText(url)) continue;
        // Two documents may show the same URL text; the first one met stands for the address and
        // later ones are passed over.
        if (!seen.insert(url).second) continue;
        out.push_back(ExternalLink{doc, project.recordForURL(doc->getURL()), url});
    }
    return out;
}

std::string_view externalStatusText(int phase) {
    switch (phase) {
        case 0: return "Starting";
        case 1: return "Redirected";
        case 2:
        case 3: return "Ok";
        case 4: return "Broken";
        case 5: return "Re-try";
        default: return "Unknown";
    }
}

std::string_view externalStateName(const ExternalCheckResult& result) {
    // Tested first, because an unfinished check has no final phase and would otherwise read as
    // "ok".
    if (!result.finished) return "unchecked";
    return result.phase == ScanPhase::FailedForGood ? "broken" : "ok";
}

ExternalCheckSettings readExternalCheckSettings(const IniFile& profile, std::string proxyURL,
                                                std::string noProxyPattern) {
    const ExternalCheckLimits limits = readExternalCheckLimits(profile);
    ExternalCheckSettings s;
    s.maxFetches = limits.fetches;
    s.maxFetchesPerHost = limits.fetchesPerHost;
    s.proxyURL = std::move(proxyURL);
    s.noProxyPattern = std::move(noProxyPattern);
    return s;
}

void applyExternalResult(const ExternalLink& link, const ExternalCheckResult& result) {
    WebDocument& doc = *link.document;
    // Failure is looked at before the redirect, so an address that redirects and then fails ends
    // as failed, with no new redirect target set.
    const bool broken = result.phase == ScanPhase::FailedForGood;
    // An answer that is not broken clears the error text left by an earlier check.
    doc.setErrorText(broken ? result.error : std::string());
    if (broken) {
        doc.setState(WebDocument::State::Failed);
    } else if (result.redirected) {
        doc.setState(WebDocument::State::Redirected);
        doc.setRedirectURL(URL(result.finalURL));
    } else {
        doc.setState(WebDocument::State::Scanned);
    }
    if (link.record) link.record->setBroken(broken);
}

bool validateExternalLinks(const std::vector<ExternalLink>& links, ExternalLinkChecker& checker,
                           const std::function<bool(std::size_t index, ScanPhase phase)>& report) {
    std::vector<std::string> urls;
    urls.reserve(links.size());
    // The order matters: the checker's index i must name the same address in urls, links and
    // results().
    for (const ExternalLink& link : links) urls.push_back(link.url);
    return checker.check(urls, [&](std::size_t i, ScanPhase phase) {
        // A final answer is never touched again by the fetches: safe to read.
        if (phase == ScanPhase::Connected || phase == ScanPhase::FailedForGood)
            applyExternalResult(links[i], checker.results()[i]);
        // Without a report function, nothing here stops the run.
        return !report || report(i, phase);
    });
}

}  // namespace corvell
