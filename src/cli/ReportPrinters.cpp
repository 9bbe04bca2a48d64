/*
 * Turns finished reports into text on standard output or into JSON values. The text printers write
 * directly, while the JSON builders return a value that the caller can combine with others before
 * handing it to printJson. Both forms walk the same report in its own order and change nothing in
 * it. The text forms leave out details that the JSON forms keep, such as who links to an external
 * address that is not broken.
 */
#include "cli/ReportPrinters.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace corvell::cli {

namespace {

std::string_view remoteStateName(const RemotePage& page) {
    // Tested first, so a page that is both broken and redirected is called broken.
    if (page.broken()) return "broken";
    return page.state == WebDocument::State::Redirected ? "redirected" : "ok";
}

}  // namespace

void printCounts(const CProject& project, const SiteReport& report) {
    std::printf("Project: %s\nLink map: %s\n", project.projectFilePath().c_str(), project.linkMapPath().c_str());
    std::printf("Documents: %zu\nLinks: %zu\nSite files: %zu\nOrphans: %zu\nBroken links: %zu\n", report.documents,
                report.links, report.siteFiles, report.orphans.size(), report.brokenLinks);
}

void printReportText(const SiteReport& report) {
    std::printf("Documents: %zu\nLinks: %zu\n", report.documents, report.links);
    // This is the number of entries in report.broken, not the brokenLinks figure of printCounts: a
    // target with three referrers counts once here and has three "linked from" lines.
    std::printf("Broken link targets: %zu\n", report.broken.size());
    for (const SiteReport::Broken& b : report.broken) {
        std::printf("  %s (%s)\n", b.target.c_str(), b.error.c_str());
        if (!b.caseDiffersFrom.empty()) std::printf("      letter case differs from %s\n", b.caseDiffersFrom.c_str());
        for (const std::string& r : b.referrers) std::printf("      linked from %s\n", r.c_str());
    }
    std::printf("Orphan files: %zu\n", report.orphans.size());
    for (const std::string& o : report.orphans) std::printf("  %s\n", o.c_str());
}

void printFragmentsText(const SiteReport& report) {
    std::printf("Broken fragments: %zu\n", report.fragments.size());
    for (const BrokenFragment& f : report.fragments) {
        std::printf("  %s#%s (no element has this id or name)\n", f.page.c_str(), f.fragment.c_str());
        for (const std::string& r : f.referrers) std::printf("      linked from %s\n", r.c_str());
    }
}

nlohmann::ordered_json fragmentsJson(const SiteReport& report) {
    // Made as an array from the start, so a report without broken fragments gives [] and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const BrokenFragment& f : report.fragments) {
        nlohmann::ordered_json item;
        item["page"] = f.page;
        item["fragment"] = f.fragment;
        item["referrers"] = f.referrers;
        list.push_back(std::move(item));
    }
    return list;
}

nlohmann::ordered_json reportJson(const SiteReport& report) {
    // An ordered_json keeps its keys in the order they are added, so the order of these statements
    // is the order in the output.
    nlohmann::ordered_json out;
    out["documents"] = report.documents;
    out["links"] = report.links;
    // Set before the loop so that the key is present, as an empty array, when nothing is broken.
    out["broken"] = nlohmann::ordered_json::array();
    for (const SiteReport::Broken& b : report.broken) {
        nlohmann::ordered_json item;
        item["target"] = b.target;
        item["error"] = b.error;
        // The key is left out when there is no such file, so a reader of the JSON has to test for
        // its presence.
        if (!b.caseDiffersFrom.empty()) item["case_differs_from"] = b.caseDiffersFrom;
        item["referrers"] = b.referrers;
        out["broken"].push_back(std::move(item));
    }
    out["orphans"] = report.orphans;
    return out;
}

void printExternalText(const ExternalReport& report) {
    std::printf("External links: %zu\nBroken external links: %zu\n", report.items.size(), report.broken);
    for (const ExternalReport::Item& item : report.items) {
        const bool broken = item.state == ExternalLinkState::Broken;
        if (broken) std::printf("  %s: broken (%s)\n", item.url.c_str(), item.error.c_str());
        else std::printf("  %s: %s\n", item.url.c_str(), std::string(externalStateName(item.state)).c_str());
        // Referrers are printed for broken links alone, to keep the text short; externalJson gives
        // them for each item.
        if (!broken) continue;
        for (const std::string& r : item.referrers) std::printf("      linked from %s\n", r.c_str());
    }
}

nlohmann::ordered_json externalJson(const ExternalReport& report) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ExternalReport::Item& item : report.items) {
        nlohmann::ordered_json entry;
        entry["url"] = item.url;
        entry["state"] = std::string(externalStateName(item.state));
        // Written for every item, whatever its state, so that all entries have the same keys.
        entry["error"] = item.error;
        entry["referrers"] = item.referrers;
        list.push_back(std::move(entry));
    }
    return list;
}

void printRemoteText(const RemoteSiteReport& report) {
    std::printf("Site: %s\nPages mapped: %zu\nBroken pages: %zu\n", report.startURL.c_str(), report.mappedCount(),
                report.brokenCount());
    for (const RemotePage& page : report.pages) {
        // The report can hold pages that were not mapped. They are skipped here and in remoteJson,
        // so both forms list the same pages.
        if (!page.mapped()) continue;
        const std::string state(remoteStateName(page));
        // The order of the tests matters: a broken page shows its error even if it also has a
        // redirect address, and the plain state is printed when neither applies.
        if (page.broken()) std::printf("  %s: broken (%s)\n", page.url.c_str(), page.error.c_str());
        else if (!page.redirectURL.empty())
            std::printf("  %s: redirected to %s\n", page.url.c_str(), page.redirectURL.c_str());
        else std::printf("  %s: %s\n", page.url.c_str(), state.c_str());
        if (!page.broken()) continue;
        for (const std::string& r : page.referrers) std::printf("      linked from %s\n", r.c_str());
    }
}

nlohmann::ordered_json remoteJson(const RemoteSiteReport& report) {
    nlohmann::ordered_json out;
    out["site"] = report.startURL;
    out["pages"] = nlohmann::ordered_json::array();
    for (const RemotePage& page : report.pages) {
        if (!page.mapped()) continue;
        nlohmann::ordered_json item;
        item["url"] = page.url;
        item["state"] = remoteStateName(page);
        item["error"] = page.error;
        if (!page.redirectURL.empty()) item["redirect"] = page.redirectURL;
        item["referrers"] = page.referrers;
        out["pages"].push_back(std::move(item));
    }
    return out;
}

void printJson(const nlohmann::ordered_json& out) {
    // File names and page text may hold bytes that are not valid UTF-8. With the default strict
    // handler dump would throw on them; replace puts the substitute character there instead.
    std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace corvell::cli
