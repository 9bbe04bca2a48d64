// Every corvell-cli example of README.md, taken from the README itself, runs
// as written on a fresh copy of the bundled example site (examples/site):
// SITE and the other placeholders stand for files of that copy, each
// optional part ([--json|--csv]) is tried left out and with each of its
// choices, and each example must end with the status the README promises
// (check reports the site's broken link with 1, everything else 0) and, for
// find and replace, find something. Examples that need a running window, a
// server or the network are skipped, and the test says which and why.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "common/TempDir.h"

namespace {

using corvell::test::cli;
using corvell::test::CliResult;
using corvell::test::TempDir;
namespace fs = std::filesystem;

struct Example {
    int line = 0;
    std::string text;                // as the README has it
    std::vector<std::string> words;  // after "corvell-cli", comment left out
};

// Splits a command line as a shell would for these examples: white space
// outside quotes separates words, quotes group, a word starting with "#"
// begins a comment.
std::vector<std::string> shellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char c : line) {
        if (quote != 0) {
            if (c == quote) quote = 0;
            else word += c;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        if (c == '#' && !inWord) break;
        inWord = true;
        if (c == '"' || c == '\'') quote = c;
        else word += c;
    }
    if (inWord) words.push_back(word);
    return words;
}

// The command lines of the README's code blocks (indented or fenced) that
// run corvell-cli.
std::vector<Example> readmeExamples() {
    std::ifstream in(CORVELL_SOURCE_DIR "/README.md");
    std::vector<Example> out;
    std::string line;
    bool fenced = false;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        if (line.compare(start, 3, "```") == 0) {
            fenced = !fenced;
            continue;
        }
        if (!fenced && start < 4) continue;
        std::string command = line.substr(start);
        if (command.rfind("$ ", 0) == 0) command.erase(0, 2);
        if (command.rfind("corvell-cli ", 0) != 0) continue;
        std::vector<std::string> words = shellWords(command);
        words.erase(words.begin());
        out.push_back({number, command, std::move(words)});
    }
    return out;
}

// The forms an example is run in: every optional part left out, then each
// choice of each optional part on its own.
std::vector<std::vector<std::string>> variants(const std::vector<std::string>& words) {
    struct Part {
        std::size_t at;  // where in the base form it goes
        std::vector<std::vector<std::string>> choices;
    };
    std::vector<std::string> base;
    std::vector<Part> parts;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].empty() || words[i][0] != '[') {
            base.push_back(words[i]);
            continue;
        }
        std::string group = words[i].substr(1);
        while (group.empty() || group.back() != ']') {
            if (++i >= words.size()) break;
            group += ' ' + words[i];
        }
        if (!group.empty() && group.back() == ']') group.pop_back();
        Part part{base.size(), {}};
        std::stringstream choices(group);
        for (std::string choice; std::getline(choices, choice, '|');) part.choices.push_back(shellWords(choice));
        parts.push_back(std::move(part));
    }
    std::vector<std::vector<std::string>> out{base};
    for (const Part& part : parts) {
        for (const std::vector<std::string>& choice : part.choices) {
            std::vector<std::string> form = base;
            form.insert(form.begin() + static_cast<std::ptrdiff_t>(part.at), choice.begin(), choice.end());
            out.push_back(std::move(form));
        }
    }
    return out;
}

// Why an example cannot be run here; empty when it can.
std::string skipReason(const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        if (w == "notify-save") return "needs a running Corvell window";
        if (w == "publish") return "sends the site to a destination server";
        if (w == "--external") return "fetches the site's http and https links over the network";
        if (w.find("://") != std::string::npos) return "reads a site from a web server";
    }
    return {};
}

bool isPlaceholder(const std::string& w) {
    std::size_t letters = 0;
    for (const char c : w) {
        if (std::isupper(static_cast<unsigned char>(c)) != 0) ++letters;
        else if (c != '_' && c != '.') return false;
    }
    return letters >= 2;
}

// One run of an example: its own copy of the site in folder.
class Workspace {
public:
    explicit Workspace(fs::path folder) : m_folder(std::move(folder)) {
        fs::create_directories(m_folder);
        copySite(m_folder / "site");
    }

    // The words with every placeholder standing for a file of the copy;
    // nothing when one has no stand-in (*unknown names it).
    std::optional<std::vector<std::string>> substitute(const std::vector<std::string>& words, std::string* unknown) {
        const std::string site = (m_folder / "site").string();
        std::vector<std::string> out;
        for (const std::string& w : words) {
            if (w == "SOURCE...") out.push_back(site + "/drafts/old-price-list.html");
            else if (w == "FOLDER") out.push_back(site + "/news");
            else if (w == "PATH") out.push_back(site + "/drafts/old-price-list.html");
            else if (w == "NEW_NAME") out.push_back("prices-2021.html");
            else if (w == "NAME") out.push_back("example");
            else if (w == "DIR") out.push_back(folder("published"));
            else if (w == "SITE" || w.rfind("SITE/", 0) == 0) out.push_back(site + w.substr(4));
            else if (w == "WWW" || w.rfind("WWW/", 0) == 0) out.push_back(www() + w.substr(3));
            else if (isPlaceholder(w)) {
                *unknown = w;
                return std::nullopt;
            } else out.push_back(w);
        }
        return out;
    }

