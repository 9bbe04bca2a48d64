#pragma once
// The project summary: one row per local document of the link map with its
// size, its link counts, its images and an estimated download time, the
// display forms of those values, the sort order of the summary list and its
// CSV form. Shared by the window's Summary dialogs and corvell-cli summary.
//
// computeProjectSummary runs on a worker thread while the GUI thread waits
// in a modal dialog: it only reads the project, its records and its link
// map (no replay, no listener, no change), and reads the sizes of files on
// disk. Nothing else may change the project while it runs.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvell {

class CProject;

// One local document.
struct SummaryRow {
    std::string path;   // the record's full local path
    std::string title;  // the document's title
    std::string type;   // the document's MIME type
    std::uint64_t size = 0;
    std::uint64_t linksFrom = 0;     // every outgoing link
    std::uint64_t linksTo = 0;       // links of the map whose target is this document
    std::uint64_t images = 0;        // outgoing img links to local files
    std::uint64_t downloadTime = 0;  // seconds at 3072 bytes per second, rounded up
    std::string url;                 // the document's URL
};

// The list's columns, in display order.
enum class SummaryColumn { Path, Title, Type, Size, LinksFrom, LinksTo, Images, DownloadTime };
inline constexpr int kSummaryColumnCount = 8;

namespace summary_text {
inline constexpr std::string_view kProgressTitle = "Summary Progress";
inline constexpr std::string_view kSummaryTitle = "Project Summary";
inline constexpr std::string_view kFileLabel = "File:";
inline constexpr std::string_view kStatusLabel = "Status:";
inline constexpr std::string_view kInitializing = "Initializing...";
inline constexpr std::string_view kScanning = "Scanning documents...";
}  // namespace summary_text

// Called after each document visited (visited of total); path is the row's
// path, empty for a document that makes no row. On the computing thread.
using SummaryProgressFn = std::function<void(std::size_t visited, std::size_t total, std::string_view path)>;

struct SummaryResult {
    std::vector<SummaryRow> rows;  // in collection order
    bool aborted = false;          // the abort flag stopped the walk; rows holds what was done
};

// The rows of every document of the project's link map that is a valid
// local file URL with a record that is not broken, and is not a folder.
// abort (may be null) is read before each document.
SummaryResult computeProjectSummary(const CProject& project, const std::atomic<bool>* abort = nullptr,
                                    const SummaryProgressFn& progress = {});

// (bytes + 3071) / 3072.
std::uint64_t downloadSeconds(std::uint64_t bytes);

// --- Display ---------------------------------------------------------------
// "1,234,567".
std::string formatSummaryCount(std::uint64_t value);
// Whole kilobytes rounded up, then "KB": 0 -> "0KB", 1 and 1024 -> "1KB",
// 1025 -> "2KB".
std::string formatSummarySize(std::uint64_t bytes);
// "1,234s".
std::string formatSummaryTime(std::uint64_t seconds);
// The column's header text ("Path", ..., "Download time").
std::string_view summaryColumnHeader(SummaryColumn column);
// Size and the counts; the others are text columns.
bool isNumericSummaryColumn(SummaryColumn column);
// The text a row shows in a column.
std::string summaryCellText(const SummaryRow& row, SummaryColumn column);

// --- Sorting ---------------------------------------------------------------
// Negative, zero or positive as a sorts before, with or after b in column:
// text columns in byte order with A to Z folded to lower case, the others
// as unsigned numbers (Size by its bytes).
int compareSummaryRows(const SummaryRow& a, const SummaryRow& b, SummaryColumn column);

// What a click on a header does: the first click on a column sorts
// ascending, another click on the same column reverses, a click on another
// column sorts ascending by it.
class SummarySortOrder {
public:
    void click(SummaryColumn column);
    bool sorted() const { return m_sorted; }
    SummaryColumn column() const { return m_column; }
    bool ascending() const { return m_ascending; }
    // Sorts rows by the current order (stable; unchanged before any click).
    void apply(std::vector<SummaryRow>& rows) const;
    // The positions of rows in sorted order (for views that keep their
    // selection across a sort).
    std::vector<std::size_t> sortedPositions(const std::vector<SummaryRow>& rows) const;

private:
    bool m_sorted = false;
    SummaryColumn m_column = SummaryColumn::Path;
    bool m_ascending = true;
};

// --- Export ------------------------------------------------------------------
// A header row and one line per row, fields quoted when they hold a comma,
// a double quote, a carriage return or a line feed (quotes doubled), lines
// ending with "\n". The numeric columns hold the raw numbers (Size in bytes,
// Download time in seconds); a last column "URL" holds the document's URL.
std::string summaryCsv(const std::vector<SummaryRow>& rows);

}  // namespace corvell
