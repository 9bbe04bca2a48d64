/*
 * Checks how the program's folders are chosen: defaults below a home folder, then values from a
 * path file, with environment variables feeding both. supportStart sets folders for the whole
 * process that the Make...Name functions then read, so tests of those functions call start()
 * first. Parsing tests use read() instead, which works on a KestrelFolders of its own. A path file
 * has two layouts, one with sections and keys and one that goes by line number, and its first line
 * decides which applies.
 */
#include "support/KestrelPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/TempDir.h"
#include "support/Trace.h"

using namespace corvell;
using corvell::test::TempDir;

namespace {

// Sets or clears an environment variable for one test and puts it back.
class EnvVar {
public:
    // The old value is copied into a string because the pointer from getenv may become invalid
    // once the variable changes. A null value clears the variable.
    EnvVar(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Nested objects for the same variable unwind correctly, because C++ destroys them in reverse
    // order and each puts back what it found.
    ~EnvVar() {
        if (m_old) setenv(m_name, m_old->c_str(), 1);
        else unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    // Empty means that the variable was not set, which differs from being set to an empty string.
    std::optional<std::string> m_old;
};

class KestrelPathsTest : public ::testing::Test {
protected:
    // May be called repeatedly within a test; searching for a path file is off unless asked for,
    // so a plain start() gives the defaults.
    void start(std::optional<std::filesystem::path> pathFile = std::nullopt, bool search = false) {
        SupportStartOptions options;
        options.home = home();
        options.programName = "corvell";
        options.pathFile = std::move(pathFile);
        options.searchPathFile = search;
        supportStart(options);
    }
    std::string home() const { return dir.str() + "/kestrel"; }

    // The folders that a path file gives over the defaults of home().
    KestrelFolders read(const std::string& text) {
        KestrelFolders f = KestrelFolders::defaults(home());
        std::istringstream in(text);
        readPathFile(in, f);
        return f;
    }

    TempDir dir;
    // Both variables are cleared for the length of each test, so the environment of whoever runs
    // the tests cannot change the expected folders.
    EnvVar tmpdir{"TMPDIR", nullptr};
    EnvVar kestrelloc{"KESTRELLOC", nullptr};
};

// Both ends are included, and the number is appended to the prefix: lines(2, 3, "/p") gives "/p2"
// and "/p3", so a value shows which line it came from.
std::string lines(int from, int to, const std::string& prefix) {
    std::string s;
    for (int i = from; i <= to; ++i) s += prefix + std::to_string(i) + "\n";
    return s;
}

}  // namespace

TEST_F(KestrelPathsTest, DefaultsBelowHome) {
    start();
    const std::string h = home();
    EXPECT_EQ(supportHome(), h);
    EXPECT_EQ(supportPathFile(), "");
    EXPECT_EQ(MakeBinName(), h + "/bin");
    EXPECT_EQ(MakeBinName("tool"), h + "/bin/tool");
    EXPECT_EQ(MakeUser1Name(), h + "/bin");
    EXPECT_EQ(MakeUser2Name(), h + "/bin");
    EXPECT_EQ(MakeUser3Name("u"), h + "/bin/u");
    EXPECT_EQ(MakeErrlogName("log-20260101"), h + "/errlog/log-20260101");
    EXPECT_EQ(MakeConfigName("kestrel.ini"), h + "/config/kestrel.ini");
    EXPECT_EQ(MakeTempName("x"), h + "/temp/x");
    EXPECT_EQ(MakeLogName("urlcache.log"), h + "/log/urlcache.log");
    // Without a name the folder itself comes back, with no slash at the end.
    EXPECT_EQ(MakeTraceName(), h + "/trace");
    EXPECT_EQ(MakeVocabSystemName(), h + "/vocab/system");
    EXPECT_EQ(MakeVocabUserName("v"), h + "/vocab/user/v");
    // Without TMPDIR the temporary folder is made at start.
    EXPECT_TRUE(std::filesystem::is_directory(h + "/temp"));
    // Two answers are two strings: the second call does not change the first.
    const std::string a = MakeBinName("a");
    const std::string b = MakeLogName("b");
    EXPECT_EQ(a, h + "/bin/a");
    EXPECT_EQ(b, h + "/log/b");
}

TEST_F(KestrelPathsTest, TempFolderFromTmpdirAndFreshNames) {
    const std::string tmp = dir.str() + "/tmp";
    std::filesystem::create_directories(tmp);
    // The slash at the end has to be dropped, or the names below would contain two in a row.
    EnvVar env("TMPDIR", (tmp + "/").c_str());
    start();
    EXPECT_EQ(MakeTempName("f"), tmp + "/f");
    EXPECT_EQ(MakeTempName(), tmp + "/nv_t0001");
    // A name handed out is taken; an existing file is passed over.
    dir.write("tmp/nv_t0003", "");
    EXPECT_EQ(MakeTempName(), tmp + "/nv_t0002");
    EXPECT_EQ(MakeTempName(), tmp + "/nv_t0004");
    EXPECT_FALSE(std::filesystem::exists(home() + "/temp"));
    // An empty TMPDIR counts as not set, so the temporary folder returns to the one below home.
    EnvVar empty("TMPDIR", "");
    start();
    EXPECT_EQ(MakeTempName("f"), home() + "/temp/f");
}

TEST_F(KestrelPathsTest, FreshTempNameWhenAllAreTaken) {
    const std::string tmp = dir.str() + "/full";
    // Occupies nv_t0001 to nv_t1000, which uses up the numbered names and forces another kind of
    // name.
    for (int i = 1; i <= 1000; ++i) {
        char leaf[16];
        std::snprintf(leaf, sizeof leaf, "nv_t%04d", i);
        dir.write(std::string("full/") + leaf, "");
    }
    const std::string name = freshTempName(tmp);
    EXPECT_EQ(name.rfind(tmp + "/nv_t", 0), 0u);
    // "/nv_t" has 5 characters, so 11 leaves six for the ending, against four digits in a numbered
    // name.
    EXPECT_EQ(name.size(), tmp.size() + 11);
    // In a folder that does not exist, the first numbered name is returned as it is.
    EXPECT_EQ(freshTempName(dir.str() + "/absent"), dir.str() + "/absent/nv_t0001");
    // A folder with a NUL byte would create "<dir>/x" through the C call.
    EXPECT_EQ(freshTempName(dir.str() + std::string("/x\0y", 4)), dir.str() + std::string("/x\0y/nv_t0001", 13));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

TEST_F(KestrelPathsTest, SectionedLayout) {
    const std::string h = home();
    struct Case {
        const char* name;
        std::string text;
        KestrelFolder folder;
        std::string want;
    };
    // 200 characters are above the limit of 127. A refused value does not count as set, so a later
    // line for the same folder can still fill it.
    const std::string longValue(200, 'a');
    // Each case gives a whole path file and the one folder to look at. A key may sit inside a
    // longer word: "MyTraceLog" holds both Trace and Log, and Log takes the value; lines starting
    // with "#" or "_" set nothing. References are expanded left to right, and the next "$" ends
    // one: in "$TRACEPATH:$/x/$BINPATH:y$LOGPATH:z" the second reference ends after "y", which
    // leaves "LOGPATH:z" as plain text. The limit also holds after expansion: 101 characters of
    // Bin, a slash and 40 more make 142, so Log keeps its default.
    const Case cases[] = {
        {"first set wins", "[KestrelAlert]\n[Windows]\nLog=/first\nLog=/second\n", KestrelFolder::Log, "/first"},
        {"bin reference", "[KestrelAlert]\n[Windows]\nConfig = $BINPATH:cfg$\n", KestrelFolder::Config, h + "/bin/cfg"},
        {"reference sees earlier lines", "[KestrelAlert]\n[Windows]\nBin=/opt/b\nConfig = $BINPATH:cfg$\n",
         KestrelFolder::Config, "/opt/b/cfg"},
        {"empty name gives the folder", "[KestrelAlert]\n[Windows]\nTrace=$LOGPATH:$/t\n", KestrelFolder::Trace,
         h + "/log/t"},
        {"outside Windows", "[KestrelAlert]\nLog=/a\n[Unix]\nLog=/b\n[windows]\nLog=/c\n", KestrelFolder::Log,
         h + "/log"},
        {"header containing [Windows]", "[KestrelAlert]\n[Old][Windows]\nLog=/w\n", KestrelFolder::Log, "/w"},
        {"Windows then another section", "[KestrelAlert]\n[Windows]\n[Mac]\nLog=/m\n", KestrelFolder::Log, h + "/log"},
        {"first key in table order", "[KestrelAlert]\n[Windows]\nMyTraceLog=/z\n", KestrelFolder::Log, "/z"},
        {"key is case-sensitive", "[KestrelAlert]\n[Windows]\nLOG=/z\nlog=/y\n", KestrelFolder::Log, h + "/log"},
        {"key after the = does not count", "[KestrelAlert]\n[Windows]\nX=Log\n", KestrelFolder::Log, h + "/log"},
        {"not a key line", "[KestrelAlert]\n[Windows]\n#Log=/x\n_Log=/y\n", KestrelFolder::Log, h + "/log"},
        {"spaces and CRLF", "[KestrelAlert]\r\n   [Windows]\r\n   Log =  /spaced dir  \r\n", KestrelFolder::Log,
         "/spaced dir"},
        {"unclosed reference", "[KestrelAlert]\n[Windows]\nLog=$BINPATH:abc\n", KestrelFolder::Log, "$BINPATH:abc"},
        {"the next \"$\" closes", "[KestrelAlert]\n[Windows]\nLog=$TRACEPATH:$/x/$BINPATH:y$LOGPATH:z\n",
         KestrelFolder::Log, h + "/trace/x/" + h + "/bin/yLOGPATH:z"},
        {"unclosed after a closed one", "[KestrelAlert]\n[Windows]\nLog=$TRACEPATH:$/x/$BINPATH:y\n",
         KestrelFolder::Log, h + "/trace/x/$BINPATH:y"},
        {"unknown dollar text", "[KestrelAlert]\n[Windows]\nLog=/a$b$c\n", KestrelFolder::Log, "/a$b$c"},
        {"KESTRELLOC unset gives home", "[KestrelAlert]\n[Windows]\nBin=$KESTRELLOC:b$\n", KestrelFolder::Bin,
         h + "/b"},
        {"too long is refused", "[KestrelAlert]\n[Windows]\nLog=/" + longValue + "\nLog=/short\n", KestrelFolder::Log,
         "/short"},
        {"expanded too long is refused",
         "[KestrelAlert]\n[Windows]\nBin=/" + std::string(100, 'b') + "\nLog=$BINPATH:" + std::string(40, 'c') + "$\n",
         KestrelFolder::Log, h + "/log"},
        {"127 characters is allowed", "[KestrelAlert]\n[Windows]\nLog=/" + std::string(126, 'x') + "\n",
         KestrelFolder::Log, "/" + std::string(126, 'x')},
        {"empty value", "[KestrelAlert]\n[Windows]\nLog=\n", KestrelFolder::Log, ""},
        {"NUL byte is refused", std::string("[KestrelAlert]\n[Windows]\nLog=/a\0/b\nLog=/c\n", 42), KestrelFolder::Log,
         "/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KestrelFolders f = read(c.text);
        EXPECT_EQ(f[c.folder], c.want);
    }
}

TEST_F(KestrelPathsTest, SectionedReferencesToEnvironmentAndTemp) {
    EnvVar loc("KESTRELLOC", "/k");
    const KestrelFolders f =
        read("[KestrelAlert]\n[Windows]\nBin=$KESTRELLOC:b$\nUser1=$KESTRELLOC:$\nUser2=$TEMPPATH:$\n");
    EXPECT_EQ(f[KestrelFolder::Bin], "/k/b");
    EXPECT_EQ(f[KestrelFolder::User1], "/k");
    // An empty name after TEMPPATH gives a fresh file name, whereas the same form with KESTRELLOC
    // gives the folder itself.
    EXPECT_EQ(f[KestrelFolder::User2], home() + "/temp/nv_t0001");
    KestrelFolders g = KestrelFolders::defaults(home());
    std::istringstream in("[KestrelAlert]\n[Windows]\nTemp=/t\nBin=$TEMPPATH:$\n");
    // The third argument replaces the maker of temporary names. It receives "/t", so the reference
    // sees the Temp value set one line earlier.
    readPathFile(in, g, [](const std::string& folder) { return folder + "/made"; });
    EXPECT_EQ(g[KestrelFolder::Bin], "/t/made");
    // KESTRELLOC naming itself is replaced once, never looped on.
    EnvVar self("KESTRELLOC", "$KESTRELLOC:$");
    EXPECT_EQ(read("[KestrelAlert]\n[Windows]\nBin=$KESTRELLOC:$\n")[KestrelFolder::Bin], "$KESTRELLOC:$");
}

TEST_F(KestrelPathsTest, PositionalLayout) {
    const std::string h = home();
    // Lines 2 to 16 are ignored even when they look like settings.
    const std::string head = "any first line\n" + lines(2, 16, "Log=/ignored");
    KestrelFolders f = read(head + "/my/bin\nConfig = /my/config \r\n");
    EXPECT_EQ(f[KestrelFolder::Bin], "/my/bin");
    EXPECT_EQ(f[KestrelFolder::Config], "/my/config");
    KestrelFolders defaults = KestrelFolders::defaults(h);
    for (KestrelFolder other : {KestrelFolder::Temp, KestrelFolder::Errlog, KestrelFolder::Log, KestrelFolder::Trace,
                                KestrelFolder::VocabSystem, KestrelFolder::VocabUser, KestrelFolder::User1}) {
        SCOPED_TRACE(std::string(kestrelFolderKey(other)));
        EXPECT_EQ(f[other], defaults[other]);
    }

    f = read(head + lines(17, 30, "/p"));
    const KestrelFolder order[] = {KestrelFolder::Bin,         KestrelFolder::Config,   KestrelFolder::Temp,
                                   KestrelFolder::Errlog,      KestrelFolder::Log,      KestrelFolder::Trace,
                                   KestrelFolder::VocabSystem, KestrelFolder::VocabUser};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f[order[i]], "/p" + std::to_string(17 + i));
    }
    EXPECT_EQ(read(head + std::string("/a\0b\n", 5))[KestrelFolder::Bin], h + "/bin");
    // No expansion in this layout.
    EXPECT_EQ(read(head + "$BINPATH:x$\n")[KestrelFolder::Bin], "$BINPATH:x$");
}

TEST_F(KestrelPathsTest, EmptyOrMissingPathFileKeepsDefaults) {
    // The whole list of paths is compared, so a change to a folder that nobody thought of shows up
    // too.
    const KestrelFolders defaults = KestrelFolders::defaults(home());
    EXPECT_EQ(read("").path, defaults.path);
    EXPECT_EQ(read("[KestrelAlert]").path, defaults.path);
    start(dir.path() / "no-such-kapath");
    EXPECT_EQ(kestrelFolders().path, defaults.path);
}

TEST_F(KestrelPathsTest, HugeAndJunkPathFiles) {
    const std::string h = home();
    const KestrelFolders defaults = KestrelFolders::defaults(h);

    std::string many = "[KestrelAlert]\n[Windows]\n";
    // The first value must hold against 9999 later ones.
    for (int i = 0; i < 10000; ++i) many += "Log=/l" + std::to_string(i) + "\n";
    EXPECT_EQ(read(many)[KestrelFolder::Log], "/l0");
    EXPECT_EQ(read("first\n" + lines(2, 10000, "/p"))[KestrelFolder::VocabUser], "/p24");

    // A 100 KB line is read in pieces of 2047 characters; its value is too
    // long and refused, and none of the following pieces has an "=".
    const std::string big(100 * 1024, 'a');
    KestrelFolders f = read("[KestrelAlert]\n[Windows]\nLog=" + big + "\nTrace=/ok\n");
    EXPECT_EQ(f[KestrelFolder::Log], h + "/log");
    EXPECT_EQ(f[KestrelFolder::Trace], "/ok");
    f = read("x\n" + big + "\n");
    EXPECT_EQ(f.path, defaults.path);
    f = read(big);
    EXPECT_EQ(f.path, defaults.path);

    std::string junk = "[KestrelAlert]\n[Windows]\n";
    // 131 is odd, so 4096 steps run through all 256 byte values 16 times.
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 131) % 256);
    junk += std::string("\0Log=\0/x\n", 9);
    f = read(junk);
    // A folder is either a value from the file, held to the limit, or a default built from home,
    // which may itself be longer; 20 leaves room for the longest default ending, "/vocab/system".
    for (const std::string& p : f.path) EXPECT_LE(p.size(), std::max<size_t>(kKestrelFolderMaxLength, h.size() + 20));
}

