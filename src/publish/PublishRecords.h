#pragma once
// What was published where and when: per destination site and local file
// the time of its last successful publish, kept in "publish.wpf" beside the
// site list, one record a line: "SITE","PATH","DD/MM/YYYY","HH:MM:SS" (local
// time). A file with no record counts as changed since its last publish.
//
// What each file held when it was sent (size, SHA-256, status) is kept in a
// side file, "publish.wpf.content", one line a record:
// "SITE","PATH",PUBLISHED,SIZE,"SHA256",MTIME_NS,CTIME_NS,INODE where
// PUBLISHED is the record's time in seconds since 1970. A line counts only
// while its time is the record's own, so a record file rewritten by a
// program that knows nothing of the side file (or a run cut short between
// the two files) leaves the file to the time rule instead of to a content
// that may no longer be what was sent. The record file keeps its layout.
//
// Not thread safe; the publish run writes records under its own lock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "publish/DestinationSite.h"

namespace corvell {

// The side file of a record file: the same path followed by ".content".
std::string contentFileOf(const std::string& recordFile);

// Reads the record file (and its side file) into the sites' record lists (a record of a site
// name the list lacks adds that site); a missing file gives no records.
// Quoted fields are read as quoted, so a path holding a comma reads back.
void loadPublishRecords(SiteList& sites, const std::string& file);
// Writes every site's records in list order, atomically, and the side file
// the same way. False when they could not be written (the old files stay).
bool savePublishRecords(const SiteList& sites, const std::string& file);
// Adds one record's line at the end of the file and, when its content is
// known, of the side file (both are rewritten whole at the end of a run); a
// later line of the same site and path wins when the files are read.
bool appendPublishRecord(const std::string& file, const std::string& siteName, const PublishRecord& record);

// The site's record of path, made with the time 1970-01-01 00:00:00 when
// it has none. Paths compare exactly.
PublishRecord& recordFor(DestinationSite& site, std::string_view path);
// Whether the file changed since its last publish to the site. When the
// record knows what was sent, the file changed if its size or its SHA-256
// differs, whatever its time says (a file given an older time after an edit
// has changed; one only touched has not); it is hashed only when its size is
// the same and its status is not the one it had when it was read for
// sending. Otherwise its last-write time is later than the record's. A
// missing file has not changed; one that cannot be read has.
bool changedSinceLastPublish(DestinationSite& site, const std::string& path);
void notePublished(DestinationSite& site, const std::string& path, std::int64_t when,
                   const PublishedContent& content = {});

// Reads a file whole into bytes for sending, with what the record keeps
// once they have arrived: their size and SHA-256 and the file's status taken
// before the read. None when the file cannot be read whole.
std::optional<PublishedContent> readForPublish(const std::string& path, std::string& bytes);

// The local time of a record as the file writes it, and back.
std::string formatRecordTime(std::int64_t when);
std::int64_t parseRecordTime(std::string_view date, std::string_view time);

}  // namespace corvell
