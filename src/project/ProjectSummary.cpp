/*
 * Builds the project summary by walking the link map's document listing once, deciding for each
 * document whether it makes a row, and filling the row from the disk, the document and its
 * outgoing links. One link counter is shared by the whole walk. It collects how often a target is
 * linked to and remembers the sizes of images already looked up. Incoming counts are written in a
 * second pass, when the walk has ended. The rest turns finished rows into cell text, a sort order
 * and CSV, and these agree on columns through the same two value getters, one for numbers and one
 * for text.
 */
#include "project/ProjectSummary.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <unordered_map>

#include "project/CProject.h"
#include "project/ProjectPaths.h"
#include "project/SiteFile.h"
#include "support/Ascii.h"

namespace corvell {

namespace {

// Link kinds that count towards a page's download.
constexpr std::int32_t kImageKind = 6;       // img
constexpr std::int32_t kBackgroundKind = 1;  // the body's background image

// What one stat call tells about a path. The defaults describe a path that is empty or cannot be
// examined, so a failed look-up needs no separate error value.
struct FileFacts {
    bool exists = false;
    bool folder = false;
    std::uint64_t size = 0;  // 0 when the file cannot be read
};

FileFacts factsOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return {true, true, 0};
    // Something that exists but is not a regular file, such as a pipe or a device, counts as
    // present with size 0, because its st_size is no download size.
    return {true, false, S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0};
}

// is_transparent, together with std::equal_to<>, lets the target map be searched with a
// string_view, so a look-up makes no temporary std::string.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// The incoming-link counter, by the target's URL without its ref (the
// collection's key), with the size of a local target once it was needed.
class TargetCounter {
public:
    // sizeRead is kept apart from size because 0 is a valid answer: without it an empty or
    // unreadable file would go to the disk again at every link.
    struct Target {
        std::uint64_t links = 0;
        bool sizeRead = false;
        std::uint64_t size = 0;
    };

