// Hundreds of mutations of a valid project file and link map (bytes
// flipped, cut, lines dropped, doubled, swapped or replaced), each opened
// as Open Project opens it: none may crash, and none may open as a project
// without its home page, which front ends would report as a clean, empty
// site.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "project/CProject.h"
#include "project/ProjectCommands.h"
#include "project/ScriptedPrompt.h"

namespace corvell {
namespace {

using test::ScriptedPrompt;
using test::TempDir;
namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

// One mutation of text, chosen by the generator.
std::string mutated(const std::string& text, std::mt19937& random) {
    std::string out = text;
    std::vector<std::string> lines = linesOf(text);
    const auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    switch (random() % 8) {
        case 0:  // flip bits of a few bytes
            for (int i = 0; i < 3 && !out.empty(); ++i) out[pick(out.size())] ^= static_cast<char>(1 << (random() % 8));
            return out;
        case 1:  // cut short
            return out.substr(0, pick(out.size()));
        case 2:  // a range of bytes taken out
            if (!out.empty()) {
                const std::size_t at = pick(out.size());
                out.erase(at, 1 + pick(64));
            }
            return out;
        case 3:  // a line dropped
            if (!lines.empty()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(pick(lines.size())));
            return joined(lines);
        case 4:  // a line doubled
            if (!lines.empty()) {
                const std::size_t at = pick(lines.size());
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at]);
            }
            return joined(lines);
        case 5:  // two lines swapped
            if (lines.size() > 1) std::swap(lines[pick(lines.size())], lines[pick(lines.size())]);
            return joined(lines);
        case 6:  // a line replaced by bytes of any kind
            if (!lines.empty()) {
                std::string junk;
                for (std::size_t i = 0, n = 1 + pick(40); i < n; ++i) junk += static_cast<char>(random() % 256);
                lines[pick(lines.size())] = junk + "\n";
            }
            return joined(lines);
        default:  // every line ending taken out, or made CRLF
            if (random() % 2) {
                std::erase(out, '\n');
            } else {
                std::string crlf;
                for (char c : out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                out = crlf;
            }
            return out;
    }
}

TEST(ProjectFileMutations, NoMutationOpensAsAProjectWithoutItsHomePage) {
    TempDir dir;
    dir.write("site/index.html", "<a href=\"a.htm\">a</a> <a href=\"sub/b.htm\">b</a> <a href=\"gone.htm\">x</a>\n");
    dir.write("site/a.htm", "<a href=\"index.html\">home</a>\n");
    dir.write("site/sub/b.htm", "<a href=\"../a.htm\">a</a> <img src=\"pic.png\">\n");
    const std::string home = dir.str() + "/site/index.html";
    const std::string wsp = dir.str() + "/site/index.wsp", wsm = dir.str() + "/site/index.wsm";
    {
        ScriptedPrompt prompt;
        ProjectContext context;
        context.prompt = &prompt;
        CProject project(context);
        ASSERT_TRUE(project.createFromFile(home));
    }
    const std::string projectText = test::readFile(wsp), mapText = test::readFile(wsm);

    std::mt19937 random(20261213);
    int opened = 0, refused = 0;
    for (int round = 0; round < 400; ++round) {
        const bool mutateMap = round % 2 == 1;
        const std::string text = mutated(mutateMap ? mapText : projectText, random);
        SCOPED_TRACE("round " + std::to_string(round) + (mutateMap ? ", link map" : ", project file"));
        dir.write("site/index.wsp", mutateMap ? projectText : text);
        dir.write("site/index.wsm", mutateMap ? text : mapText);

        ScriptedPrompt prompt;
        ProjectContext context;
        context.prompt = &prompt;
        std::unique_ptr<CProject> project;
        if (!openProjectInCore(wsp, project, context) || !project) {
            ++refused;
            continue;
        }
        ++opened;
        const WebDocumentPtr document = project->scanner().findDocument(URL(project->homePage()));
        EXPECT_TRUE(document && document->isPresent())
            << "opened without its home page " << project->homePage() << ":\n"
            << text;
        project->clear();  // never saved: the next round starts from the files again
    }
    // Both kinds happen: mutations that keep the project readable, and ones
    // that do not.
    EXPECT_GT(opened, 20);
    EXPECT_GT(refused, 20);
}

}  // namespace
}  // namespace corvell
