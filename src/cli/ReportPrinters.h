#pragma once
// The printers of corvell-cli's reports: the text and JSON forms of what the
// core's checks answer (makeSiteReport, the external report, a remote
// site's map). They format only; every figure comes from the report.
#include <nlohmann/json.hpp>

#include "doctor/SiteChecks.h"
#include "external/ExternalSiteMap.h"
#include "project/CProject.h"

namespace corvell::cli {

// What map prints: the project's files and the counts of the map.
void printCounts(const CProject& project, const SiteReport& report);

// check: the counts, the broken targets with their referrers, the orphans.
void printReportText(const SiteReport& report);
void printFragmentsText(const SiteReport& report);
void printExternalText(const ExternalReport& report);
nlohmann::ordered_json reportJson(const SiteReport& report);
nlohmann::ordered_json fragmentsJson(const SiteReport& report);
nlohmann::ordered_json externalJson(const ExternalReport& report);

// check URL: the pages of a remote site's map.
void printRemoteText(const RemoteSiteReport& report);
nlohmann::ordered_json remoteJson(const RemoteSiteReport& report);

// Prints a JSON report on standard output as every command does: indented
// by two, invalid UTF-8 replaced.
void printJson(const nlohmann::ordered_json& out);

}  // namespace corvell::cli
