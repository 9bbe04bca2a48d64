/*
 * Checks the text rules that turn local paths into file URLs and back, and those that derive
 * project file names from a home page. Escaping is tested in both directions from one table, then
 * again through a parsed URL. The extension helpers look only at the last name in a path, and they
 * differ in how they treat letter case.
 */
#include "project/ProjectPaths.h"

#include <gtest/gtest.h>

#include "project/ProjectCommands.h"
#include "weblib/FileConnection.h"
#include "weblib/URL.h"

namespace corvell {
namespace {

TEST(ProjectPaths, EscapeAndUnescape) {
    struct Case {
        const char* path;
        const char* escaped;
    };
    const Case cases[] = {
        {"/home/ann/site/index.html", "/home/ann/site/index.html"},
        {"/a b/c!d#e.htm", "/a%20b/c%21d%23e.htm"},
        {"/x/100%.htm", "/x/100%25.htm"},
        {"/x/what?*.htm", "/x/what%3F%2A.htm"},
        {"/my\\site/x\\y.htm", "/my%5Csite/x%5Cy.htm"},
        {"/x/a%20b.htm", "/x/a%2520b.htm"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(escapePath(c.path), c.escaped);
        // Unescaping makes a single pass: "a%2520b" becomes "a%20b" and must not go on to become
        // "a b".
        EXPECT_EQ(unescapePath(c.escaped), c.path);
    }
    // Only the listed sequences are undone.
    EXPECT_EQ(unescapePath("/a%41b%2F%2a%"), "/a%41b/%2a%");
}

TEST(ProjectPaths, FileURLRoundTripsThroughTheFileConnection) {
    // Left unescaped, "#" and "?" would begin a fragment or query, and the path would come back
    // cut short.
    for (const char* path : {"/home/ann/site/index.html", "/tmp/my site/50% off!.htm", "/tmp/#x/?.htm"}) {
        SCOPED_TRACE(path);
        const std::string text = fileURLForPath(path);
        // The third slash is the path's own leading slash, so a fourth would mean it had been
        // added twice.
        EXPECT_EQ(text.rfind("file:///", 0), 0u);
        EXPECT_EQ(text.find("file:////"), std::string::npos);
        const URL url(text);
        ASSERT_TRUE(url.isValid()) << url.getError();
        EXPECT_EQ(localPathForURL(url), path);
    }
}

TEST(ProjectPaths, ExtensionsBelongToTheLastName) {
    struct Case {
        const char* path;
        const char* wsp;
        const char* ext;
    };
    // Only the last dot of the last name counts, so "a.b.htm" gives "a.b.wsp". A leading dot
    // starts no extension: ".hidden" keeps its whole name and gains ".wsp".
    const Case cases[] = {
        {"/site/index.html", "/site/index.wsp", "html"}, {"/site/index", "/site/index.wsp", ""},
        {"/site.d/index", "/site.d/index.wsp", ""},      {"/site/a.b.htm", "/site/a.b.wsp", "htm"},
        {"/site/.hidden", "/site/.hidden.wsp", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(projectFileForHomePage(c.path), c.wsp);
        EXPECT_EQ(pathExtension(c.path), c.ext);
    }
    EXPECT_EQ(linkMapForHomePage("/site/index.html"), "/site/index.wsm");
}

TEST(ProjectPaths, ProjectFileExtensions) {
    EXPECT_TRUE(isProjectFileExtension("/s/index.wsp"));
    EXPECT_TRUE(isProjectFileExtension("/s/index.wsm"));
    EXPECT_FALSE(isProjectFileExtension("/s/index.WSP"));
    EXPECT_FALSE(isProjectFileExtension("/s.wsp/index"));
    EXPECT_FALSE(isProjectFileExtension("/s/index.wspx"));

    // Unlike the check above, this one also accepts capitals, but it rejects .wsm.
    EXPECT_TRUE(hasProjectFileExtension("/s/index.wsp"));
    EXPECT_TRUE(hasProjectFileExtension("/s/INDEX.WSP"));
    EXPECT_FALSE(hasProjectFileExtension("/s/index.wsm"));
    EXPECT_FALSE(hasProjectFileExtension("/s/index"));
}

}  // namespace
}  // namespace corvell
