/*
 * Loads one project and writes its summary rows to standard output as a table, JSON or CSV.
 * runSummary settles the arguments before it loads anything, computes the rows once and hands them
 * to a single printer. The table is built from display texts, JSON from the raw row fields, and
 * the CSV text comes ready made from summaryCsv. When loading fails, no printer runs and the
 * loader's exit code is returned.
 */
#include "cli/SummaryCommand.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "project/ProjectSummary.h"

namespace corvell::cli {

const char* const kSummaryUsage =
    "  summary [--json|--csv] HOME_PAGE|PROJECT.wsp\n"
    "      Lists every local document of the project with its size, links\n"
    "      from it, links to it, images and download time (at 3072 bytes per\n"
    "      second, images and background included), in the link map's order,\n"
    "      as a table of the shown values (\"2KB\", \"1,024\", \"3s\"). --json prints\n"
    "      [{\"path\", \"title\", \"type\", \"size\", \"links_from\", \"links_to\",\n"
    "      \"images\", \"download_time\", \"url\"}] with the raw numbers (size in\n"
    "      bytes, time in seconds); --csv the same as CSV with a header row.\n"
    "      Exit status: 0 rows printed, 2 usage or input error.\n";

namespace {

enum class Format { Table, Json, Csv };

// Characters, not bytes, of a UTF-8 text, for the table's widths.
std::size_t displayWidth(std::string_view text) {
    // UTF-8 continuation bytes have the top bits 10, so masking with 0xC0 gives 0x80 and they are
    // not counted: "é" is 0xC3 0xA9, two bytes but width 1.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Works in two passes, because a column's width is known only once every cell has its text. The
// header is stored as the first line, so its titles widen the columns too.
void printTable(const std::vector<SummaryRow>& rows) {
    std::vector<std::vector<std::string>> cells;
    cells.reserve(rows.size() + 1);
    auto& header = cells.emplace_back();
    for (int c = 0; c < kSummaryColumnCount; ++c)
        header.emplace_back(summaryColumnHeader(static_cast<SummaryColumn>(c)));
    for (const SummaryRow& row : rows) {
        auto& line = cells.emplace_back();
        for (int c = 0; c < kSummaryColumnCount; ++c)
            line.push_back(summaryCellText(row, static_cast<SummaryColumn>(c)));
    }
    std::vector<std::size_t> widths(kSummaryColumnCount, 0);
    for (const auto& line : cells)
        for (int c = 0; c < kSummaryColumnCount; ++c) widths[c] = std::max(widths[c], displayWidth(line[c]));
    std::string out;
    for (const auto& line : cells) {
        for (int c = 0; c < kSummaryColumnCount; ++c) {
            // The width is the maximum over these same cells, so this unsigned subtraction cannot
            // wrap below zero.
            const std::string pad(widths[c] - displayWidth(line[c]), ' ');
            const bool last = c + 1 == kSummaryColumnCount;
            if (c > 0) out += "  ";
            // Numbers are padded on the left so their digits line up, texts on the right. A text
            // in the last column gets no padding, which keeps trailing spaces out of the output.
            if (isNumericSummaryColumn(static_cast<SummaryColumn>(c))) out += pad + line[c];
            else out += last ? line[c] : line[c] + pad;
        }
        out += '\n';
        std::fputs(out.c_str(), stdout);
        out.clear();
    }
}

void printJson(const std::vector<SummaryRow>& rows) {
    // The ordered variant prints the keys in the order they are set below; the plain json type
    // would sort them by name.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SummaryRow& row : rows) {
        nlohmann::ordered_json item;
        item["path"] = row.path;
        item["title"] = row.title;
        item["type"] = row.type;
        item["size"] = row.size;
        item["links_from"] = row.linksFrom;
        item["links_to"] = row.linksTo;
        item["images"] = row.images;
        item["download_time"] = row.downloadTime;
        item["url"] = row.url;
        list.push_back(std::move(item));
    }
    // File names and titles may hold bytes that are not UTF-8. The replace handler writes a
    // substitute character for them, where the default handler would throw.
    std::printf("%s\n", list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace

ExitCode runSummary(const std::vector<std::string>& args) {
    Format format = Format::Table;
    // Counts the options rather than the distinct formats, so "--json --json" is refused as well.
    int formats = 0;
    std::string input;
    for (const std::string& a : args) {
        if (a == "--json" || a == "--csv") {
            format = a == "--json" ? Format::Json : Format::Csv;
            ++formats;
        } else if (!a.empty() && a[0] == '-') return usageError("summary: unknown option '" + a + "' (try --help)");
        else if (input.empty()) input = a;
        else return usageError("summary: only one home page or project can be summarized");
    }
    if (formats > 1) return usageError("summary: give one of --json and --csv");
    if (input.empty()) return usageError("summary: no home page or project given (try --help)");
    input = absolute(input);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(input, ec)) return usageError("summary: no such file: " + input);

    CliPrompt prompt(Answer::No);
    CliProgress progress;
    const ProjectContext context = makeContext(&prompt, &progress);
    ProjectSession session(prompt, settingsPath());
    // Holds a value from the start, so the early return below has an exit code even before the
    // loader sets a more exact one.
    ExitCode failure = ExitCode::Usage;
    CProject* project = loadSiteInput(session, "summary", input, context, failure);
    progress.end();
    if (!project) return failure;

    const SummaryResult result = computeProjectSummary(*project);
    switch (format) {
        case Format::Table: printTable(result.rows); break;
        case Format::Json: printJson(result.rows); break;
        case Format::Csv: std::fputs(summaryCsv(result.rows).c_str(), stdout); break;
    }
    // A summary only reads: the session drops the project without saving.
    return ExitCode::Ok;
}

}  // namespace corvell::cli
