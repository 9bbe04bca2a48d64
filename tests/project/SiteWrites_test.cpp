// Writes never leave the site folder: which paths lie inside it, and the
// link updates of a move and the links made by a drop on a site whose links
// lead out of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/OutsideSite.h"
#include "project/CProject.h"
#include "project/FileOperations.h"
#include "project/LinkCreation.h"
#include "project/ScriptedPrompt.h"
#include "project/SiteFile.h"
#include "support/SitePaths.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using test::OutsideSite;
using test::readFile;
using test::ScriptedPrompt;

// Opens a project on the site that OutsideSite lays out. The base is built first, so home and
// outsideFiles() are ready when the members are initialized. outsideBefore is filled before the
// constructor body opens the project, so it holds the state from before the project could write.
// prompt is declared before project and so destroyed after it, because the project is given a
// pointer to it.
struct OutsideProject : OutsideSite {
    ScriptedPrompt prompt;
    std::unique_ptr<CProject> project;
    std::map<std::string, std::string> outsideBefore = outsideFiles();
    OutsideProject() {
        ProjectContext context;
        context.prompt = &prompt;
        project = std::make_unique<CProject>(context);
        EXPECT_TRUE(project->createFromFile(home.string()));
    }
    SiteFile* record(const fs::path& p) const { return project->recordForKey(p.string()); }
};

TEST(SiteWrites, WhatLiesInsideTheSite) {
    OutsideProject s;
    EXPECT_EQ(s.project->siteFolder(), s.root.string());
    const std::string r = s.root.string();
    struct Case {
        std::string path;
        bool inside;
    };
    // Links and dots count by where they lead: real/../../copy climbs from real to the root and
    // then above it, so it is outside although it begins with the root. made.html need not exist
    // yet. A plain prefix comparison would wrongly accept the folder ending in 2.
    const Case cases[] = {
        {r + "/index.html", true},
        {r, true},
        {r + "/", true},
        {r + "/real/r.html", true},
        {r + "/alias/r.html", true},  // a symbolic link to a folder of the site
        {r + "/sub/../a.html", true},
        {r + "/not/yet/made.html", true},
        {r + "/linked/l.html", false},  // a symbolic link out of the site
        {r + "/shortcut.html", false},  // a symbolic link to a page outside
        {r + "/../sibling/p.html", false},
        {r + "/real/../../copy/a.html", false},
        {s.path("sibling/p.html"), false},
        {r + "2/index.html", false},  // a folder whose name begins like the site's
        {"/", false},
        {"site/index.html", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(s.project->isInsideSite(c.path), c.inside);
    }
}

TEST(SiteWrites, TextSniffing) {
    struct Case {
        std::string bytes;
        bool text;
    };
    // The zip-like row holds no zero byte, so looking for zeros alone would not refuse it. The
    // lone \xe9 shows that text need not be valid UTF-8. The length 14 (6 + 1 + 7) is spelled out
    // because a string built from the bare literal would end at its zero byte.
    const Case cases[] = {
        {"<html><body>kite</body></html>", true},
        {"", true},
        {"caf\xc3\xa9 \xe9", true},
        {OutsideSite::gzipBytes(), false},
        {std::string("PK\x03\x04", 4) + "word/document.xml", false},
        {std::string("<html>\0</html>", 14), false},
        {std::string(kTextSniffBytes, 'a') + std::string(1, '\0'), true},  // past the bytes looked at
        {"PK is a fine start for a page", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        EXPECT_EQ(looksLikeText(c.bytes), c.text);
    }
}

TEST(SiteWrites, AMoveRewritesOnlyPagesInsideTheSite) {
    OutsideProject s;
    const std::string homeBefore = readFile(s.home);
    fs::create_directories(s.root / "sub");
    s.prompt.push(Answer::Yes);
    FileOperations ops(*s.project, s.prompt);
    ASSERT_TRUE(ops.move({(s.root / "a.html").string()}, (s.root / "sub").string()));
    EXPECT_FALSE(s.prompt.unexpected);
    // Each page's link is relative to its own folder: the home page beside the old a.html now
    // needs sub/a.html, while r.html in real goes up one level first.
    EXPECT_NE(readFile(s.home).find("href=\"sub/a.html\""), std::string::npos) << readFile(s.home);
    EXPECT_NE(readFile(s.root / "real/r.html").find("href=\"../sub/a.html\""), std::string::npos);
    EXPECT_EQ(s.outsideFiles(), s.outsideBefore);
    EXPECT_EQ(readFile(s.gzipPage), OutsideSite::gzipBytes());
    // A rewrite that renamed a new file over the link would leave a regular file here, even if the
    // page outside kept its bytes.
    EXPECT_TRUE(fs::is_symlink(s.root / "shortcut.html"));
}

TEST(SiteWrites, DropsAddLinksOnlyToPagesInsideTheSite) {
    OutsideProject s;
    const std::vector<std::string> dropped = {(s.root / "a.html").string()};
    struct Case {
        fs::path page;
        bool takes;
    };
    const Case cases[] = {
        {s.home, true},
        {s.root / "alias/r.html", true},
        {s.path("sibling/p.html"), false},
        {s.path("elsewhere/q.html"), false},
        {s.path("copy/index.html"), false},
        {s.root / "linked/l.html", false},
        {s.root / "shortcut.html", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.string());
        const SiteFile* page = s.record(c.page);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(takesDroppedLinks(*page, *s.project), c.takes);
        if (c.takes) continue;
        // Told, and nothing asked or written, even when a view offered it.
        s.prompt.messages.clear();
        // The call is made although takesDroppedLinks said no: createLinks has to refuse by itself
        // and not rely on its caller having asked.
        EXPECT_EQ(createLinks(*s.project, dropped, *page, s.prompt), LinkCreationOutcome::OutsideSite);
        ASSERT_EQ(s.prompt.messages.size(), 1u);
        EXPECT_EQ(s.prompt.messages[0].text, link_creation_text::outsideSiteText(page->fullPath(), s.root.string()));
    }
    EXPECT_TRUE(s.prompt.questions.empty());

    // A page named like one whose bytes are compressed takes none either.
    SiteFile* gzip = s.project->addFileRecord(s.gzipPage.string());
    ASSERT_NE(gzip, nullptr);
    // The refusal shows at two levels: the insertion looks at the bytes and reports NotText, and
    // the drop turns that page away as NotAPage.
    EXPECT_EQ(insertHtmlLink(s.gzipPage.string(), dropped[0]), HtmlLinkResult::NotText);
    EXPECT_EQ(createLinks(*s.project, dropped, *gzip, s.prompt), LinkCreationOutcome::NotAPage);

    // The answer is queued only now, so the refused drops above had no Yes waiting for them.
    s.prompt.push(Answer::Yes);
    EXPECT_EQ(createLinks(*s.project, dropped, *s.record(s.home), s.prompt), LinkCreationOutcome::Added);
    EXPECT_NE(readFile(s.home).find("<P><A HREF=\"a.html\">"), std::string::npos);
    EXPECT_FALSE(s.prompt.unexpected);
    EXPECT_EQ(s.outsideFiles(), s.outsideBefore);
    EXPECT_EQ(readFile(s.gzipPage), OutsideSite::gzipBytes());
}

}  // namespace
}  // namespace corvell
