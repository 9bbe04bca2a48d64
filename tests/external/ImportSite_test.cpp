// Import Site on generated sites in temporary folders: what the map holds at
// each level, what the copy writes, and the project that takes the copy in.
#include "external/ImportSite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "common/TempDir.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/ScriptedPrompt.h"
#include "weblib/WebScanner.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;

// Keys are paths relative to root, so trees standing in different folders compare equal with ==
// when names and bytes agree. is_regular_file follows symbolic links, which is why links are ruled
// out separately. Folders leave no entry, so an empty one goes unnoticed in a comparison.
std::map<std::string, std::string> treeBytes(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && !e.is_symlink())
            out[fs::relative(e.path(), root).string()] = test::readFile(e.path());
    return out;
}

// Cuts folder.size() characters off each key without testing that the key begins with them, so the
// records must all lie below folder. folder has to end in a slash, or the names would come out as
// "/index.html". A key shorter than folder makes substr throw.
std::set<std::string> relativeKeys(const CProject::Records& records, const std::string& folder) {
    std::set<std::string> out;
    for (const auto& [key, record] : records) out.insert(key.substr(folder.size()));
    return out;
}

// The pointers are borrowed from records. Rebuilding or destroying records while the list is in
// use may leave them dangling, so the tests call this afresh for each import.
std::vector<const SiteFile*> all(const CProject::Records& records) {
    std::vector<const SiteFile*> out;
    for (const auto& [key, record] : records) out.push_back(record.get());
    return out;
}

// googletest builds a new fixture for each test, so queued answers, recorded questions and files
// do not carry over from one test to the next.
class ImportSiteTest : public ::testing::Test {
protected:
    // Only joins names. The result need not exist, which the tests for missing destinations rely
    // on.
    std::string path(const std::string& rel) const { return (dir.path() / rel).string(); }
    test::TempDir dir;
    test::ScriptedPrompt prompt;
};

TEST_F(ImportSiteTest, TheCopyIsTheVisibleMapAndTheProjectReachesIt) {
    // The command goes through the shell, so both paths stand in single quotes. The assertion on
    // its exit status stops the test here, before a missing or partial site could cause confusing
    // failures further down.
    const std::string command = std::string("/usr/bin/python3 '") + CORVELL_SOURCE_DIR + "/scripts/gen-site.py' '" +
                                path("elsewhere") + "' --pages 40 --seed 5 --link-forms > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Taken before anything maps or copies the site, so that the comparison after the import would
    // show a change made by either step.
    const auto sourceBefore = treeBytes(path("elsewhere"));
    dir.write("project/index.html", "<html><head><title>Home</title></head><body></body></html>");
    fs::create_directories(path("project/imported"));

    const auto map = mapImportSite(path("elsewhere/index.html"), "", "");
    ASSERT_TRUE(map);
    // With fewer than two levels, the step from level 0 to the deepest level would prove little
    // about how the map grows.
    ASSERT_GE(map->deepestLevel, 2);
    CProject::Records records;
    buildImportRecords(*map, 0, records);
    EXPECT_EQ(relativeKeys(records, map->folder), std::set<std::string>{"index.html"});
    buildImportRecords(*map, map->deepestLevel, records);
    const std::set<std::string> visible = relativeKeys(records, map->folder);
    EXPECT_GT(visible.size(), 40u);

    // Starts as true so that the check below proves the function sets it to false itself. The
    // folder exists and is empty, so no answer is queued for it.
    bool replace = true;
    ASSERT_TRUE(checkImportDestination(path("project/imported"), prompt, replace));
    EXPECT_FALSE(replace);
    const ImportOutcome outcome = importFiles(all(records), map->folder, path("project/imported"), replace, prompt);
    ASSERT_TRUE(outcome.ok);
    // The copy holds exactly the visible files, byte for byte; the source is untouched.
    const auto copied = treeBytes(path("project/imported"));
    std::set<std::string> copiedNames;
    for (const auto& [name, bytes] : copied) {
        copiedNames.insert(name);
        EXPECT_EQ(bytes, test::readFile(path("elsewhere/" + name))) << name;
    }
    std::set<std::string> visibleFiles;
    // The map can hold folders as well as files, while treeBytes lists files only. Folders are
    // dropped here so that the two sets can be equal.
    for (const std::string& name : visible)
        if (!fs::is_directory(path("elsewhere/" + name))) visibleFiles.insert(name);
    EXPECT_EQ(copiedNames, visibleFiles);
    EXPECT_EQ(treeBytes(path("elsewhere")), sourceBefore);

    // Once the home page links to it, the imported site is mapped with no
    // broken link it did not have where it came from.
    const auto brokenBelow = [](CProject& project, const std::string& folder) {
        // Keys are cut to the part below folder, so the broken targets of two projects with
        // different roots can be compared. Targets elsewhere in the project are left out.
        std::set<std::string> out;
        for (const BrokenTarget& b : findBrokenTargets(project))
            if (b.key.starts_with(folder)) out.insert(b.key.substr(folder.size()));
        return out;
    };
    // The original site is mapped as a baseline. Its pages may have broken links of their own, so
    // the imported copy is held to the same set and not to an empty one.
    CProject source{ProjectContext{}};
    ASSERT_TRUE(source.createFromFile(path("elsewhere/index.html")));
    // The home page must gain its link before createFromFile reads it. Without the link nothing
    // would lead from the home page to the copy, and the orphan check below could not hold.
    dir.write("project/index.html",
              "<html><head><title>Home</title></head><body><a href=\"imported/index.html\">in</a></body></html>");
    CProject project{ProjectContext{}};
    ASSERT_TRUE(project.createFromFile(path("project/index.html")));
    for (const std::string& name : visible) {
        SCOPED_TRACE(name);
        const SiteFile* record = project.recordForKey(path("project/imported/" + name));
        ASSERT_NE(record, nullptr);
        EXPECT_FALSE(record->isOrphan());
    }
    EXPECT_EQ(brokenBelow(project, path("project/imported/")), brokenBelow(source, path("elsewhere/")));
}

