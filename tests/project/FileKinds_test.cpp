/*
 * Checks how a site record is classified for display: its kind and icon come from the address, the
 * MIME type and the broken state, and further tests cover its key, its name and the filter of the
 * minimal view. Tables of expected values drive the first two tests on records that need no
 * project and no file on disk. The filter test writes a real ini file, because its list of types
 * is read from one.
 */
#include "project/FileKinds.h"

#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "project/SiteFile.h"
#include "support/IniFile.h"

namespace corvell {
namespace {

// Sets up the document by hand instead of loading it, so a test can pair an address with a type
// and a state freely. The failed state is what makes isBroken() true in the table below.
SiteFile makeRecord(const std::string& urlText, const std::string& mime, bool failed) {
    const URL url(urlText);
    auto doc = WebDocument::create(url, 0);
    doc->setMimeType(mime);
    if (failed) doc->setState(WebDocument::State::Failed);
    return SiteFile(url, doc);
}

TEST(FileKinds, KindsAndIcons) {
    struct Case {
        const char* url;
        const char* mime;
        bool failed;
        const char* kind;
        const char* icon;
    };
    // A file address shows its MIME type, with "-broken" added on failure, so a.qqq with no type
    // at all leaves just "-broken". Other schemes show the scheme itself, https counting as http,
    // and there a failure changes neither kind nor icon: the failed http GIF stays "http".
    const Case cases[] = {
        {"file:///s/index.html", "text/html", false, "text/html", "html"},
        {"file:///s/gone.html", "text/html", true, "text/html-broken", "html-broken"},
        {"file:///s/a.gif", "image/gif", true, "image/gif-broken", "image-broken"},
        {"file:///s/a.jpg", "image/jpeg", false, "image/jpeg", "image"},
        {"file:///s/a.png", "image/png", false, "image/png", "generic"},
        {"file:///s/a.qqq", "", true, "-broken", "generic-broken"},
        {"file:///s/a.pdf", "application/pdf", true, "application/pdf-broken", "text-broken"},
        {"file:///s/a.zip", "application/zip", false, "application/zip", "archive"},
        {"file:///s/a.wav", "audio/x-wav", false, "audio/x-wav", "audio"},
        {"file:///s/a.mov", "video/quicktime", true, "video/quicktime-broken", "video-broken"},
        {"file:///s/a.css", "application/css", false, "application/css", "css"},
        {"file:///s/a.bin", "application/octet-stream", true, "application/octet-stream-broken", "generic-broken"},
        // No type on the document: looked up from the address.
        {"file:///s/late.htm", "", false, "text/html", "html"},
        {"http://www.example.com/a.gif", "image/gif", true, "http", "http"},
        {"https://www.example.com/a.htm", "text/html", false, "http", "http"},
        {"ftp://ftp.example.com/pub", "", false, "ftp", "ftp"},
        {"mailto:ann@example.com", "", false, "mailto", "mailto"},
        {"news:comp.lang", "", false, "news", "news"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const SiteFile record = makeRecord(c.url, c.mime, c.failed);
        EXPECT_EQ(record.isBroken(), c.failed);
        EXPECT_EQ(displayKind(record), c.kind);
        EXPECT_EQ(iconNameForRecord(record), c.icon);
    }
}

TEST(FileKinds, RecordKeysAndNames) {
    struct Case {
        const char* url;
        const char* key;
        const char* name;
        bool web;
    };
    // A file key is the decoded path, so "%20" turns into a space. For http and https the key
    // drops the fragment while the name keeps it, so links to different places in one page share a
    // record key; the ftp key keeps its "#x".
    const Case cases[] = {
        {"file:///s/a%20b.htm", "/s/a b.htm", "/s/a b.htm", false},
        {"http://www.example.com/a.htm#top", "http://www.example.com/a.htm", "http://www.example.com/a.htm#top", true},
        {"https://www.example.com/a.htm#top", "https://www.example.com/a.htm", "https://www.example.com/a.htm#top",
         true},
        {"ftp://ftp.example.com/pub#x", "ftp://ftp.example.com/pub#x", "ftp://ftp.example.com/pub#x", true},
        {"mailto:ann@example.com", "mailto:ann@example.com", "mailto:ann@example.com", true},
        {"javascript:go()", "javascript:go()", "javascript:go()", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const URL url(c.url);
        const SiteFile record(url, WebDocument::create(url, 0));
        EXPECT_EQ(record.key(), c.key);
        // A lookup that starts from a bare address must arrive at the same key as the record
        // itself.
        EXPECT_EQ(SiteFile::keyForURL(url), c.key);
        EXPECT_EQ(record.name(), c.name);
        EXPECT_EQ(record.isWebAddress(), c.web);
    }
}

TEST(FileKinds, MinimalViewList) {
    test::TempDir dir;
    const auto ini = dir.write("corvell.ini",
                               "[Minimal Mime Types]\nMimeType0=text/html\nMimeType1=image/gif\nMimeType2=\n"
                               "MimeType3=image/jpeg\n");
    const std::vector<std::string> types = readMinimalMimeTypes(IniFile(ini));
    // Reading stops at the first empty entry: MimeType2 has no value, so image/jpeg under
    // MimeType3 is not in the list.
    EXPECT_EQ(types, (std::vector<std::string>{"text/html", "image/gif"}));
    EXPECT_TRUE(shownInMinimalView(makeRecord("file:///s/a.htm", "text/html", false), types));
    EXPECT_FALSE(shownInMinimalView(makeRecord("file:///s/a.jpg", "image/jpeg", false), types));
    // An empty list filters nothing, so a missing ini file, which gives an empty list below,
    // leaves the JPEG visible.
    EXPECT_TRUE(shownInMinimalView(makeRecord("file:///s/a.jpg", "image/jpeg", false), {}));
    EXPECT_TRUE(readMinimalMimeTypes(IniFile(dir.path() / "missing.ini")).empty());
}

}  // namespace
}  // namespace corvell
