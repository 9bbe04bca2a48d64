/*
 * Gathers a project's web links for checking and carries the answers back into the project.
 * collectExternalLinks lists the present web documents first and then the addresses that did not
 * parse, which have neither document nor record. validateExternalLinks passes their addresses to
 * the checker in the same order, so an index names the same link on both sides, and writes each
 * final answer to the link's record and document. The remaining functions turn phases and results
 * into states and texts, treating progress and finished answers separately.
 */
#include "doctor/ExternalLinks.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "project/CProject.h"
#include "project/SiteFile.h"
#include "support/AppSettings.h"
#include "support/Ascii.h"

namespace corvell {

bool isExternalLinkText(std::string_view urlText) {
    return ascii::startsWithNoCase(urlText, "http:") || ascii::startsWithNoCase(urlText, "https:");
}

namespace {

// The links written as web addresses that did not parse: they have no
// document of their own, only a place among their pages' links.
void appendUnparsedLinks(const CProject& project, std::vector<ExternalLink>& out) {
    // Maps each written address to its index in out. Indexes stay right while the vector grows;
    // references or pointers to its elements would not.
    std::unordered_map<std::string, std::size_t> seen;
    for (const auto& [text, doc] : project.scanner().documents()) {
        if (!doc || doc->getOutgoingLinks().empty()) continue;
        // A page is named as the check names referrers: by its record's key.
        const SiteFile* record = project.recordForURL(doc->getURL());
        const std::string page = record ? record->key() : doc->getURL().toString();
        for (const WebLinkPtr& link : doc->getOutgoingLinks()) {
            if (!link || link->getURL().isValid()) continue;
            // Trimmed before it is used as the key, so the same address with and without
            // surrounding blanks makes one entry.
            const std::string written(ascii::trim(link->getURL().getSpec()));
            if (!isExternalLinkText(written)) continue;
            // The index offered is where a new entry will land: with 5 links already in out, a
            // first sighting stores 5 and appends there, and a second page with the same text
            // finds 5 and only adds itself.
            const auto [it, added] = seen.try_emplace(written, out.size());
            if (added) out.push_back(ExternalLink{nullptr, nullptr, written, {}});
            std::vector<std::string>& pages = out[it->second].referringPages;
            // A page that repeats the address is listed once.
            if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
        }
    }
}

}  // namespace

// The two groups are kept apart: entries made here have a document and an empty list of referring
// pages, while the unparsed ones added last have only their text and pages.
std::vector<ExternalLink> collectExternalLinks(const CProject& project) {
    std::vector<ExternalLink> out;
    std::unordered_set<std::string> seen;
    for (const auto& [text, doc] : project.scanner().documents()) {
        if (!doc || !doc->isPresent()) continue;
        const std::string url = doc->getURL().toString();
        if (!isExternalLinkText(url)) continue;
        // Two documents whose addresses print the same give one entry, the first one met, so an
        // address is not fetched twice.
        if (!seen.insert(url).second) continue;
        out.push_back(ExternalLink{doc, project.recordForURL(doc->getURL()), url, {}});
    }
    appendUnparsedLinks(project, out);
    return out;
}

// Describes a check still under way, so it can answer Starting or Retry, which the overload for a
// result cannot.
ExternalLinkState externalLinkState(ScanPhase phase) {
    switch (phase) {
        case ScanPhase::AboutToConnect: return ExternalLinkState::Starting;
        case ScanPhase::Redirected: return ExternalLinkState::Redirected;
        case ScanPhase::Connected:
        case ScanPhase::AboutToParse: return ExternalLinkState::Ok;
        case ScanPhase::FailedForGood: return ExternalLinkState::Broken;
        case ScanPhase::FailedWillRetry: return ExternalLinkState::Retry;
    }
    return ExternalLinkState::Unchecked;
}

ExternalLinkState externalLinkState(const ExternalCheckResult& result) {
    if (!result.finished) return ExternalLinkState::Unchecked;
    // Once finished, everything but a final failure is Ok, a redirected address included.
    return result.phase == ScanPhase::FailedForGood ? ExternalLinkState::Broken : ExternalLinkState::Ok;
}

std::string_view externalStatusText(ExternalLinkState state) {
    switch (state) {
        case ExternalLinkState::Starting: return "Starting";
        case ExternalLinkState::Redirected: return "Redirected";
        case ExternalLinkState::Ok: return "Ok";
        case ExternalLinkState::Broken: return "Broken";
        case ExternalLinkState::Retry: return "Re-try";
        case ExternalLinkState::Unchecked: break;
    }
    return "Unknown";
}

namespace {

// "... : 111" with the number named: the socket's errors are errno values.
std::string withErrorNamed(const std::string& text) {
    // The last ": " is taken, since the text before the number may contain colons itself.
    const std::size_t colon = text.rfind(": ");
    if (colon == std::string::npos || colon + 2 >= text.size()) return text;
    const std::string_view number = std::string_view(text).substr(colon + 2);
    // At most five digits are accepted, so the value is 99999 or less and stoi cannot overflow.
    // Text that is not purely digits is returned unchanged.
    if (!std::all_of(number.begin(), number.end(), [](char c) { return ascii::isDigit(c); }) || number.size() > 5)
        return text;
    const int code = std::stoi(std::string(number));
    if (code <= 0) return text;
    std::string name = std::error_code(code, std::generic_category()).message();
    // A direct connection that failed says only why.
    if (text.starts_with("Could not connect: ")) return name;
    // Keeps the text up to and including ": " and puts the system's message in place of the
    // number.
    return text.substr(0, colon + 2) + name;
}

}  // namespace

// Empty for an unfinished check and for a plain success. A success has a reason to show only when
// it was redirected.
std::string externalResultReason(const ExternalCheckResult& result) {
    if (!result.finished) return {};
    if (result.phase == ScanPhase::Connected)
        return result.redirected && !result.finalURL.empty() ? "Moved to " + result.finalURL : std::string();
    if (result.status != 0) {
        // The connection writes a reply's status line as "404: Not Found".
        const std::string code = std::to_string(result.status);
        // Skips the code, the colon and the blank: for 404 that is 3 + 2 = 5 characters, leaving
        // "Not Found" and giving "404 Not Found". An error not written that way goes on to the
        // errno lookup.
        if (result.error.starts_with(code + ": ")) return code + " " + result.error.substr(code.size() + 2);
    }
    return withErrorNamed(result.error);
}

std::string_view externalStateName(ExternalLinkState state) {
    switch (state) {
        case ExternalLinkState::Ok: return "ok";
        case ExternalLinkState::Broken: return "broken";
        // Only finished answers have names of their own; Starting, Redirected and Retry are
        // reported as unchecked too.
        default: return "unchecked";
    }
}

ExternalCheckSettings readExternalCheckSettings(const IniFile& profile, std::string proxyURL,
                                                std::string noProxyPattern) {
    const ExternalCheckLimits limits = readExternalCheckLimits(profile);
    ExternalCheckSettings s;
    s.maxFetches = limits.fetches;
    s.maxFetchesPerHost = limits.fetchesPerHost;
    s.deadlineSeconds = limits.timeoutSeconds;
    s.proxyURL = std::move(proxyURL);
    s.noProxyPattern = std::move(noProxyPattern);
    return s;
}

// Meant for final results only: any phase other than FailedForGood is stored as a success, so an
// intermediate one would clear a broken mark too early.
void applyExternalResult(const ExternalLink& link, const ExternalCheckResult& result) {
    const bool broken = result.phase == ScanPhase::FailedForGood;
    if (link.record) link.record->setBroken(broken);
    if (!link.document) return;
    WebDocument& doc = *link.document;
    // Cleared on success, so that an error from an earlier check does not linger on a link that
    // now works.
    doc.setErrorText(broken ? result.error : std::string());
    if (broken) {
        doc.setState(WebDocument::State::Failed);
    } else if (result.redirected) {
        doc.setState(WebDocument::State::Redirected);
        doc.setRedirectURL(URL(result.finalURL));
    } else {
        doc.setState(WebDocument::State::Scanned);
    }
}

bool validateExternalLinks(const std::vector<ExternalLink>& links, ExternalLinkChecker& checker,
                           const std::function<bool(std::size_t index, ScanPhase phase)>& report) {
    std::vector<std::string> urls;
    urls.reserve(links.size());
    for (const ExternalLink& link : links) urls.push_back(link.url);
    // The result is stored before report is called, so the callback already finds the record and
    // document up to date. Without a callback the check simply continues; otherwise its answer is
    // passed on to the checker.
    return checker.check(urls, [&](std::size_t i, ScanPhase phase) {
        // A final answer is never touched again by the fetches: safe to read.
        if (phase == ScanPhase::Connected || phase == ScanPhase::FailedForGood)
            applyExternalResult(links[i], checker.results()[i]);
        return !report || report(i, phase);
    });
}

}  // namespace corvell