TEST_F(ImportSiteTest, OnlyLinksInsideTheIndexFolderAreFollowed) {
    // One link for each case. The folder site2 begins with the same letters as site, so a
    // comparison of path prefixes that forgot the closing slash would wrongly take x.html in.
    dir.write("site/index.html",
              "<a href=\"a.html\">a</a><a href=\"../site2/x.html\">sibling</a>"
              "<a href=\"file://" +
                  path("site/abs.html") +
                  "\">abs</a>"
                  "<a href=\"../outside.html\">up</a><a href=\"missing.html\">gone</a>"
                  "<a href=\"https://example.org/\">web</a>");
    dir.write("site/a.html", "<a href=\"sub/b.html\">b</a>");
    dir.write("site/sub/b.html", "<p>b</p>");
    dir.write("site/abs.html", "<p>written absolute</p>");
    dir.write("site2/x.html", "<p>sibling folder</p>");
    dir.write("outside.html", "<p>above</p>");
    const auto map = mapImportSite(path("site/index.html"), "", "");
    ASSERT_TRUE(map);
    CProject::Records records;
    // The level is an upper limit: 99 is far beyond this site, whose deepest page, sub/b.html, is
    // two links from the index.
    buildImportRecords(*map, 99, records);
    EXPECT_EQ(relativeKeys(records, map->folder),
              (std::set<std::string>{"index.html", "a.html", "abs.html", "sub/b.html"}));
    // The same records are passed again with a smaller level, and sub/b.html has to disappear. The
    // call therefore rebuilds the contents and does not add to them.
    buildImportRecords(*map, 1, records);
    EXPECT_EQ(relativeKeys(records, map->folder), (std::set<std::string>{"index.html", "a.html", "abs.html"}));
}

