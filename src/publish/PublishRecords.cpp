#include "publish/PublishRecords.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sstream>
#include <unordered_map>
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

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
}

std::int64_t int64Of(std::string_view text) {
    text = ascii::trim(text);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : -1;
}

std::string hexOf(const unsigned char* bytes, unsigned length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

std::string sha256Of(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &length, EVP_sha256(), nullptr);
    return hexOf(md, length);
}

// The file's SHA-256, read in pieces (a large file is not held whole).
std::optional<std::string> sha256OfFile(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!in) return std::nullopt;
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (n > 0) EVP_DigestUpdate(context.get(), buffer.data(), n);
        if (n < buffer.size()) break;
    }
    if (std::ferror(in.get())) return std::nullopt;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), md, &length);
    return hexOf(md, length);
}

// The status is the one the content was read with: nothing has written to
// or touched the file since (any write or time change moves its ctime).
bool sameStatus(const PublishedContent& content, const struct stat& st) {
    return content.ctimeNs != 0 && content.ctimeNs == nanoseconds(st.st_ctim) &&
           content.mtimeNs == nanoseconds(st.st_mtim) && content.inode == static_cast<std::uint64_t>(st.st_ino);
}

// The status kept with a content: a ctime within the clock's step of the
// read could be shared by a write just after it, so it is not kept, and
// the file is hashed at the next check instead.
void keepStatus(PublishedContent& content, const struct stat& st) {
    timespec nowTime{};
    clock_gettime(CLOCK_REALTIME, &nowTime);
    constexpr std::int64_t kSettled = 2'000'000'000;
    content.mtimeNs = nanoseconds(st.st_mtim);
    content.inode = static_cast<std::uint64_t>(st.st_ino);
    const std::int64_t changed = nanoseconds(st.st_ctim);
    content.ctimeNs = changed + kSettled <= nanoseconds(nowTime) ? changed : 0;
}

bool storablePath(const std::string& path) { return path.find_first_of("\"\r\n") == std::string::npos; }

std::string contentLine(const std::string& siteName, const PublishRecord& r) {
    const PublishedContent& c = r.content;
    return "\"" + siteName + "\",\"" + r.path + "\"," + std::to_string(r.published) + "," + std::to_string(c.size) +
           ",\"" + c.sha256 + "\"," + std::to_string(c.mtimeNs) + "," + std::to_string(c.ctimeNs) + "," +
           std::to_string(c.inode) + "\n";
}

// The side file's contents, each given to its record only while the
// record's time is the one the line was written with.
// Calls fn with the fields of each line of a record file (none when the
// file cannot be read).
template <class Fn>
void forEachLine(const std::string& file, Fn&& fn) {
    std::string text;
    if (!readWholeFile(file, text)) return;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        fn(fieldsOf(line));
    }
}

// Each site's records by path, for files of many lines.
using RecordIndex = std::unordered_map<std::string, std::unordered_map<std::string, std::size_t>>;

// The side file's contents, each given to its record only while the
// record's time is the one the line was written with.
void loadContents(SiteList& sites, const std::string& file, RecordIndex& index) {
    forEachLine(file, [&](const std::vector<std::string>& f) {
        if (f.size() < 8) return;
        auto& list = sites.sites();
        const auto site =
            std::find_if(list.begin(), list.end(), [&](const DestinationSite& s) { return s.name == f[0]; });
        if (site == list.end()) return;
        const auto& paths = index[site->name];
        const auto at = paths.find(f[1]);
        if (at == paths.end()) return;
        PublishRecord& record = site->records[at->second];
        if (record.published != int64Of(f[2])) return;
        PublishedContent c;
        c.size = int64Of(f[3]);
        c.sha256 = f[4];
        c.mtimeNs = std::max<std::int64_t>(0, int64Of(f[5]));
        c.ctimeNs = std::max<std::int64_t>(0, int64Of(f[6]));
        c.inode = static_cast<std::uint64_t>(std::max<std::int64_t>(0, int64Of(f[7])));
        if (c.known()) record.content = c;
    });
}

