/*
 * Turns URLs into local paths and opens them, checking both steps against files the test has just
 * written. HttpdConfig is covered first, since its document root and index name decide where a
 * localhost URL lands. The connection tests call connect with two empty strings, look at the
 * outcome and its error text, and read the body last. A folder without an index file has an
 * outcome of its own, kFinal, apart from connected and failed.
 */
#include "weblib/FileConnection.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "common/TempDir.h"
#include "weblib/HttpdConfig.h"

using namespace corvell;
using corvell::test::TempDir;

namespace {
std::string fileURL(const std::filesystem::path& p) { return "file://" + p.string(); }
}  // namespace

TEST(HttpdConfig, ReadsTheWebSiteSection) {
    TempDir dir;
    auto ini = dir.write("kestrel.ini",
                         "[Web Site]\nDocumentRoot=C:\\webroot\nDirectoryIndex=home.html  index.htm\n"
                         "ServerName=intranet\nServerPort=8080\nUserDir=public_html\n");
    HttpdConfig c(ini);
    // Backslashes turn into slashes and a closing slash is added; the /srv/www/ case below shows
    // that an existing one is not doubled.
    EXPECT_EQ(c.documentRoot(), "C:/webroot/");
    EXPECT_EQ(c.directoryIndex(), "home.html  index.htm");
    EXPECT_EQ(c.serverName(), "intranet");
    EXPECT_EQ(c.serverPort(), 8080);
    EXPECT_EQ(c.userDir(), "public_html");

    // A file that cannot be found is no error: text settings come back empty and the port falls
    // back to 80, as it does for an empty ServerPort.
    HttpdConfig none(dir.path() / "missing.ini");
    EXPECT_EQ(none.documentRoot(), "");
    EXPECT_EQ(none.directoryIndex(), "");
    EXPECT_EQ(none.serverPort(), 80);

    HttpdConfig emptyPort(dir.write("e.ini", "[Web Site]\nServerPort=\nDocumentRoot=/srv/www/\n"));
    EXPECT_EQ(emptyPort.serverPort(), 80);
    EXPECT_EQ(emptyPort.documentRoot(), "/srv/www/");
}

