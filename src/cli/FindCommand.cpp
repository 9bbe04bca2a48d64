#include "cli/FindCommand.h"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "find/FindRequest.h"
#include "find/PageFind.h"
#include "find/SiteFind.h"
#include "find/UnifiedDiff.h"

namespace corvell::cli {

const char* const kFindUsage =
    "  find [--json] QUERY [--regex] [--whole-words] [--match-case]\n"
    "       [--scope project|site] HOME_PAGE|PROJECT.wsp\n"
    "      Searches the project's pages (--scope site: only those reached from\n"
    "      the home page) and prints each page holding the query with its count\n"
    "      of occurrences (\"PATH<TAB>COUNT\", paths relative to the project's\n"
    "      folder; --json: [{\"path\", \"count\"}]). QUERY is one of\n"
    "        --text TEXT                          text of the pages (not markup)\n"
    "        --tag ELEMENT [--attr A --value V]   elements, or their attributes\n"
    "        --meta [--name N] [--content C]      META elements\n"
    "      --regex reads the query strings as regular expressions.\n"
    "      Exit status: 0 found, 1 nothing found, 2 usage or input error.\n"
    "  replace QUERY REPLACEMENT [--dry-run] [options of find] HOME_PAGE|PROJECT.wsp\n"
    "      Replaces every occurrence and prints the pages changed with their\n"
    "      counts; each page is written whole or not at all, and only the\n"
    "      matched text changes. REPLACEMENT is --with TEXT for a text query;\n"
    "      for a tag query --with ELEMENT [--with-attr A --with-value V]; for a\n"
    "      meta query --with-name N and/or --with-content C. --dry-run prints a\n"
    "      unified diff of what would change and writes nothing. A project is\n"
    "      mapped again after a replace.\n"
    "      Exit status: 0 replaced, 1 nothing found, 2 usage or input error (a\n"
    "      page that could not be read or written is one; it is named).\n";

namespace {

struct FindArgs {
    FindRequest request;
    std::string input;
    bool json = false;
    bool dryRun = false;
    int kinds = 0;
    bool hasWith = false;
};

std::string relativeName(const std::string& path, const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::path rel = std::filesystem::relative(path, folder, ec);
    if (ec || rel.empty() || rel.native().starts_with("..")) return path;
    return rel.string();
}

// Reads the arguments; an error text when they do not make a request.
std::optional<std::string> parseArgs(const char* name, bool replace, const std::vector<std::string>& args,
                                     FindArgs& out) {
    FindRequest& r = out.request;
    r.replaceMode = replace;
    const std::string cmd = name;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&](std::string& into) -> bool {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        bool ok = true;
        if (a == "--text") {
            r.kind = FindKind::Text;
            ++out.kinds;
            ok = value(r.find.text);
        } else if (a == "--tag") {
            r.kind = FindKind::Tag;
            ++out.kinds;
            ok = value(r.find.element);
        } else if (a == "--meta") {
            r.kind = FindKind::Meta;
            ++out.kinds;
        } else if (a == "--attr") {
            ok = value(r.find.attribute);
        } else if (a == "--value") {
            ok = value(r.find.value);
        } else if (a == "--name") {
            ok = value(r.find.metaName);
        } else if (a == "--content") {
            ok = value(r.find.metaContent);
        } else if (replace && a == "--with") {
            out.hasWith = true;
            std::string w;
            ok = value(w);
            r.replace.text = w;
            r.replace.element = w;
        } else if (replace && a == "--with-attr") {
            ok = value(r.replace.attribute);
        } else if (replace && a == "--with-value") {
            ok = value(r.replace.value);
        } else if (replace && a == "--with-name") {
            out.hasWith = true;
            ok = value(r.replace.metaName);
        } else if (replace && a == "--with-content") {
            out.hasWith = true;
            ok = value(r.replace.metaContent);
        } else if (replace && a == "--dry-run") {
            out.dryRun = true;
        } else if (a == "--regex") {
            r.options.usePattern = true;
        } else if (a == "--whole-words") {
            r.options.wholeWords = true;
        } else if (a == "--match-case") {
            r.options.matchCase = true;
        } else if (!replace && a == "--json") {
            out.json = true;
        } else if (a == "--scope") {
            std::string scope;
            ok = value(scope);
            if (ok && scope == "project") r.scope = FindScope::Project;
            else if (ok && scope == "site") r.scope = FindScope::Site;
            else if (ok) return cmd + ": --scope takes project or site, not '" + scope + "'";
        } else if (!a.empty() && a[0] == '-') {
            return cmd + ": unknown option '" + a + "' (try --help)";
        } else if (out.input.empty()) {
            out.input = a;
        } else {
            return cmd + ": only one home page or project can be searched";
        }
        if (!ok) return cmd + ": " + a + " needs a value";
    }
    if (out.kinds != 1) return cmd + ": give one of --text, --tag or --meta (try --help)";
    if (r.kind == FindKind::Text && r.find.text.empty()) return cmd + ": --text needs a text to find";
    if (r.kind == FindKind::Tag) {
        if (r.find.element.empty()) return cmd + ": --tag needs an element name";
        if (r.find.attribute.empty() != r.find.value.empty())
            return cmd + ": --attr and --value go together for a tag search";
        if (replace && r.replace.element.empty()) r.replace.element = r.find.element;
        if (replace && r.replace.attribute.empty() != r.replace.value.empty())
            return cmd + ": --with-attr and --with-value go together for a tag replace";
    }
    if (r.kind != FindKind::Meta && (!r.find.metaName.empty() || !r.find.metaContent.empty()))
        return cmd + ": --name and --content belong to --meta";
    if (r.kind != FindKind::Tag && (!r.find.attribute.empty() || !r.find.value.empty()))
        return cmd + ": --attr and --value belong to --tag";
    if (replace && !out.hasWith && r.kind != FindKind::Tag)
        return cmd + ": give what replaces the occurrences (--with, --with-name or --with-content)";
    if (out.input.empty()) return cmd + ": no home page or project given (try --help)";
    return std::nullopt;
}

void printHits(const std::vector<FindHit>& hits, const std::filesystem::path& folder, bool json) {
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const FindHit& h : hits) list.push_back({{"path", relativeName(h.path, folder)}, {"count", h.count}});
        std::printf("%s\n", list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return;
    }
    for (const FindHit& h : hits) std::printf("%s\t%d\n", relativeName(h.path, folder).c_str(), h.count);
}