TEST_F(ImportSiteTest, TheDestinationIsCheckedAndExistingFilesAreKeptUnlessReplaced) {
    bool replace = false;
    EXPECT_FALSE(checkImportDestination("", prompt, replace));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0].text, import_text::kMissingFolder);
    EXPECT_EQ(prompt.messages[0].title, "Missing Folder");
    // A missing destination is offered for creation; No stays in the dialog.
    prompt.push(Answer::No);
    // No must leave the disk as it was: the call returns false and the folder is still absent
    // afterwards.
    EXPECT_FALSE(checkImportDestination(path("nowhere"), prompt, replace));
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].text,
              "The destination directory " + path("nowhere") + " does not exist!\n\nDo you want to create it?");
    EXPECT_FALSE(std::filesystem::exists(path("nowhere")));
    prompt.questions.clear();

    dir.write("site/index.html", "<a href=\"a.html\">a</a>");
    dir.write("site/a.html", "new a");
    // The old and new bytes differ, so the later reads can tell a kept file from a replaced one.
    // index.html is absent here, which covers the file that has to be written in either case.
    dir.write("dest/a.html", "old a");
    const auto map = mapImportSite(path("site/index.html"), "", "");
    CProject::Records records;
    buildImportRecords(*map, 9, records);

    // In a folder that is not empty, Cancel refuses the destination, while No accepts it with
    // replace left false. The two answers must not be treated alike.
    prompt.push(Answer::Cancel);
    EXPECT_FALSE(checkImportDestination(path("dest"), prompt, replace));
    prompt.push(Answer::No);
    ASSERT_TRUE(checkImportDestination(path("dest"), prompt, replace));
    EXPECT_FALSE(replace);
    EXPECT_EQ(prompt.questions.back().text, import_text::kNotEmpty);
    // Keeping an existing file is no failure: a.html stays old, index.html is still written, and
    // the outcome is ok.
    ASSERT_TRUE(importFiles(all(records), map->folder, path("dest"), replace, prompt).ok);
    EXPECT_EQ(test::readFile(path("dest/a.html")), "old a");
    EXPECT_EQ(test::readFile(path("dest/index.html")), "<a href=\"a.html\">a</a>");

    // Replacing a read-only file is asked about; No keeps it and fails.
    ::chmod(path("dest/a.html").c_str(), 0444);
    prompt.push(Answer::No);
    EXPECT_FALSE(importFiles(all(records), map->folder, path("dest"), true, prompt).ok);
    EXPECT_EQ(prompt.questions.back().text, import_text::readOnlyText(path("dest/a.html")));
    EXPECT_EQ(test::readFile(path("dest/a.html")), "old a");
    prompt.push(Answer::Yes);
    // The same import succeeds after Yes, although the file's mode is still 0444 at that point.
    EXPECT_TRUE(importFiles(all(records), map->folder, path("dest"), true, prompt).ok);
    EXPECT_EQ(test::readFile(path("dest/a.html")), "new a");
    EXPECT_FALSE(prompt.unexpected);
}

TEST_F(ImportSiteTest, AMissingDestinationIsCreatedOnceTheUserAgrees) {
    dir.write("site/index.html", "<a href=\"sub/b.html\">b</a>");
    dir.write("site/sub/b.html", "b");
    dir.write("project/index.html", "home");
    // Starts as true to show that a folder just created resets it. The single question counted
    // below shows that the new folder is not also asked about as one with contents.
    bool replace = true;
    prompt.push(Answer::Yes);
    // Neither new nor deeper exists yet, so agreeing once has to create both levels.
    ASSERT_TRUE(checkImportDestination(path("project/new/deeper"), prompt, replace));
    EXPECT_FALSE(replace);
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].id, Question::CreateDestination);
    EXPECT_TRUE(std::filesystem::is_directory(path("project/new/deeper")));
    EXPECT_FALSE(prompt.unexpected);

    const auto map = mapImportSite(path("site/index.html"), "", "");
    ASSERT_TRUE(map);
    CProject::Records records;
    buildImportRecords(*map, 9, records);
    // The destination has no sub folder, so the import must create it before b.html can be
    // written.
    ASSERT_TRUE(importFiles(all(records), map->folder, path("project/new/deeper"), replace, prompt).ok);
    EXPECT_EQ(test::readFile(path("project/new/deeper/sub/b.html")), "b");
}

TEST_F(ImportSiteTest, ADestinationThatCannotBeCreatedIsRefusedWithItsReason) {
    // A file stands where a folder above the destination would go.
    dir.write("project/blocker", "a file");
    bool replace = false;
    // Yes is needed to reach the attempt at creating the folder, which then fails because blocker
    // is a file.
    prompt.push(Answer::Yes);
    EXPECT_FALSE(checkImportDestination(path("project/blocker/new"), prompt, replace));
    ASSERT_EQ(prompt.messages.size(), 1u);
    const std::string& text = prompt.messages[0].text;
    // rfind with position 0 tests for a prefix. The reason after the colon is left open, and the
    // whole text is printed if the prefix differs.
    EXPECT_EQ(text.rfind("The destination directory " + path("project/blocker/new") + " could not be created: ", 0), 0u)
        << text;
    EXPECT_EQ(prompt.messages[0].title, "Import Failed");
    EXPECT_EQ(test::readFile(path("project/blocker")), "a file");
}

}  // namespace
}  // namespace corvell
