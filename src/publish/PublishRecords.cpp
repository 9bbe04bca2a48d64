#include "publish/PublishRecords.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <vector>

#include "support/Ascii.h"
#include "support/AtomicFile.h"

namespace corvell {
namespace {

int number(std::string_view text) {
    text = ascii::trim(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : -1;
}

// The fields of a line: quoted ones up to their closing quote, unquoted ones
// up to the next comma, each trimmed.
std::vector<std::string> fieldsOf(std::string_view line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= line.size()) {
        while (at < line.size() && ascii::isBlank(line[at])) ++at;
        std::string field;
        if (at < line.size() && line[at] == '"') {
            const std::size_t close = line.find('"', at + 1);
            if (close == std::string_view::npos) {
                field = line.substr(at + 1);
                at = line.size();
            } else {
                field = line.substr(at + 1, close - at - 1);
                at = close + 1;
            }
            const std::size_t comma = line.find(',', at);
            at = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
        } else {
            const std::size_t comma = line.find(',', at);
            field = line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
            at = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
        }
        out.emplace_back(ascii::trim(field));
    }
    return out;
}

}  // namespace

std::string formatRecordTime(std::int64_t when) {
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%d/%m/%Y\",\"%H:%M:%S", &local);
    return buffer;
}

std::int64_t parseRecordTime(std::string_view date, std::string_view time) {
    const auto parts = [](std::string_view text, char separator) {
        std::vector<int> out;
        std::size_t at = 0;
        for (;;) {
            const std::size_t next = text.find(separator, at);
            out.push_back(number(text.substr(at, next == std::string_view::npos ? next : next - at)));
            if (next == std::string_view::npos) break;
            at = next + 1;
        }
        return out;
    };
    const std::vector<int> d = parts(date, '/');
    const std::vector<int> t = parts(time, ':');
    if (d.size() != 3 || t.size() != 3 || std::any_of(d.begin(), d.end(), [](int v) { return v < 0; }) ||
        std::any_of(t.begin(), t.end(), [](int v) { return v < 0; }))
        return 0;
    std::tm local{};
    local.tm_mday = d[0];
    local.tm_mon = d[1] - 1;
    local.tm_year = d[2] - 1900;
    local.tm_hour = t[0];
    local.tm_min = t[1];
    local.tm_sec = t[2];
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    return when < 0 ? 0 : static_cast<std::int64_t>(when);
}

void loadPublishRecords(SiteList& sites, const std::string& file) {
    for (DestinationSite& s : sites.sites()) s.records.clear();
    std::string text;
    if (!readWholeFile(file, text)) return;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> f = fieldsOf(line);
        if (f.size() < 4 || f[0].empty() || f[1].empty()) continue;
        auto& list = sites.sites();
        auto site = std::find_if(list.begin(), list.end(), [&](const DestinationSite& s) { return s.name == f[0]; });
        if (site == list.end()) {
            list.push_back(DestinationSite{f[0], {}, {}, {}, {}, {}});
            site = list.end() - 1;
        }
        // A line appended during a run overrides the older one of the file.
        const auto same = std::find_if(site->records.begin(), site->records.end(),
                                       [&](const PublishRecord& r) { return r.path == f[1]; });
        if (same != site->records.end()) same->published = parseRecordTime(f[2], f[3]);
        else site->records.push_back(PublishRecord{f[1], parseRecordTime(f[2], f[3])});
    }
}

bool savePublishRecords(const SiteList& sites, const std::string& file) {
    std::string out;
    for (const DestinationSite& s : sites.sites())
        for (const PublishRecord& r : s.records) {
            // A path the line cannot hold is left out: that file counts as
            // changed at the next run and is sent again.
            if (r.path.find_first_of("\"\r\n") != std::string::npos) continue;
            out += "\"" + s.name + "\",\"" + r.path + "\",\"" + formatRecordTime(r.published) + "\"\n";
        }
    AtomicFile write(file);
    return write.write(out) && write.commit();
}

bool appendPublishRecord(const std::string& file, const std::string& siteName, const PublishRecord& record) {
    if (record.path.find_first_of("\"\r\n") != std::string::npos) return false;
    std::FILE* out = std::fopen(file.c_str(), "a");
    if (!out) return false;
    const std::string line =
        "\"" + siteName + "\",\"" + record.path + "\",\"" + formatRecordTime(record.published) + "\"\n";
    const bool ok = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    return std::fclose(out) == 0 && ok;
}

PublishRecord& recordFor(DestinationSite& site, std::string_view path) {
    for (PublishRecord& r : site.records)
        if (r.path == path) return r;
    // 1970-01-01 00:00:00 local time, as the file would read it.
    site.records.push_back(PublishRecord{std::string(path), parseRecordTime("01/01/1970", "00:00:00")});
    return site.records.back();
}

bool changedSinceLastPublish(DestinationSite& site, const std::string& path) {
    const PublishRecord& record = recordFor(site, path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return record.published < static_cast<std::int64_t>(st.st_mtime);
}

void notePublished(DestinationSite& site, const std::string& path, std::int64_t when) {
    recordFor(site, path).published = when;
}

}  // namespace corvell
