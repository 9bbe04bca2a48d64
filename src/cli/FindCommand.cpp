/*
 * Searches the pages of a site for text, tags or META elements and, for replace, rewrites the
 * matches or shows them as a diff. Arguments pass through the option table into a FindArgs, are
 * checked as a whole, and become a PageFind; only then is the site loaded, so a mistyped option or
 * pattern costs no mapping. The hits of one search feed all three endings: the printed list, the
 * dry run and replaceAll. Results go to standard output and messages to standard error, so the
 * output can be piped. A page that cannot be read does not stop the search but changes the exit
 * status.
 */
#include "cli/FindCommand.h"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "find/FindRequest.h"
#include "find/PageFind.h"
#include "find/SiteFind.h"
#include "find/UnifiedDiff.h"
#include "project/OperationJournal.h"
#include "support/SitePaths.h"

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
    "      counts; only the matched text changes. REPLACEMENT is --with TEXT for\n"
    "      a text query; for a tag query --with ELEMENT [--with-attr A\n"
    "      --with-value V]; for a meta query --with-name N and/or --with-content\n"
    "      C. --dry-run prints a unified diff of what would change and writes\n"
    "      nothing. A project is mapped again after a replace.\n"
    "      All or nothing: every changed page is written beside its original and\n"
    "      made durable before any replaces it; a page the system will not let us\n"
    "      write leaves every page as it was, and each is named with the system's\n"
    "      reason. A replace cut short by a crash is finished or undone by the\n"
    "      next command that opens the project.\n"
    "      Exit status: 0 replaced, 1 nothing found, or partly done (a page could\n"
    "      not be read, or the link map could not be saved), 2 usage or input\n"
    "      error, or nothing done because a page could not be written.\n";

