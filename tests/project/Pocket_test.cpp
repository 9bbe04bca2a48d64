/*
 * Checks how a Pocket keeps its list of files with optional commands, and how an entry is labelled
 * relative to a folder. The same file may be listed several times, which is what sets remove apart
 * from removeAll.
 */
#include "project/Pocket.h"

#include <gtest/gtest.h>

#include "project/SiteFile.h"

namespace corvell {
namespace {

TEST(Pocket, RemoveTakesEveryEntryEqualToTheFirst) {
    SiteFile a("a", nullptr), b("b", nullptr);
    Pocket p("Find x");
    p.add(&a, "cmd1");
    p.add(&b);
    p.add(&a, "cmd1");
    p.add(&a, "cmd2");
    p.add(&a);
    // The first entry for a carries cmd1, so both cmd1 entries go. What stays, in order, is b, a
    // with cmd2, and a without a command.
    p.remove(&a);
    ASSERT_EQ(p.count(), 3u);
    EXPECT_EQ(p.entries()[0].file, &b);
    EXPECT_EQ(p.entries()[1].command, "cmd2");
    EXPECT_FALSE(p.entries()[2].command.has_value());
    EXPECT_EQ(p.find(&a)->command, "cmd2");
    p.removeAll(&a);
    EXPECT_EQ(p.count(), 1u);
    EXPECT_EQ(p.find(&a), nullptr);
    p.remove(&a);  // nothing left for a: no change
    EXPECT_EQ(p.count(), 1u);
}

TEST(Pocket, EntryLabels) {
    struct Case {
        const char* url;
        const char* folder;
        const char* label;
    };
    // A label is shortened only below the folder itself: /sitemap begins with /site but is another
    // folder. Escapes such as %20 are shown decoded.
    const Case cases[] = {
        {"file:///site/sub/a.htm", "/site", "sub/a.htm"},
        {"file:///site/sub/a.htm", "/site/", "sub/a.htm"},
        {"file:///elsewhere/a.htm", "/site", "/elsewhere/a.htm"},
        {"file:///sitemap/a.htm", "/site", "/sitemap/a.htm"},
        {"http://www.example.com/a%20b.htm", "/site", "http://www.example.com/a b.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const URL url(c.url);
        EXPECT_EQ(pocketEntryLabel(SiteFile(url, WebDocument::create(url, 0)), c.folder), c.label);
    }
}

}  // namespace
}  // namespace corvell