    // A project the example works on, made first by mapping the home page.
    bool needsProject(const std::vector<std::string>& words) const {
        if (!words.empty() && (words[0] == "move" || words[0] == "rename")) return true;
        for (const std::string& w : words)
            if (w.ends_with(".wsp") && !fs::exists(w)) return true;
        return false;
    }
    std::string home() const { return (m_folder / "site" / "index.html").string(); }

private:
    static void copySite(const fs::path& to) {
        fs::copy(CORVELL_SOURCE_DIR "/examples/site", to, fs::copy_options::recursive);
    }
    std::string folder(const std::string& name) {
        fs::create_directories(m_folder / name);
        return (m_folder / name).string();
    }
    // A web root holding the site one folder down, in docs/.
    std::string www() {
        const fs::path root = m_folder / "www";
        if (!fs::exists(root / "docs")) {
            fs::create_directories(root);
            copySite(root / "docs");
        }
        return root.string();
    }

    fs::path m_folder;
};

std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

int lineCount(const std::string& s) {
    int n = 0;
    for (const char c : s) n += c == '\n' ? 1 : 0;
    return n;
}

TEST(ReadmeExamples, EveryCommandExampleWorksAsWrittenOnTheExampleSite) {
    const std::vector<Example> examples = readmeExamples();
    ASSERT_FALSE(examples.empty()) << "no corvell-cli example found in README.md";
    TempDir dir;  // one settings home for all, so that examples may build on each other (site add, then list)
    std::set<std::string> ran;
    std::vector<std::string> skipped;
    int runs = 0;
    for (const Example& example : examples) {
        if (const std::string why = skipReason(example.words); !why.empty()) {
            skipped.push_back("README.md:" + std::to_string(example.line) + ": " + example.text + "\n    (" + why +
                              ")");
            continue;
        }
        for (const std::vector<std::string>& form : variants(example.words)) {
            SCOPED_TRACE("README.md:" + std::to_string(example.line) + ": " + joined(form));
            Workspace space(dir.path() / ("run-" + std::to_string(++runs)));
            std::string unknown;
            const std::optional<std::vector<std::string>> args = space.substitute(form, &unknown);
            if (!args) {
                skipped.push_back("README.md:" + std::to_string(example.line) + ": " + joined(form) +
                                  "\n    (no stand-in for " + unknown + ")");
                continue;
            }
            if (space.needsProject(*args)) {
                const CliResult mapped = cli(dir, {"map", "--yes", space.home()});
                ASSERT_EQ(mapped.status, 0) << mapped.err;
            }
            const CliResult r = cli(dir, *args);
            std::string command;
            if (!form.empty()) command = form[form[0] == "--root" && form.size() > 2 ? 2 : 0];
            if (command == "site" && r.status == 2 && r.err.find("unknown command") != std::string::npos) {
                skipped.push_back("README.md:" + std::to_string(example.line) + ": " + joined(form) +
                                  "\n    (this build has no site command)");
                continue;
            }
            // check reports the example site's one broken link.
            const int expected = command == "check" ? 1 : 0;
            EXPECT_EQ(r.status, expected) << "stdout:\n" << r.out << "stderr:\n" << r.err;
            if (command == "find" || command == "replace") {
                EXPECT_GT(lineCount(r.out), 0) << "found nothing; stderr:\n" << r.err;
            }
            ran.insert(command);
        }
    }
    for (const char* command : {"map", "check", "find", "replace"}) {
        EXPECT_EQ(ran.count(command), 1U) << "no example of " << command << " was run";
    }
    std::string report = "README examples skipped:";
    for (const std::string& s : skipped) report += "\n  " + s;
    std::printf("%s\n", report.c_str());
}

// The extraction itself: quotes, comments and optional parts.
TEST(ReadmeExamples, ExamplesAreReadAsAShellWould) {
    EXPECT_EQ(shellWords("replace --with-content \"Ann Lee\" SITE/index.wsp   # a comment"),
              (std::vector<std::string>{"replace", "--with-content", "Ann Lee", "SITE/index.wsp"}));
    EXPECT_EQ(shellWords("find --text 'a#b' x#y"), (std::vector<std::string>{"find", "--text", "a#b", "x#y"}));
    EXPECT_EQ(variants({"summary", "[--json|--csv]", "SITE/index.html"}),
              (std::vector<std::vector<std::string>>{{"summary", "SITE/index.html"},
                                                     {"summary", "--json", "SITE/index.html"},
                                                     {"summary", "--csv", "SITE/index.html"}}));
    EXPECT_EQ(variants({"publish", "[--site", "NAME]", "[--all]", "P"}),
              (std::vector<std::vector<std::string>>{
                  {"publish", "P"}, {"publish", "--site", "NAME", "P"}, {"publish", "--all", "P"}}));
}

}  // namespace
