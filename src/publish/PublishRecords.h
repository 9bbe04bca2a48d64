#pragma once
// What was published where and when: per destination site and local file
// the time of its last successful publish, kept in "publish.wpf" beside the
// site list, one record a line: "SITE","PATH","DD/MM/YYYY","HH:MM:SS" (local
// time). A file with no record counts as changed since its last publish.
//
// Not thread safe; the publish run writes records under its own lock.
#include <cstdint>
#include <string>
#include <string_view>

#include "publish/DestinationSite.h"

namespace corvell {

// Reads the record file into the sites' record lists (a record of a site
// name the list lacks adds that site); a missing file gives no records.
// Quoted fields are read as quoted, so a path holding a comma reads back.
void loadPublishRecords(SiteList& sites, const std::string& file);
// Writes every site's records in list order, atomically. False when it
// could not be written (the old file stays).
bool savePublishRecords(const SiteList& sites, const std::string& file);
// Adds one record's line at the end of the file (the file is rewritten
// whole at the end of a run); a later line of the same site and path wins
// when the file is read.
bool appendPublishRecord(const std::string& file, const std::string& siteName, const PublishRecord& record);

// The site's record of path, made with the time 1970-01-01 00:00:00 when
// it has none. Paths compare exactly.
PublishRecord& recordFor(DestinationSite& site, std::string_view path);
// Whether the file changed since its last publish to the site: its
// last-write time is later than the record's. A missing file has not.
bool changedSinceLastPublish(DestinationSite& site, const std::string& path);
void notePublished(DestinationSite& site, const std::string& path, std::int64_t when);

// The local time of a record as the file writes it, and back.
std::string formatRecordTime(std::int64_t when);
std::int64_t parseRecordTime(std::string_view date, std::string_view time);

}  // namespace corvell