TEST_F(KestrelPathsTest, StartReadsThePathFile) {
    const auto file = dir.write("elsewhere/kapath", "[KestrelAlert]\n[Windows]\nLog=/from/file\n");
    start(file);
    EXPECT_EQ(MakeLogName("x"), "/from/file/x");
    EXPECT_EQ(supportPathFile(), file.string());

    start(dir.path() / "elsewhere");  // a folder holding kapath
    EXPECT_EQ(MakeLogName(), "/from/file");

    // The configuration folder is searched when nothing is named.
    dir.write("kestrel/config/kapath", "[KestrelAlert]\n[Windows]\nTrace=/t\n");
    start(std::nullopt, true);
    EXPECT_EQ(MakeTraceName(), "/t");
    EXPECT_EQ(supportPathFile(), home() + "/config/kapath");
    // A start without a path file must forget the one read before, so the trace folder returns to
    // its default.
    start();
    EXPECT_EQ(MakeTraceName(), home() + "/trace");
}

TEST_F(KestrelPathsTest, HomeFromProgramFolder) {
    supportStart(std::nullopt, "prog");
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    // Without a given home, it is the parent of the folder that holds the running program: for
    // /a/bin/prog it would be /a.
    EXPECT_EQ(supportHome(), exe.parent_path().parent_path().string());
    EXPECT_EQ(supportProgramName(), "prog");
    supportStart(std::string(), "corvell");
    EXPECT_EQ(MakeBinName(), "/bin");  // an empty home is kept as given
    // The folders are shared by the whole process, so the last start moves them back below the
    // test's own folder.
    start();
}

TEST_F(KestrelPathsTest, StartResetsTracing) {
    traceConfigure("weblib=*", true, "", false);
    // Tracing has to be on at this point, otherwise the checks after start() would pass without
    // proving a reset.
    ASSERT_TRUE(traceOutputsOn());
    start();
    EXPECT_FALSE(traceOutputsOn());
    EXPECT_FALSE(traceEnabled("weblib", "url", 'e'));
}

// This test stands outside the fixture and needs XDG_DATA_HOME and HOME to be set, because it
// builds its expected paths directly from them.
TEST(KestrelHome, FromXdgDataHome) {
    EXPECT_EQ(defaultKestrelHome(), std::string(std::getenv("XDG_DATA_HOME")) + "/corvell/kestrel");
    // The copy is made before the variable is cleared, so that it can be put back at the end.
    std::string saved = std::getenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(defaultKestrelHome(), std::string(std::getenv("HOME")) + "/.local/share/corvell/kestrel");
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
}
