/*
 * Checks the lookup from the text after the last dot to a type name, and the adding of new
 * extensions. The registry is reached through free functions and keeps its entries between calls,
 * so what one test registers can still be there when a later one runs. An extension that is
 * already taken keeps its type, so the attempts to change xyz and htm do not disturb the other
 * tests.
 */
#include "weblib/MimeTypeRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvell {
namespace {

TEST(MimeTypeRegistry, TypeForURLText) {
    struct Case {
        const char* text;
        const char* type;
    };
    // An empty type means that no entry was found. The suffix runs to the end of the text, so
    // page.htm#top looks up "htm#top", which is not known.
    const Case cases[] = {
        {"index.HTM", "text/html"},
        {"index.html", "text/html"},
        {"page.shtml", "text/html"},
        {"a.tar.gz", ""},
        {"a.tar", "application/x-tar"},
        {"data.nc", "application/x-netcdf"},
        {"data.cdf", "application/x-netcdf"},
        {"photo.JPG", "image/jpeg"},
        {"photo.jpe", "image/jpeg"},
        {"readme.txt", "text/plain"},
        {"doc.sgm", "text/x-sgml"},
        {"style.css", "application/css"},
        {"man.t", "application/x-troff"},
        {"paper.ps", "application/postscript"},
        {"clip.movie", "video/x-sgi-movie"},
        {"world.vrml", "x-world/x-vrml"},
        {"talk.ice", "x-conference/x-cooltalk"},
        {"http://host/dir/a.gif", "image/gif"},
        {"file:///home/ann/site/logo.png", "image/png"},
        // The last "." of the whole text counts, wherever it stands.
        {"http://host.org/dir/", ""},
        {"http://host.org", ""},
        {"http://host/dir.htm/", ""},
        {"http://host/a.b/c.htm", "text/html"},
        {"cgi.pl?a=b", ""},
        {"page.htm#top", ""},
        {"noextension", ""},
        {"", ""},
        {".", ""},
        {"a.", ""},
        {".htm", "text/html"},
        {"a.htm.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mimeTypeForURLText(c.text), c.type);
    }
}

TEST(MimeTypeRegistry, SharedConstantsAreRegistered) {
    EXPECT_EQ(mimeTypeForURLText("a.htm"), kMimeTextHtml);
    EXPECT_EQ(mimeTypeForURLText("a.sgml"), kMimeTextSgml);
    EXPECT_EQ(mimeTypeForURLText("a.txt"), kMimeTextPlain);
    EXPECT_EQ(mimeTypeForURLText("a.jpg"), kMimeImageJpeg);
    EXPECT_EQ(mimeTypeForURLText("a.gif"), kMimeImageGif);
    EXPECT_EQ(mimeTypeForURLText("a.png"), kMimeImagePng);
}

// The first entry for an extension wins whatever the case of its letters: HTM cannot replace htm,
// nor corvtest replace Corvtest.
TEST(MimeTypeRegistry, RegisterKeepsFirstType) {
    registerMimeType("xyz", "text/x-other");
    EXPECT_EQ(mimeTypeForURLText("model.xyz"), "chemical/x-pdb");
    registerMimeType("HTM", "text/plain");
    EXPECT_EQ(mimeTypeForURLText("a.htm"), "text/html");

    registerMimeType("Corvtest", "application/x-corvell-test");
    EXPECT_EQ(mimeTypeForURLText("a.corvtest"), "application/x-corvell-test");
    EXPECT_EQ(mimeTypeForURLText("a.CORVTEST"), "application/x-corvell-test");
    registerMimeType("corvtest", "text/plain");
    EXPECT_EQ(mimeTypeForURLText("a.corvtest"), "application/x-corvell-test");
}

TEST(MimeTypeRegistry, ConcurrentLookupsAndRegistration) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                // This is true for twenty values of i, 0 to 1900. The thread number keeps the
                // names distinct between threads; a second entry for a name would be ignored.
                if (i % 100 == 0) registerMimeType("conc" + std::to_string(t) + "x" + std::to_string(i), "x/y");
                if (mimeTypeForURLText("a.html") != "text/html") ADD_FAILURE() << "lookup lost";
            }
        });
    }
    // After the joins conc3x1900, the last name from thread 3, must be in place. A thread that is
    // still joinable when destroyed would end the program.
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(mimeTypeForURLText("b.conc3x1900"), "x/y");
}

}  // namespace
}  // namespace corvell