void reportPages(std::string_view text, const std::vector<std::string>& pages) {
    for (const std::string& p : pages)
        std::fprintf(stderr, "corvell-cli: %s%s\n", std::string(text).c_str(), p.c_str());
}

}  // namespace

ExitCode runFind(bool replace, const std::vector<std::string>& args) {
    const char* name = replace ? "replace" : "find";
    FindArgs parsed;
    if (auto error = parseArgs(name, replace, args, parsed)) return usageError(*error);
    const FindRequest& request = parsed.request;
    const PageFind find(request);
    if (!find.usable()) return usageError(std::string(name) + ": the pattern does not compile: " + find.error());

    const std::string input = absolute(parsed.input);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(input, ec)) return usageError(std::string(name) + ": no such file: " + input);
    CliPrompt prompt(Answer::No);
    CliProgress progress;
    const ProjectContext context = makeContext(&prompt, &progress);
    ExitCode failure = ExitCode::Usage;
    std::unique_ptr<CProject> project = loadSiteInput(name, input, context, failure);
    if (!project) {
        progress.end();
        return failure;
    }
    const std::filesystem::path folder = std::filesystem::path(input).parent_path();
    const FindResult found = searchPages(find, findCandidates(*project, request.scope), &progress);
    progress.end();
    reportPages(find_text::kCannotOpen, found.unreadable);
    bool inputError = !found.unreadable.empty();

    if (found.hits.empty()) {
        std::fprintf(stderr, "corvell-cli: %s\n%s\n", std::string(find_text::kNothingFound).c_str(),
                     request.labelledFindDisplay().c_str());
        project->clear();
        return inputError ? ExitCode::Usage : ExitCode::Found;
    }
    if (!replace) {
        printHits(found.hits, folder, parsed.json);
        project->clear();
        return inputError ? ExitCode::Usage : ExitCode::Ok;
    }
    if (parsed.dryRun) {
        int pages = 0;
        int occurrences = 0;
        for (const FindHit& h : found.hits) {
            std::string before;
            std::string after;
            int count = 0;
            if (!replacedBytes(find, h.path, before, after, count)) {
                reportPages(find_text::kCannotRead, {h.path});
                inputError = true;
                continue;
            }
            if (count == 0 || before == after) continue;
            ++pages;
            occurrences += count;
            const std::string rel = relativeName(h.path, folder);
            std::fputs(unifiedDiff(before, after, "a/" + rel, "b/" + rel).c_str(), stdout);
        }
        std::fprintf(stderr, "corvell-cli: %d occurrences in %d pages would be replaced\n", occurrences, pages);
        project->clear();
        return inputError ? ExitCode::Usage : ExitCode::Ok;
    }

    const ReplaceResult done = replaceInPages(find, found.hits, &progress);
    progress.end();
    reportPages(find_text::kCannotRead, done.unreadable);
    reportPages(find_text::kCannotWrite, done.unwritable);
    inputError = inputError || !done.unreadable.empty() || !done.unwritable.empty();
    printHits(done.changed, folder, false);
    std::fprintf(stderr, "corvell-cli: %d occurrences replaced in %zu pages\n", done.occurrences(),
                 done.changed.size());
    if (!done.changed.empty() && !project->projectFilePath().empty()) {
        // The pages changed under the link map: map the site again.
        if (!project->fullRemap() || !project->save()) inputError = true;
        progress.end();
    }
    project->clear();
    if (inputError) return ExitCode::Usage;
    return done.changed.empty() ? ExitCode::Found : ExitCode::Ok;
}

}  // namespace corvell::cli