TEST(FileConnection, UrlToLocalPath) {
    TempDir dir;
    dir.write("www/sub/home.html", "x");
    HttpdConfig server(
        dir.write("kestrel.ini", "[Web Site]\nDocumentRoot=" + dir.str() + "/www\nDirectoryIndex=home.html\n"));
    struct Case {
        std::string url;
        std::string want;
    };
    // A localhost URL is laid under the document root, so /a%20b.htm becomes www/a b.htm although
    // no such file was written. /sub/ is an existing folder and gets the configured home.html
    // appended. An empty result stands for a URL with no local path, drive letters included.
    const Case cases[] = {
        {"file:///home/ann/site/index.html", "/home/ann/site/index.html"},
        {"file:///home/ann/a%20b.htm", "/home/ann/a b.htm"},
        {"file:/home/x", "/home/x"},
        {"file:///C|/web/a.htm", ""},
        {"file:C:/web/a.htm", ""},
        {"http://localhost/sub/", dir.str() + "/www/sub/home.html"},
        {"http://localhost/a%20b.htm", dir.str() + "/www/a b.htm"},
        {"mailto:joe@example.org", ""},
        {"http://", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(urlToLocalPath(URL(c.url), server), c.want);
    }
}

TEST(FileConnection, OpensFilesAndReadsThemWhole) {
    TempDir dir;
    static constexpr char kBytes[] = "<html>\0 binary \xff after the zero</html>";
    // The length is given because the text holds a zero byte, where a plain C string would end;
    // minus one leaves out the terminator.
    const std::string bytes(kBytes, sizeof kBytes - 1);
    auto page = dir.write("site/my page.htm", bytes);
    FileConnection c{URL(fileURL(dir.path() / "site" / "my%20page.htm"))};
    ASSERT_EQ(c.connect("", ""), WebConnection::kConnected) << c.getErrorText();
    EXPECT_EQ(c.getContentLength(), static_cast<decltype(c.getContentLength())>(bytes.size()));
    EXPECT_GT(c.getLastModified(), 0);
    EXPECT_FALSE(c.wasRedirected());
    EXPECT_FALSE(c.inexactName());
    EXPECT_TRUE(c.isRetryable());
    EXPECT_EQ(c.getContentType(), "");
    EXPECT_EQ(c.getHeader("Content-Type"), "");
    EXPECT_EQ(c.readAll(), bytes);
}

TEST(FileConnection, FoldersAnswerWithTheirIndexFile) {
    TempDir dir;
    dir.write("site/sub/index.htm", "htm");
    dir.write("site/sub/Default.htm", "default");
    dir.write("site/bare/other.html", "x");
    dir.write("site/both/index.html", "html");
    dir.write("site/both/index.htm", "htm");

    FileConnection sub{URL(fileURL(dir.path() / "site" / "sub"))};
    ASSERT_EQ(sub.connect("", ""), WebConnection::kConnected);
    EXPECT_TRUE(sub.wasRedirected());
    // The slash added to the URL makes relative links resolve inside sub instead of beside it.
    EXPECT_EQ(sub.getURL().toString(), fileURL(dir.path() / "site" / "sub") + "/");
    EXPECT_EQ(sub.readAll(), "htm");
    EXPECT_EQ(sub.getContentType(), "text/html");

    FileConnection both{URL(fileURL(dir.path() / "site" / "both") + "/")};
    ASSERT_EQ(both.connect("", ""), WebConnection::kConnected);
    EXPECT_FALSE(both.wasRedirected());
    // With both names present, index.html is taken before index.htm.
    EXPECT_EQ(both.readAll(), "html");

    FileConnection bare{URL(fileURL(dir.path() / "site" / "bare"))};
    EXPECT_EQ(bare.connect("", ""), WebConnection::kFinal);
    EXPECT_EQ(bare.getErrorText(), "No index files exist for indicated directory, getting directory listing");
    EXPECT_EQ(bare.readAll(), "");
}

TEST(FileConnection, Failures) {
    TempDir dir;
    dir.write("site/a.htm", "x");
    struct Case {
        std::string url;
        const char* error;
        // inexact is expected for a missing local file, but not for a missing folder or a drive
        // path. caseMismatch needs an entry that differs just in letter case, such as a.htm for
        // A.HTM, so the file system must tell case apart.
        bool inexact, caseMismatch;
    };
    const Case cases[] = {
        {fileURL(dir.path() / "site" / "missing.htm"), "File does not exist", true, false},
        {fileURL(dir.path() / "site" / "A.HTM"), "File does not exist", true, true},
        {fileURL(dir.path() / "SITE" / "a.htm"), "File does not exist", true, true},
        {fileURL(dir.path() / "gone") + "/", "Directory does not exist", false, false},
        {"http://host.example.org/a.htm", "URL is not file!", false, false},
        {"http://", "Invalid URL", false, false},
        {"file:///C|/web/a.htm", "File does not exist", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        FileConnection conn{URL(c.url)};
        EXPECT_EQ(conn.connect("", ""), WebConnection::kFailed);
        EXPECT_EQ(conn.getErrorText(), c.error);
        EXPECT_EQ(conn.inexactName(), c.inexact);
        EXPECT_EQ(conn.caseMismatch(), c.caseMismatch);
        EXPECT_EQ(conn.readAll(), "");
    }
}

TEST(FileConnection, UnreadableFileReportsTheSystemError) {
    // Root passes over permission bits, so connect would succeed and the expected error would not
    // come.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    auto page = dir.write("locked.htm", "x");
    std::filesystem::permissions(page, std::filesystem::perms::none);
    FileConnection c{URL(fileURL(page))};
    EXPECT_EQ(c.connect("", ""), WebConnection::kFailed);
    EXPECT_EQ(c.getErrorText(), "File open failed: Permission denied (13)");
}