namespace {

struct FindArgs {
    FindRequest request;
    std::string input;
    bool json = false;
    bool dryRun = false;
    // Counts --text, --tag and --meta as they are met, so that "--text a --tag b" reaches 2 and is
    // refused instead of the last one winning.
    int kinds = 0;
    // Tells an empty replacement from a missing one: --with "" is a valid request to delete the
    // matched text, which the empty string alone could not show.
    bool hasWith = false;
};

// Gives the path as seen from folder: with /s, "/s/a/b.htm" becomes "a/b.htm", while "/t/c.htm"
// would need "../t/c.htm" and so keeps its full path. Symbolic links are resolved before the
// comparison, so a page linked in from elsewhere also shows its full path.
std::string relativeName(const std::string& path, const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::path rel = std::filesystem::relative(path, folder, ec);
    if (ec || rel.empty() || rel.native().starts_with("..")) return path;
    return rel.string();
}

// An option of find or replace: its name, whether it takes a value, which
// command has it, and what it sets.
struct Option {
    const char* name;
    bool takesValue;
    enum { Both, FindOnly, ReplaceOnly } command;
    // A plain function pointer, so the lambdas in the table cannot capture anything. The value is
    // empty for an option that takes none.
    void (*set)(FindArgs& out, const std::string& value);
};

// --scope is missing here because it accepts only two words and can fail, and a setter has no way
// to report an error; parseArgs handles it itself. An option given twice overwrites its earlier
// value.
constexpr Option kOptions[] = {
    {"--text", true, Option::Both,
     [](FindArgs& o, const std::string& v) {
         o.request.kind = FindKind::Text;
         ++o.kinds;
         o.request.find.text = v;
     }},
    {"--tag", true, Option::Both,
     [](FindArgs& o, const std::string& v) {
         o.request.kind = FindKind::Tag;
         ++o.kinds;
         o.request.find.element = v;
     }},
    {"--meta", false, Option::Both,
     [](FindArgs& o, const std::string&) {
         o.request.kind = FindKind::Meta;
         ++o.kinds;
     }},
    {"--attr", true, Option::Both, [](FindArgs& o, const std::string& v) { o.request.find.attribute = v; }},
    {"--value", true, Option::Both, [](FindArgs& o, const std::string& v) { o.request.find.value = v; }},
    {"--name", true, Option::Both, [](FindArgs& o, const std::string& v) { o.request.find.metaName = v; }},
    {"--content", true, Option::Both, [](FindArgs& o, const std::string& v) { o.request.find.metaContent = v; }},
    {"--regex", false, Option::Both, [](FindArgs& o, const std::string&) { o.request.options.usePattern = true; }},
    {"--whole-words", false, Option::Both,
     [](FindArgs& o, const std::string&) { o.request.options.wholeWords = true; }},
    {"--match-case", false, Option::Both, [](FindArgs& o, const std::string&) { o.request.options.matchCase = true; }},
    {"--json", false, Option::FindOnly, [](FindArgs& o, const std::string&) { o.json = true; }},
    {"--with", true, Option::ReplaceOnly,
     [](FindArgs& o, const std::string& v) {
         o.hasWith = true;
         // Fills both fields because --with may come before --text or --tag, when the kind of
         // query is not yet known.
         o.request.replace.text = v;
         o.request.replace.element = v;
     }},
    {"--with-attr", true, Option::ReplaceOnly,
     [](FindArgs& o, const std::string& v) { o.request.replace.attribute = v; }},
    {"--with-value", true, Option::ReplaceOnly, [](FindArgs& o, const std::string& v) { o.request.replace.value = v; }},
    {"--with-name", true, Option::ReplaceOnly,
     [](FindArgs& o, const std::string& v) {
         o.hasWith = true;
         o.request.replace.metaName = v;
     }},
    {"--with-content", true, Option::ReplaceOnly,
     [](FindArgs& o, const std::string& v) {
         o.hasWith = true;
         o.request.replace.metaContent = v;
     }},
    {"--dry-run", false, Option::ReplaceOnly, [](FindArgs& o, const std::string&) { o.dryRun = true; }},
};

const Option* optionNamed(std::string_view name, bool replace) {
    for (const Option& o : kOptions) {
        if (name != o.name) continue;
        // An option of the other command counts as unknown: "find --with x" is refused with the
        // same message as a misspelt option.
        if ((o.command == Option::FindOnly && replace) || (o.command == Option::ReplaceOnly && !replace))
            return nullptr;
        return &o;
    }
    return nullptr;
}

// Whether the request the arguments made can run; an error text if not.
std::optional<std::string> checkRequest(bool replace, FindArgs& out) {
    FindRequest& r = out.request;
    // Has to come first: r.kind, which the checks below rely on, means something only when exactly
    // one kind was given.
    if (out.kinds != 1) return "give one of --text, --tag or --meta (try --help)";
    if (r.kind == FindKind::Text && r.find.text.empty()) return "--text needs a text to find";
    if (r.kind == FindKind::Tag) {
        if (r.find.element.empty()) return "--tag needs an element name";
        // The two differ in emptiness only when one was given without the other.
        if (r.find.attribute.empty() != r.find.value.empty()) return "--attr and --value go together for a tag search";
        // Without --with the element keeps its name, so that --with-attr and --with-value can be
        // used alone. This is why a tag query is exempt from the hasWith check below.
        if (replace && r.replace.element.empty()) r.replace.element = r.find.element;
        if (replace && r.replace.attribute.empty() != r.replace.value.empty())
            return "--with-attr and --with-value go together for a tag replace";
    }
    if (r.kind != FindKind::Meta && (!r.find.metaName.empty() || !r.find.metaContent.empty()))
        return "--name and --content belong to --meta";
    if (r.kind != FindKind::Tag && (!r.find.attribute.empty() || !r.find.value.empty()))
        return "--attr and --value belong to --tag";
    if (replace && !out.hasWith && r.kind != FindKind::Tag)
        return "give what replaces the occurrences (--with, --with-name or --with-content)";
    if (out.input.empty()) return "no home page or project given (try --help)";
    return std::nullopt;
}

// Reads the arguments; an error text (without the command's name) when they
// do not make a request.
std::optional<std::string> parseArgs(bool replace, const std::vector<std::string>& args, FindArgs& out) {
    out.request.replaceMode = replace;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--scope") {
            const std::string scope = i + 1 < args.size() ? args[++i] : std::string();
            if (scope == "project") out.request.scope = FindScope::Project;
            else if (scope == "site") out.request.scope = FindScope::Site;
            else return "--scope takes project or site, not '" + scope + "'";
        } else if (const Option* o = optionNamed(a, replace)) {
            if (o->takesValue && i + 1 >= args.size()) return a + " needs a value";
            // The next argument is taken as it stands, even with a leading dash: "--text --json"
            // searches for the text "--json".
            o->set(out, o->takesValue ? args[++i] : std::string());
        } else if (!a.empty() && a[0] == '-') {
            // A home page whose name starts with a dash has to be given with a folder, as
            // "./-page.htm".
            return "unknown option '" + a + "' (try --help)";
        } else if (out.input.empty()) {
            out.input = a;
        } else {
            return std::string("only one home page or project can be searched");
        }
    }
    return checkRequest(replace, out);
}