    // Links are shared by the collection, one record for each target and
    // kind, so most look-ups find the link itself and build no text.
    Target& at(const WebLink& link) {
        const auto known = m_byLink.find(&link);
        if (known != m_byLink.end()) return *known->second;
        // The first sight of a link goes through its URL text, so two link records of different
        // kinds with the same target end at one Target. The address stored next stays good when
        // the map grows, since unordered_map never moves its elements.
        Target& target = at(link.getURL());
        m_byLink.emplace(&link, &target);
        return target;
    }
    // Finds or creates the target for a URL. The text is written into the reused buffer and is
    // copied into the map only when the target is new.
    Target& at(const URL& url) {
        m_key.clear();
        url.appendTextNoRef(m_key);
        auto it = m_targets.find(std::string_view(m_key));
        if (it == m_targets.end()) it = m_targets.emplace(m_key, Target{}).first;
        return it->second;
    }
    // A key that no counted link pointed at gives 0 and adds no entry, unlike at().
    std::uint64_t links(std::string_view key) const {
        const auto it = m_targets.find(key);
        return it == m_targets.end() ? 0 : it->second.links;
    }
    static std::uint64_t sizeOf(Target& target, const URL& url) {
        if (!target.sizeRead) {
            target.size = factsOf(localPathForURL(url)).size;
            target.sizeRead = true;
        }
        return target.size;
    }

private:
    std::unordered_map<std::string, Target, TextHash, std::equal_to<>> m_targets;  // nodes stay put
    // Keyed by address, so the link records must stay alive and in place while the counter is
    // used.
    std::unordered_map<const WebLink*, Target*> m_byLink;
    std::string m_key;  // reused for every look-up
};

// The record of a document that makes a row, or null.
const SiteFile* rowRecord(const CProject& project, const WebDocument& doc) {
    const URL& url = doc.getURL();
    // Only local documents have a size and a path to show.
    if (!url.isValid() || url.getProtocol() != "file") return nullptr;
    const SiteFile* record = project.recordForURL(url);
    // A record can exist for things that are no page of the site on disk; broken records, pocket
    // nodes and web addresses make no row.
    if (!record || record->isBroken() || record->isPocketNode() || record->isWebAddress()) return nullptr;
    const std::string& path = record->key();
    if (path.empty() || path.starts_with("http:") || path.starts_with("https:")) return nullptr;
    // A file outside the site that a link reaches is checked, not part of it.
    const std::string root = project.webRootFolder();
    // The slash check keeps a sibling with the same beginning out: with root "/w/site",
    // "/w/site/a.html" passes but "/w/site2/a.html" does not. Root "/" must skip the test, because
    // the character after it in "/a.html" is not a slash.
    if (!root.empty() && root != "/" &&
        !(path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/'))
        return nullptr;
    return record;
}

// Counts doc's outgoing links into counter and fills the row's link
// figures; answers the bytes of the images and background it loads.
std::uint64_t countLinks(const WebDocument& doc, TargetCounter& counter, SummaryRow& row) {
    std::uint64_t loaded = 0;
    for (const WebLinkPtr& link : doc.getOutgoingLinks()) {
        const URL& target = link->getURL();
        if (!target.isValid()) continue;
        TargetCounter::Target& counted = counter.at(*link);
        // Counted before the protocol test, so web targets enter the counter too, though just
        // local files add to the images and the loaded bytes.
        ++counted.links;
        if (target.getProtocol() != "file") continue;
        const std::int32_t kind = link->getKind();
        if (kind == kImageKind) ++row.images;
        // An image listed twice among the outgoing links adds its size twice, while the disk is
        // asked once. The background adds bytes but does not raise the image count.
        if (kind == kImageKind || kind == kBackgroundKind) loaded += TargetCounter::sizeOf(counted, target);
    }
    // Takes the full list, so links with an invalid URL, skipped above, are still part of this
    // figure.
    row.linksFrom = doc.getOutgoingLinks().size();
    return loaded;
}

// Text columns fall to the default and give 0; callers ask isNumericSummaryColumn first or pass a
// column known to be numeric.
std::uint64_t numericValue(const SummaryRow& row, SummaryColumn column) {
    switch (column) {
        case SummaryColumn::Size: return row.size;
        case SummaryColumn::LinksFrom: return row.linksFrom;
        case SummaryColumn::LinksTo: return row.linksTo;
        case SummaryColumn::Images: return row.images;
        case SummaryColumn::DownloadTime: return row.downloadTime;
        default: return 0;
    }
}

// Returns a reference into row, so the result must not outlive it. Any column other than Title and
// Type gives the path.
const std::string& textValue(const SummaryRow& row, SummaryColumn column) {
    switch (column) {
        case SummaryColumn::Title: return row.title;
        case SummaryColumn::Type: return row.type;
        default: return row.path;
    }
}

// Bytes are compared as unsigned, so those above 127, as in UTF-8 text, sort after ASCII. When one
// text begins the other, the shorter comes first: "Index" against "index.html" matches for five
// bytes and gives -1.
int compareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(ascii::toLower(a[i]));
        const auto cb = static_cast<unsigned char>(ascii::toLower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Plain fields go out as they are. A field such as a "b" gets outer quotes and doubled inner ones:
// "a ""b""".
void appendCsvField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

SummaryResult computeProjectSummary(const CProject& project, const std::atomic<bool>* abort,
                                    const SummaryProgressFn& progress) {
    SummaryResult result;
    const RAMCacheWebDocumentCollection::Listing documents = project.scanner().documents();
    const std::size_t total = documents.size();
    TargetCounter counter;
    // The collection key of each row's document, for the incoming counts.
    std::vector<std::string_view> keys;
    std::size_t visited = 0;
    for (const auto& [key, doc] : documents) {
        // Relaxed order is enough, as the flag guards no other data. After a stop the incoming
        // counts are still filled in below, from the links seen so far.
        if (abort && abort->load(std::memory_order_relaxed)) {
            result.aborted = true;
            break;
        }
        ++visited;
        const SiteFile* record = doc ? rowRecord(project, *doc) : nullptr;
        const FileFacts facts = record ? factsOf(record->key()) : FileFacts{};
        // A file that is not there (an address outside the site that the
        // scan never tried) has nothing to show, like a broken target.
        if (!record || facts.folder || !facts.exists) {
            if (progress) progress(visited, total, {});
            continue;
        }
        // This reference is good until the next emplace_back, which may move the rows, so it is
        // not kept beyond this turn of the loop.
        SummaryRow& row = result.rows.emplace_back();
        row.path = record->key();
        row.title = doc->getTitle();
        row.type = doc->getMimeType();
        row.size = facts.size;
        row.url = doc->getURL().toString();
        const std::uint64_t loaded = countLinks(*doc, counter, row);
        // A page of 2000 bytes with one image of 5000 bytes gives 7000 bytes, which is 3 seconds.
        row.downloadTime = downloadSeconds(row.size + loaded);
        // Pushed exactly once for a row, so keys[i] belongs to rows[i]. These are views, so the
        // listing must stay unchanged until the last loop has used them.
        keys.push_back(key);
        if (progress) progress(visited, total, row.path);
    }
    // Has to wait for the end of the walk, because a later document may link to an earlier row.
    // Links were counted from documents that made a row, so others add nothing here.
    for (std::size_t i = 0; i < result.rows.size(); ++i) result.rows[i].linksTo = counter.links(keys[i]);
    return result;
}

// Adding 3071 before the division rounds up: 0 gives 0, 1 and 3072 give 1, and 3073 gives 2.
std::uint64_t downloadSeconds(std::uint64_t bytes) { return (bytes + 3071) / 3072; }

std::string formatSummaryCount(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits still to come are a multiple of three: "1234567" gets one
        // before the 2 and one before the 5. The test for i > 0 keeps "123" from starting with a
        // comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string formatSummarySize(std::uint64_t bytes) {
    // Rounded up without the overflow of bytes + 1023 near the top.
    const std::uint64_t kilobytes = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
    return formatSummaryCount(kilobytes) + "KB";
}

std::string formatSummaryTime(std::uint64_t seconds) { return formatSummaryCount(seconds) + "s"; }

std::string_view summaryColumnHeader(SummaryColumn column) {
    // Indexed by the enum's value, so the order must match SummaryColumn; a value outside the
    // array gives an empty header.
    static constexpr std::array<std::string_view, kSummaryColumnCount> kHeaders = {
        "Path", "Title", "Type", "Size", "Links From", "Links To", "Images", "Download time"};
    const auto index = static_cast<std::size_t>(column);
    return index < kHeaders.size() ? kHeaders[index] : std::string_view{};
}

// Names the text columns, so a column added to the enum counts as numeric until it is listed here,
// and numericValue must then know it.
bool isNumericSummaryColumn(SummaryColumn column) {
    return column != SummaryColumn::Path && column != SummaryColumn::Title && column != SummaryColumn::Type;
}

std::string summaryCellText(const SummaryRow& row, SummaryColumn column) {
    switch (column) {
        case SummaryColumn::Path:
        case SummaryColumn::Title:
        case SummaryColumn::Type: return textValue(row, column);
        case SummaryColumn::Size: return formatSummarySize(row.size);
        case SummaryColumn::DownloadTime: return formatSummaryTime(row.downloadTime);
        case SummaryColumn::LinksFrom:
        case SummaryColumn::LinksTo:
        case SummaryColumn::Images: return formatSummaryCount(numericValue(row, column));
    }
    return {};
}

int compareSummaryRows(const SummaryRow& a, const SummaryRow& b, SummaryColumn column) {
    if (!isNumericSummaryColumn(column)) return compareNoCase(textValue(a, column), textValue(b, column));
    // Compares the stored values, not the cell text: sizes of 1025 and 2048 bytes both show as
    // "2KB" but still sort apart.
    const std::uint64_t x = numericValue(a, column);
    const std::uint64_t y = numericValue(b, column);
    if (x == y) return 0;
    return x < y ? -1 : 1;
}

void SummarySortOrder::click(SummaryColumn column) {
    // Must run before m_column is overwritten, since it compares the click with the previous
    // column. Clicking Size, Size, Title gives ascending, descending, ascending.
    m_ascending = m_sorted && column == m_column ? !m_ascending : true;
    m_column = column;
    m_sorted = true;
}

std::vector<std::size_t> SummarySortOrder::sortedPositions(const std::vector<SummaryRow>& rows) const {
    std::vector<std::size_t> positions(rows.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    if (!m_sorted) return positions;
    std::stable_sort(positions.begin(), positions.end(), [this, &rows](std::size_t a, std::size_t b) {
        const int order = compareSummaryRows(rows[a], rows[b], m_column);
        // Descending tests for order > 0 instead of negating the ascending test. Equal rows thus
        // compare false both ways, as the sort requires, and keep their original order in either
        // direction.
        return m_ascending ? order < 0 : order > 0;
    });
    return positions;
}

void SummarySortOrder::apply(std::vector<SummaryRow>& rows) const {
    if (!m_sorted) return;
    std::vector<SummaryRow> sorted;
    sorted.reserve(rows.size());
    // The positions are worked out in full before the first row is moved, so no comparison sees an
    // emptied row. Each position occurs once, so no row is moved twice.
    for (const std::size_t i : sortedPositions(rows)) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

std::string summaryCsv(const std::vector<SummaryRow>& rows) {
    std::string out;
    for (int c = 0; c < kSummaryColumnCount; ++c) {
        appendCsvField(out, summaryColumnHeader(static_cast<SummaryColumn>(c)));
        // A comma follows each of the listed columns because the URL column always comes after
        // them.
        out += ',';
    }
    out += "URL\n";
    for (const SummaryRow& row : rows) {
        for (int c = 0; c < kSummaryColumnCount; ++c) {
            const auto column = static_cast<SummaryColumn>(c);
            if (isNumericSummaryColumn(column)) out += std::to_string(numericValue(row, column));
            else appendCsvField(out, textValue(row, column));
            out += ',';
        }
        appendCsvField(out, row.url);
        out += '\n';
    }
    return out;
}

}  // namespace corvell
