/*
 * Checks the wording and the link counts of the question asked before a move or a rename repairs
 * links. A small site is written to a temporary folder and loaded into a project from its
 * index.html. The detail texts are first requested directly from moveRepairDetails and
 * renameRepairDetails, then read back from the full questions that FileOperations puts to a
 * recording prompt. The counts cover only links from pages that stay behind, so the links written
 * in the fixture and the expected numbers have to change together.
 */
#include "project/RepairQuestion.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/TempDir.h"
#include "project/CProject.h"
#include "project/FileOperations.h"
#include "project/ProjectTestUtil.h"

namespace corvell {
namespace {

// index links to about.html twice and to the two pictures; a.html and
// b.html link to about.html, a.html also to img/one.png; about.html links
// to img/two.png. So about.html has 4 links in 3 pages, the folder img 3 in
// 3 pages (about.html's link counts: it stays behind).
struct SmallSite {
    SmallSite() {
        // Of the two pictures only img/one.png is linked from here; img/two.png is reached through
        // about.html. The link with #team still counts as a link to about.html, which gives this
        // page two of the four.
        dir.write("index.html",
                  test::page({"about.html", "about.html#team", "a.html", "b.html", "img/one.png", "docs/x.html"}));
        dir.write("a.html", test::page({"about.html", "img/one.png"}));
        dir.write("b.html", test::page({"about.html"}));
        dir.write("about.html", test::page({"img/two.png"}));
        dir.write("img/one.png", "png");
        dir.write("img/two.png", "png");
        dir.write("docs/x.html", test::page({}));
        // No page links here, which gives the case with nothing to repair.
        dir.write("lonely.html", test::page({}));
        EXPECT_TRUE(project.createFromFile(dir.str() + "/index.html"));
    }
    std::string at(const char* name) const { return dir.str() + "/" + name; }
    // Declared before the project so that it is destroyed after it: the folder object outlives the
    // project that was loaded from it.
    test::TempDir dir;
    CProject project;
};

TEST(RepairQuestion, NamesWhatMovesAndCountsTheLinksAndPages) {
    SmallSite site;
    struct Case {
        std::vector<const char*> items;
        const char* target;
        const char* want;
    };
    // Links are added up over all moved items, but a page counts once. For img with b.html, the
    // folder gets three links (index.html, a.html, about.html) and b.html one more from
    // index.html: 4 links, still 3 pages.
    const Case cases[] = {
        {{"about.html"},
         "docs",
         "Repair the 4 links to about.html in 3 pages?\nMoving about.html into the folder docs."},
        {{"img/one.png"},
         "",
         "Repair the 2 links to img/one.png in 2 pages?\nMoving img/one.png into the site's top folder."},
        {{"a.html", "b.html", "about.html"},
         "docs",
         // a.html's link to about.html moves along with it.
         "Repair the 4 links to the 3 moved files in 1 page?\nMoving a.html, b.html and about.html into the folder "
         "docs."},
        {{"img"},
         "docs",
         "Repair the 3 links to the files in the folder img in 3 pages?\nMoving the folder img into the folder docs."},
        {{"img", "b.html"},
         "docs",
         "Repair the 4 links to the 2 moved files and folders in 3 pages?\nMoving the folder img and b.html into the "
         "folder docs."},
        {{"lonely.html"}, "docs", "No page links to lonely.html.\nMoving lonely.html into the folder docs."},
        {{"docs/x.html"}, "img", "Repair the link to docs/x.html in 1 page?\nMoving docs/x.html into the folder img."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> items;
        for (const char* item : c.items) items.push_back(site.at(item));
        SCOPED_TRACE(c.want);
        // An empty target stands for the site's top folder, passed without the trailing slash that
        // at("") would leave.
        const std::string target = *c.target ? site.at(c.target) : site.dir.str();
        EXPECT_EQ(moveRepairDetails(site.project, items, target), c.want);
    }
}

TEST(RepairQuestion, RenameNamesOldAndNewName) {
    SmallSite site;
    EXPECT_EQ(renameRepairDetails(site.project, site.at("about.html"), "team.html"),
              "Repair the 4 links to about.html in 3 pages?\nRenaming about.html to team.html.");
    // The link from about.html to img/two.png is counted here as it is for a move, because
    // about.html lies outside the renamed folder.
    EXPECT_EQ(renameRepairDetails(site.project, site.at("img"), "pictures"),
              "Repair the 3 links to the files in the folder img in 3 pages?\nRenaming the folder img to pictures.");
}

// The question the move asks keeps its fixed sentences first, and its id,
// so that a reader who knows them, and a front end that answers by id, still
// find them.
TEST(RepairQuestion, TheMoveAndRenameQuestionsCarryTheDetails) {
    SmallSite site;
    test::RecordingPrompt prompt;
    // One Cancel for each of the three operations. Each must then return false and leave the site
    // as it was, or the later questions would show other counts.
    prompt.answers = {Answer::Cancel, Answer::Cancel, Answer::Cancel};
    FileOperations ops(site.project, prompt);
    EXPECT_FALSE(ops.move({site.at("about.html")}, site.at("docs")));
    // Only the two links from index.html count; the links that a.html and b.html themselves hold
    // to about.html do not lead to a moved file.
    EXPECT_FALSE(ops.move({site.at("a.html"), site.at("b.html")}, site.at("docs")));
    EXPECT_FALSE(ops.rename(site.at("about.html"), "team.html"));
    ASSERT_EQ(prompt.questions.size(), 3u);
    EXPECT_EQ(prompt.questions[0],
              "Do you want the Zevo Vezaru to repair all links?\nThe links which refer to the moved file will be "
              "updated.\n\nRepair the 4 links to about.html in 3 pages?\nMoving about.html into the folder docs.");
    EXPECT_EQ(prompt.questions[1],
              "Do you want the Zevo Vezaru to repair all links?\nThe links which refer to the moved files will be "
              "updated.\n\nRepair the 2 links to the 2 moved files in 1 page?\nMoving a.html and b.html into the "
              "folder docs.");
    EXPECT_EQ(prompt.questions[2],
              "Do you want the Zevo Vezaru to repair all links?\nThis will update links to point to the new file "
              "name.\n\nRepair the 4 links to about.html in 3 pages?\nRenaming about.html to team.html.");
    for (const Question id : prompt.ids) EXPECT_EQ(id, Question::RepairLinks);
    EXPECT_TRUE(std::filesystem::exists(site.at("about.html")));
}

}  // namespace
}  // namespace corvell
