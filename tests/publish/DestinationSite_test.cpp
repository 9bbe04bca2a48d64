// The destination site list and its file, on real files in a temporary
// folder: the format, the scrambled passwords, the commit rules.
#include "publish/DestinationSite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "support/IniFile.h"

namespace corvell {
namespace {

// One key serves each scramble, save and load in these tests. A profile without a password_key
// entry yields the same one, which the first test checks.
constexpr std::string_view kKey = kDefaultPasswordKey;

TEST(DestinationSite, PasswordsAreScrambledAsHexAndReadBack) {
    for (const char* pw : {"", "abc", "exactly8", "longer than the key, with \"quotes\", commas"}) {
        SCOPED_TRACE(pw);
        const std::string field = scramblePassword(pw, kKey);
        // Each byte becomes two hex digits, so abc gives six and an empty password gives an empty
        // field. Quotes and commas in a password therefore never reach the file as such.
        EXPECT_EQ(field.size(), std::string(pw).size() * 2);
        EXPECT_EQ(field.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(unscramblePassword(field, kKey), pw);
    }
    // The ninth character uses the key from its start again.
    EXPECT_EQ(scramblePassword("aaaaaaaaa", kKey).substr(16), scramblePassword("a", kKey));
    // An odd number of digits or a character that is not hex gives no value at all, which differs
    // from the empty password that an empty field reads back as.
    EXPECT_FALSE(unscramblePassword("ABC", kKey));
    EXPECT_FALSE(unscramblePassword("ZZ", kKey));
    test::TempDir dir;
    IniFile profile(dir.path() / "corvell.ini");
    EXPECT_EQ(passwordKey(profile), kKey);
    ASSERT_TRUE(profile.writeString("publisher", "password_key", "12345678"));
    EXPECT_EQ(passwordKey(profile), "12345678");
}

TEST(DestinationSite, TheSiteFileReadsBackAndStaysTheUsersOwn) {
    test::TempDir dir;
    const std::string file = (dir.path() / "publish.wph").string();
    SiteList list;
    list.sites().push_back({"Home server", "ftp.example.org", "ann", "s3cret,\"x\"", "www", {}});
    list.sites().push_back({"Backup", "", "", "", "/srv/backup/site", {}});
    ASSERT_TRUE(list.save(file, kKey));
    const std::string text = test::readFile(file);
    // The expected text fixes the line format: five quoted fields in the order name, host, user,
    // password, path, and a newline after each site. Only the password is changed on its way to
    // the file.
    EXPECT_EQ(text, "\"Home server\",\"ftp.example.org\",\"ann\",\"" + scramblePassword("s3cret,\"x\"", kKey) +
                        "\",\"www\"\n\"Backup\",\"\",\"\",\"\",\"/srv/backup/site\"\n");
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    SiteList again;
    again.load(file, kKey);
    ASSERT_EQ(again.sites().size(), 2u);
    EXPECT_EQ(again.sites()[0].password, "s3cret,\"x\"");
    EXPECT_TRUE(again.sites()[0].isRemote());
    EXPECT_FALSE(again.sites()[1].isRemote());
    EXPECT_EQ(again.current(), nullptr);

    // A field the format cannot hold is refused, and the file stays as it was.
    again.sites()[1].path = "/srv/a,b";
    // The comma is refused in a path because the file has no way to mark it as part of a field.
    // The comparison below shows that a refused save does not truncate or half-write the earlier
    // file.
    EXPECT_FALSE(again.save(file, kKey));
    EXPECT_EQ(test::readFile(file), text);
}

// A site file that someone else could read (copied in, or written by an
// older version) becomes the user's own at the next save, not only when it
// is made.
TEST(DestinationSite, AnExistingSiteFileIsMadePrivateWhenSaved) {
    // The modes open the file to group and others together and to each of them alone, so clearing
    // just one set of bits would fail. The trace prints them in decimal: 0644 appears as 420.
    for (const mode_t mode : {mode_t{0644}, mode_t{0666}, mode_t{0640}, mode_t{0604}}) {
        SCOPED_TRACE(std::to_string(mode));
        test::TempDir dir;
        const std::string file = dir.write("publish.wph", "\"Old\",\"\",\"\",\"\",\"/srv/old\"\n").string();
        // The mode is set after the file is made, since the umask could take bits away from a mode
        // given at creation.
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        SiteList list;
        list.sites().push_back({"Home server", "ftp.example.org", "ann", "s3cret", "www", {}});
        ASSERT_TRUE(list.save(file, kKey));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_NE(test::readFile(file).find("Home server"), std::string::npos);
    }
}

TEST(DestinationSite, LinesAreReadLeniently) {
    test::TempDir dir;
    // The lines mix a CRLF ending, fields without quotes, spaces around fields and an empty
    // password. The path is whatever follows the fourth comma, so a comma inside it survives
    // reading.
    const auto file = dir.write("publish.wph",
                                "\"One\",\"h1\",\"u1\",\"\",\"p1\"\r\n"
                                "  Two , h2 ,u2,, p2 with, a comma\n"
                                "\"One\",\"h3\",\"u3\",\"\",\"p3\"\n");
    SiteList list;
    list.load(file.string(), kKey);
    ASSERT_EQ(list.sites().size(), 2u);
    // The third line replaces the first one's fields in place, so the list has two sites and One
    // still comes before Two.
    EXPECT_EQ(list.sites()[0].host, "h3");  // the later line of a name wins
    EXPECT_EQ(list.sites()[0].path, "p3");
    EXPECT_EQ(list.sites()[1].name, "Two");
    EXPECT_EQ(list.sites()[1].path, "p2 with, a comma");
    SiteList none;
    none.load((dir.path() / "missing.wph").string(), kKey);
    EXPECT_TRUE(none.sites().empty());
    // Selecting by name: empty is the first, an unknown name is added.
    EXPECT_EQ(list.selectByName("")->name, "One");
    // The pointer leads to the list's own entry, not to a copy. The unknown name below then
    // becomes a third entry.
    EXPECT_EQ(list.selectByName("Two"), &list.sites()[1]);
    EXPECT_EQ(list.selectByName("Three")->name, "Three");
    EXPECT_EQ(list.sites().size(), 3u);
}

// A reader that knows no key lines: the five fields of each line, a later
// line of the same name replacing the earlier one's fields.
std::vector<std::array<std::string, 5>> readWithoutKeyLines(const std::string& text) {
    std::vector<std::array<std::string, 5>> sites;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        std::string_view line(text.data() + from, (end == std::string::npos ? text.size() : end) - from);
        from = end == std::string::npos ? text.size() : end + 1;
        std::array<std::string, 5> f;
        for (std::size_t i = 0; i < 5; ++i) {
            // The first four fields end at the next comma and the fifth takes the rest of the
            // line. A line with too few commas leaves the remaining fields empty.
            const std::size_t comma = i < 4 ? line.find(',') : std::string_view::npos;
            std::string_view field = line.substr(0, comma);
            if (!field.empty() && field.front() == '"') field.remove_prefix(1);
            if (!field.empty() && field.back() == '"') field.remove_suffix(1);
            f[i] = std::string(field);
            line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
        }
        // Replacing in place keeps a site at the position of its first line, so the result can be
        // compared in order with a file that has no key lines.
        const auto same = std::find_if(sites.begin(), sites.end(), [&](const auto& s) { return s[0] == f[0]; });
        if (same == sites.end()) sites.push_back(f);
        else *same = f;
    }
    return sites;
}

TEST(DestinationSite, AKeyFileRoundTripsAndAReaderWithoutKeysReadsTheSameSites) {
    test::TempDir dir;
    const std::string withKeys = (dir.path() / "publish.wph").string();
    const std::string without = (dir.path() / "plain.wph").string();
    SiteList list;
    list.sites().push_back({"Docs", "sftp://docs.example.org:2222", "ann", "pw", "/srv/www", {}});
    list.sites().back().keyFile = "/home/ann/keys/deploy_ed25519";
    list.sites().push_back({"Backup", "", "", "", "/srv/backup", {}});
    list.sites().push_back({"Blog", "sftp://blog.example.org", "ann", "", "www", {}});
    list.sites().back().keyFile = "/home/ann/.ssh/blog";
    ASSERT_TRUE(list.save(withKeys, kKey));
    SiteList plain = list;
    for (DestinationSite& s : plain.sites()) s.keyFile.clear();
    ASSERT_TRUE(plain.save(without, kKey));
    const std::string text = test::readFile(withKeys);
    EXPECT_NE(text.find("\"Docs\",\"*key\",\"\",\"\",\"/home/ann/keys/deploy_ed25519\"\n\"Docs\",\"sftp://"),
              std::string::npos)
        << text;
    // The key line comes before the site's own line and bears the same name. This reader first
    // stores Docs with *key as its host, then overwrites all five fields with the real line, and
    // so ends with the same sites as the plain file.
    EXPECT_EQ(readWithoutKeyLines(text), readWithoutKeyLines(test::readFile(without)));

    SiteList again;
    again.load(withKeys, kKey);
    ASSERT_EQ(again.sites().size(), 3u);
    EXPECT_EQ(again.sites()[0].keyFile, "/home/ann/keys/deploy_ed25519");
    EXPECT_EQ(again.sites()[0].host, "sftp://docs.example.org:2222");
    EXPECT_EQ(again.sites()[0].password, "pw");
    EXPECT_EQ(again.sites()[1].keyFile, "");
    EXPECT_EQ(again.sites()[2].keyFile, "/home/ann/.ssh/blog");
    ASSERT_TRUE(again.save(withKeys, kKey));
    EXPECT_EQ(test::readFile(withKeys), text);

    // A key file the line cannot hold is refused like any other field.
    DestinationSite bad = list.sites()[0];
    bad.keyFile = "/keys/a,b";
    // The changed copy is checked as entry 0, so its own name is not taken for a duplicate. The
    // problem names the field in words and says which one gets the focus.
    const std::optional<SiteProblem> problem = list.check(0, bad, true);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->text, site_text::unstorableText("key file"));
    EXPECT_EQ(problem->focus, SiteField::KeyFile);
}

TEST(DestinationSite, CommitRules) {
    SiteList list;
    list.sites().push_back({"A", "", "", "", "/srv/a", {}});
    list.sites().push_back({"B", "h", "u", "", "", {}});
    struct Case {
        const char* what;
        DestinationSite fields;
        bool remote;
        std::string_view text;  // empty: accepted
        SiteField focus;
    };
    // Rows are checked in place of entry 0, so the name A is its own and B belongs to another
    // site. The remote flag picks the rules: a remote site needs host and user but may have an
    // empty path, while a local one needs a full path. When one of host and user is missing, the
    // focus goes to the missing one.
    const Case cases[] = {
        {"no name", {"", "", "", "", "/x", {}}, false, site_text::kNameFirst, SiteField::Name},
        {"another site's name", {"B", "", "", "", "/x", {}}, false, site_text::kUniqueName, SiteField::Name},
        {"a user but no host", {"A", "", "ann", "", "", {}}, true, site_text::kHostAndUser, SiteField::Host},
        {"a host but no user", {"A", "h", "", "", "", {}}, true, site_text::kHostAndUser, SiteField::User},
        {"no local path", {"A", "", "", "", "", {}}, false, site_text::kPath, SiteField::LocalPath},
        {"a relative path", {"A", "", "", "", "site/out", {}}, false, site_text::kFullPath, SiteField::LocalPath},
        {"a full path", {"A", "", "", "", "/srv/out", {}}, false, {}, SiteField::Name},
        {"a remote site", {"A", "h", "u", "pw", "", {}}, true, {}, SiteField::Name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<SiteProblem> problem = list.check(0, c.fields, c.remote);
        // An accepted row has no problem to look into, so its focus value is only a filler.
        if (c.text.empty()) {
            EXPECT_FALSE(problem);
            continue;
        }
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->text, c.text);
        EXPECT_EQ(problem->focus, c.focus);
    }
    const auto comma = list.check(0, {"A", "h,x", "u", "", "", {}}, true);
    ASSERT_TRUE(comma);
    EXPECT_EQ(comma->focus, SiteField::Host);
    EXPECT_EQ(comma->text, site_text::unstorableText("host name"));
}

}  // namespace
}  // namespace corvell