void printHits(const std::vector<FindHit>& hits, const std::filesystem::path& folder, bool json) {
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const FindHit& h : hits) list.push_back({{"path", relativeName(h.path, folder)}, {"count", h.count}});
        // File names need not be valid UTF-8, and by default dump throws on such bytes; the
        // replace handler puts a substitution character in their place.
        std::printf("%s\n", list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return;
    }
    for (const FindHit& h : hits) std::printf("%s\t%d\n", relativeName(h.path, folder).c_str(), h.count);
}

void reportPages(std::string_view text, const std::vector<std::string>& pages) {
    for (const std::string& p : pages)
        std::fprintf(stderr, "corvell-cli: %s%s\n", std::string(text).c_str(), p.c_str());
}

// Replace All as one transaction, then the map made afresh and saved: 0
// done; 1 partly done (a page could not be read, or the link map could not
// be saved: the next open maps the site again); 2 nothing done (a page could
// not be written; each is named with the system's reason).
ExitCode replaceAll(const PageFind& find, const std::vector<FindHit>& hits, ProjectSession& session,
                    const std::filesystem::path& folder, bool searchFailed) {
    CliProgress progress;
    const ReplaceJournal journal = replaceJournalFor(*session.project());
    const ReplaceResult done = replaceInPages(find, hits, &progress, nullptr, journal);
    progress.end();
    if (const std::string failures = replaceFailureText(done); !failures.empty())
        std::fprintf(stderr, "corvell-cli: %s\n", failures.c_str());
    printHits(done.changed, folder, false);
    std::fprintf(stderr, "corvell-cli: %d occurrences replaced in %zu pages\n", done.occurrences(),
                 done.changed.size());
    if (!done.committed) {
        // An unwritable page or a stopped run is announced as nothing done. Otherwise no page was
        // changed for another reason, and the status depends on whether some page could not be
        // read.
        if (!done.unwritable.empty() || done.stopped) {
            std::fprintf(stderr, "corvell-cli: replace: nothing was done\n");
            return ExitCode::Usage;
        }
        return searchFailed || !done.unreadable.empty() ? ExitCode::Usage : ExitCode::Found;
    }
    // The pages changed under the link map: map the site again. Until it is
    // saved the journal stays, so that a crash or a failed save leaves the
    // next open to map afresh.
    const bool saved = session.remapAndSave();
    operationStep();
    progress.end();
    if (saved && done.journalPending) finishReplace(journal);
    if (!saved)
        std::fprintf(stderr,
                     "corvell-cli: replace: partly done: the pages above were replaced, but the link map could not "
                     "be saved; the next command on the project maps the site again\n");
    // The pages have been changed by now, so trouble gives Found (partly done); Usage would tell
    // the caller that nothing was done.
    const bool partly = !saved || searchFailed || !done.unreadable.empty() || !done.unwritable.empty();
    return partly ? ExitCode::Found : ExitCode::Ok;
}

}  // namespace

