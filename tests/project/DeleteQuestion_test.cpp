#include "project/DeleteQuestion.h"

#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "project/CProject.h"
#include "project/ProjectTestUtil.h"

namespace corvell {
namespace {

// A long selection names ten items and counts the rest; so do the lines
// for linked files. Pages that go with the selection are not counted as
// referrers, and a page linking to itself does not count either.
TEST(DeleteQuestion, LongSelectionsAndReferrersThatGoToo) {
    test::TempDir dir;
    std::string index = "<html><body>";
    for (int i = 1; i <= 12; ++i) {
        const std::string name = std::string("p").append(std::to_string(i)).append(".html");
        index += "<a href=\"" + name + "\">x</a>";
        dir.write(name, test::page({name.c_str(), "p1.html"}));
    }
    dir.write("index.html", index + "</body></html>");
    CProject project;
    ASSERT_TRUE(project.createFromFile(dir.str() + "/index.html"));

    std::vector<std::string> items;
    for (int i = 1; i <= 12; ++i) items.push_back(dir.str() + "/p" + std::to_string(i) + ".html");
    const DeleteQuestion all = deleteQuestion(project, items);
    EXPECT_FALSE(all.homePageGoes);
    ASSERT_EQ(all.linked.size(), 12u);
    for (const LinkedDeletion& linked : all.linked) EXPECT_EQ(linked.referringPages, 1u) << linked.path;
    EXPECT_EQ(all.text,
              "Move 12 items to the trash?\n\np1.html\np10.html\np11.html\np12.html\np2.html\np3.html\np4.html\n"
              "p5.html\np6.html\np7.html\n... and 2 more\n\n"
              "1 page links to p1.html; those links will be broken.\n"
              "1 page links to p10.html; those links will be broken.\n"
              "1 page links to p11.html; those links will be broken.\n"
              "1 page links to p12.html; those links will be broken.\n"
              "1 page links to p2.html; those links will be broken.\n"
              "1 page links to p3.html; those links will be broken.\n"
              "1 page links to p4.html; those links will be broken.\n"
              "1 page links to p5.html; those links will be broken.\n"
              "1 page links to p6.html; those links will be broken.\n"
              "1 page links to p7.html; those links will be broken.\n"
              "... and 2 more files that pages link to.");

    // p1.html alone: the index and the eleven other pages link to it.
    const DeleteQuestion one = deleteQuestion(project, {dir.str() + "/p1.html"});
    EXPECT_EQ(one.text, "Move 'p1.html' to the trash?\n\n12 pages link to p1.html; those links will be broken.");
}

}  // namespace
}  // namespace corvell