bool appendLine(const std::string& file, const std::string& line) {
    std::FILE* out = std::fopen(file.c_str(), "a");
    if (!out) return false;
    const bool ok = std::fwrite(line.data(), 1, line.size(), out) == line.size();
    return std::fclose(out) == 0 && ok;
}

}  // namespace

std::string contentFileOf(const std::string& recordFile) { return recordFile + ".content"; }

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
    RecordIndex index;
    forEachLine(file, [&](const std::vector<std::string>& f) {
        if (f.size() < 4 || f[0].empty() || f[1].empty()) return;
        auto& list = sites.sites();
        auto site = std::find_if(list.begin(), list.end(), [&](const DestinationSite& s) { return s.name == f[0]; });
        if (site == list.end()) {
            DestinationSite added;
            added.name = f[0];
            list.push_back(std::move(added));
            site = list.end() - 1;
        }
        // A line appended during a run overrides the older one of the file.
        auto& paths = index[site->name];
        const auto [at, added] = paths.try_emplace(f[1], site->records.size());
        if (!added) site->records[at->second].published = parseRecordTime(f[2], f[3]);
        else site->records.push_back(PublishRecord{f[1], parseRecordTime(f[2], f[3])});
    });
    loadContents(sites, contentFileOf(file), index);
}

bool savePublishRecords(const SiteList& sites, const std::string& file) {
    std::string out, contents;
    for (const DestinationSite& s : sites.sites())
        for (const PublishRecord& r : s.records) {
            // A path the line cannot hold is left out: that file counts as
            // changed at the next run and is sent again.
            if (!storablePath(r.path)) continue;
            out += "\"" + s.name + "\",\"" + r.path + "\",\"" + formatRecordTime(r.published) + "\"\n";
            if (r.content.known()) contents += contentLine(s.name, r);
        }
    // The side file first: should the record file then fail, its old times
    // no longer match the new lines, and the time rule decides.
    AtomicFile writeContents(contentFileOf(file));
    const bool contentsSaved = writeContents.write(contents) && writeContents.commit();
    AtomicFile write(file);
    return write.write(out) && write.commit() && contentsSaved;
}

bool appendPublishRecord(const std::string& file, const std::string& siteName, const PublishRecord& record) {
    if (!storablePath(record.path)) return false;
    if (!appendLine(file,
                    "\"" + siteName + "\",\"" + record.path + "\",\"" + formatRecordTime(record.published) + "\"\n"))
        return false;
    return !record.content.known() || appendLine(contentFileOf(file), contentLine(siteName, record));
}

PublishRecord& recordFor(DestinationSite& site, std::string_view path) {
    for (PublishRecord& r : site.records)
        if (r.path == path) return r;
    // 1970-01-01 00:00:00 local time, as the file would read it.
    site.records.push_back(PublishRecord{std::string(path), parseRecordTime("01/01/1970", "00:00:00")});
    return site.records.back();
}

bool changedSinceLastPublish(DestinationSite& site, const std::string& path) {
    PublishRecord& record = recordFor(site, path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    PublishedContent& sent = record.content;
    // Without what was sent, only the time can tell.
    if (!sent.known()) return record.published < static_cast<std::int64_t>(st.st_mtime);
    if (static_cast<std::int64_t>(st.st_size) != sent.size) return true;
    if (sameStatus(sent, st)) return false;
    const std::optional<std::string> hash = sha256OfFile(path);
    if (!hash) return true;
    if (*hash != sent.sha256) return true;
    // Touched only: its new status saves the next check the hashing.
    keepStatus(sent, st);
    return false;
}

void notePublished(DestinationSite& site, const std::string& path, std::int64_t when, const PublishedContent& content) {
    PublishRecord& record = recordFor(site, path);
    record.published = when;
    record.content = content;
}

std::optional<PublishedContent> readForPublish(const std::string& path, std::string& bytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !readWholeFile(path, bytes)) return std::nullopt;
    PublishedContent content;
    content.size = static_cast<std::int64_t>(bytes.size());
    content.sha256 = sha256Of(bytes);
    // A file that grew or shrank while it was read has no status to trust.
    if (static_cast<std::int64_t>(st.st_size) == content.size) keepStatus(content, st);
    return content;
}

}  // namespace corvell