ExitCode runFind(bool replace, const std::vector<std::string>& args) {
    const char* name = replace ? "replace" : "find";
    FindArgs parsed;
    if (auto error = parseArgs(replace, args, parsed)) return usageError(std::string(name) + ": " + *error);
    const FindRequest& request = parsed.request;
    const PageFind find(request);
    if (!find.usable()) return usageError(std::string(name) + ": the pattern does not compile: " + find.error());

    const std::string input = absolute(parsed.input);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(input, ec)) return usageError(std::string(name) + ": no such file: " + input);
    // No is the answer to any question that allows it, and Cancel to the others, so a search never
    // agrees to anything on the user's behalf.
    CliPrompt prompt(Answer::No);
    // Prompt and progress are declared before the session because the context holds pointers to
    // them; locals are destroyed in reverse order, so both outlive it.
    CliProgress progress;
    const ProjectContext context = makeContext(&prompt, &progress);
    ProjectSession session(prompt, settingsPath());
    ExitCode failure = ExitCode::Usage;
    CProject* project = loadSiteInput(session, name, input, context, failure);
    if (!project) {
        progress.end();
        return failure;
    }
    // The folder of the file named on the command line, whether project or home page, is the base
    // of the printed paths.
    const std::filesystem::path folder = std::filesystem::path(input).parent_path();
    const FindResult found = searchPages(find, findCandidates(*project, request.scope), &progress);
    progress.end();
    reportPages(find_text::kCannotOpen, found.unreadable);
    for (const std::string& p : found.notText)
        std::fprintf(stderr, "corvell-cli: skipped %s: %s\n", p.c_str(), std::string(kNotTextReason).c_str());
    // Kept until the end instead of returning at once: hits in the readable pages are still
    // printed or replaced. It turns the status of a find into Usage, and that of a committed
    // replace into Found.
    bool inputError = !found.unreadable.empty();

    if (found.hits.empty()) {
        std::fprintf(stderr, "corvell-cli: %s\n%s\n", std::string(find_text::kNothingFound).c_str(),
                     request.labelledFindDisplay().c_str());
        // With an unread page "nothing found" is not certain, so the status is that of an error.
        return inputError ? ExitCode::Usage : ExitCode::Found;
    }
    if (!replace) {
        printHits(found.hits, folder, parsed.json);
        return inputError ? ExitCode::Usage : ExitCode::Ok;
    }
    if (parsed.dryRun) {
        int pages = 0;
        int occurrences = 0;
        bool refused = false;
        for (const FindHit& h : found.hits) {
            std::string before;
            std::string after;
            int count = 0;
            std::string refusal;
            // A false return means the page could not be read; a true one with a refusal means it
            // was read but cannot be replaced in. Both go on to the next page so that each problem
            // page is named.
            if (!replacedBytes(find, h.path, before, after, count, &refusal)) {
                reportPages(find_text::kCannotRead, {h.path});
                inputError = true;
                continue;
            }
            if (!refusal.empty()) {
                // The real replace would change nothing at all.
                std::fprintf(stderr, "corvell-cli: cannot replace in %s: %s\n", h.path.c_str(), refusal.c_str());
                refused = true;
                continue;
            }
            // A page whose replacement equals what was found, as with --text a --with a, yields no
            // diff and is left out of both totals.
            if (count == 0 || before == after) continue;
            ++pages;
            occurrences += count;
            const std::string rel = relativeName(h.path, folder);
            std::fputs(unifiedDiff(before, after, "a/" + rel, "b/" + rel).c_str(), stdout);
        }
        // Diffs of other pages may already be printed, but one refusal decides the status, because
        // the real replace is all or nothing.
        if (refused) {
            std::fprintf(stderr, "corvell-cli: replace: nothing would be done\n");
            return ExitCode::Usage;
        }
        std::fprintf(stderr, "corvell-cli: %d occurrences in %d pages would be replaced\n", occurrences, pages);
        return inputError ? ExitCode::Usage : ExitCode::Ok;
    }

    return replaceAll(find, found.hits, session, folder, inputError);
}

}  // namespace corvell::cli
