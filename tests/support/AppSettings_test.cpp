#include "support/AppSettings.h"

#include <gtest/gtest.h>

#include <map>

#include "common/TempDir.h"

using namespace corvell;
using corvell::test::TempDir;

namespace {

Environment fakeEnv(std::map<std::string, std::string> vars) {
    // The closure owns the map, so the returned function remains usable after this call ends. A
    // variable that is not in the map reads as an empty string, which makes unset and empty the
    // same to the caller.
    return [vars = std::move(vars)](std::string_view name) {
        auto it = vars.find(std::string(name));
        return it == vars.end() ? std::string() : it->second;
    };
}

struct Messages {
    std::vector<std::string> texts;
    MessageSink sink() {
        // The sink keeps a pointer to this object, so the Messages must outlive it and must not be
        // moved while it is in use.
        return [this](const std::string& t) { texts.push_back(t); };
    }
};

}  // namespace

// With no profile on disk, the application directory comes from XDG_DATA_HOME plus "corvell", not
// from the "/start" argument. Loading creates that directory, and the helper file paths are built
// on it.
TEST(AppSettings, EmptyProfileGivesTheDefaults) {
    TempDir dir;
    auto env = fakeEnv({{"XDG_DATA_HOME", (dir.path() / "data").string()}, {"HOME", dir.str()}});
    IniFile ini(dir.path() / "corvell.ini");
    Messages m;
    LoadedSettings r = loadAppSettings(ini, "/start", env, m.sink());
    const std::string appDir = (dir.path() / "data" / "corvell").string();
    EXPECT_EQ(r.settings.applicationDirectory, appDir);
    EXPECT_TRUE(std::filesystem::is_directory(appDir));
    EXPECT_EQ(r.settings.helpFilePath, appDir + "/tspro4.hlp");
    EXPECT_EQ(r.settings.cssEditor, appDir + "/StyleDesk.exe");
    EXPECT_EQ(r.settings.docConversionOptions, appDir + "/convopts.exe");
    EXPECT_EQ(r.settings.palettePath, appDir + "/charpal.exe");
    EXPECT_EQ(r.settings.editorDdeName, "nvkor");
    EXPECT_EQ(r.settings.editorIniName, "tspro4.ini");
    EXPECT_EQ(r.settings.htmlBrowser, "");
    EXPECT_FALSE(r.settings.smoothScroll);
    EXPECT_FALSE(r.settings.mapOfficeDocuments);
    EXPECT_EQ(r.settings.proxyUrl, "");
    EXPECT_EQ(r.settings.noProxyPattern, "");
    EXPECT_EQ(r.placement.showCommand, 1);
    EXPECT_EQ(r.placement.left, 0);
    EXPECT_EQ(r.placement.top, 0);
    EXPECT_EQ(r.placement.right, 640);
    EXPECT_EQ(r.placement.bottom, 480);
    ViewFlags f = loadViewFlags(ini);
    // The view flags default to on, unlike smoothScroll and mapOfficeDocuments above, which
    // default to off.
    EXPECT_TRUE(f.showLegend && f.viewSiteFiles && f.showDuplicateLinks && f.fullView);
    EXPECT_TRUE(m.texts.empty());
    EXPECT_FALSE(std::filesystem::exists(ini.path())) << "loading must not write a usable profile";
}

TEST(AppSettings, UnusableApplicationDirectoryFallsBackAndIsStored) {
    TempDir dir;
    auto file = dir.write("not-a-folder", "x");
    IniFile ini(dir.path() / "corvell.ini");
    // The stored directory lies below a regular file, so it can neither exist nor be created.
    // Loading then falls back to the start directory passed in and overwrites the stored value,
    // without a message.
    ASSERT_TRUE(ini.writeString("application", "directory", (file / "sub").string()));
    Messages m;
    LoadedSettings r = loadAppSettings(ini, dir.str(), fakeEnv({}), m.sink());
    EXPECT_EQ(r.settings.applicationDirectory, dir.str());
    EXPECT_EQ(ini.getString("application", "directory", ""), dir.str());
    EXPECT_TRUE(m.texts.empty());
}

TEST(AppSettings, ProxyDerivation) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> keys;  // "options" keys
        std::map<std::string, std::string> env;
        const char* proxy;
        const char* bypass;
        size_t messages;
    };
    const Case cases[] = {
        {"no proxy", {{"proxymode", "1"}, {"proxyipaddress", "h"}, {"proxybypassmode", "3"}}, {}, "", "", 0},
        {"unknown mode", {{"proxymode", "7"}, {"proxyipaddress", "h"}}, {}, "", "", 0},
        {"manual with scheme and port",
         {{"proxymode", "3"}, {"proxyipaddress", "http://p.example"}, {"proxyport", "8080"}},
         {},
         "http://p.example:8080",
         "",
         0},
        {"manual host only", {{"proxymode", "3"}, {"proxyipaddress", "p.example"}}, {}, "http://p.example", "", 0},
        {"manual empty address with port", {{"proxymode", "3"}, {"proxyport", "8080"}}, {}, "", "", 0},
        {"manual, intranet bypass",
         {{"proxymode", "3"}, {"proxyipaddress", "p"}, {"proxybypassmode", "3"}},
         {},
         "http://p",
         ".*.",
         0},
        {"automatic per protocol",
         {{"proxymode", "2"}},
         {{"http_proxy", "http=proxy:80;ftp=other:21"}},
         "http://proxy:80",
         "",
         0},
        {"automatic plain", {{"proxymode", "2"}}, {{"HTTP_PROXY", "proxy.lan:3128"}}, "http://proxy.lan:3128", "", 0},
        {"automatic with scheme",
         {{"proxymode", "2"}},
         {{"http_proxy", "http://proxy.lan:3128/"}},
         "http://proxy.lan:3128/",
         "",
         0},
        {"automatic, bypass from environment",
         {{"proxymode", "2"}, {"proxybypassmode", "2"}},
         {{"http_proxy", "p:1"}, {"no_proxy", "localhost,.lan"}},
         "http://p:1",
         "localhost,.lan",
         0},
        {"automatic, nothing set", {{"proxymode", "2"}, {"proxybypassmode", "2"}}, {}, "", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh profile, so keys from an earlier row cannot leak into a later
        // one.
        TempDir dir;
        IniFile ini(dir.path() / "corvell.ini");
        for (const auto& [k, v] : c.keys) ASSERT_TRUE(ini.writeString("options", k, v));
        Messages m;
        ProxySettings p = deriveProxy(ini, fakeEnv(c.env), m.sink());
        EXPECT_EQ(p.proxyUrl, c.proxy);
        EXPECT_EQ(p.noProxyPattern, c.bypass);
        // Only the last row expects messages: proxy and bypass are both to come from the
        // environment and neither is set, which makes two.
        EXPECT_EQ(m.texts.size(), c.messages);
    }
}

TEST(AppSettings, FlagTextsAndOptionsWriteOrder) {
    EXPECT_TRUE(officeFlagIsSet("True"));
    EXPECT_FALSE(officeFlagIsSet("yes"));
    EXPECT_FALSE(remapImmediateShownChecked("True"));
    EXPECT_TRUE(remapImmediateShownChecked("true"));
    EXPECT_FALSE(remapAsksFirst("True"));
    EXPECT_TRUE(remapAsksFirst("FALSE"));
    EXPECT_FALSE(remapAsksFirst("no"));

    TempDir dir;
    IniFile ini(dir.path() / "corvell.ini");
    OptionsValues v;
    v.htmlBrowser = "/usr/bin/firefox";
    v.mapOfficeDocuments = true;
    v.smoothScroll = true;
    v.proxyMode = 3;
    v.proxyAddress = "p";
    v.proxyPort = "81";
    v.proxyBypassMode = 3;
    v.externalLimits = {99, 0, 9999};  // kept between 1 and 64, the time limit up to 600 s
    writeOptionsValues(ini, v);
    EXPECT_EQ(test::readFile(ini.path()),
              "[application]\nhtml_browser=/usr/bin/firefox\nhtml_editor=\ncss_editor=\n\n"
              "[options]\nscan_office_97=true\nremap_immediate=false\nproxymode=3\nproxyipaddress=p\n"
              "proxyport=81\nproxybypassmode=3\nexternal_fetches=64\nexternal_fetches_per_host=1\n"
              "external_timeout=600\n\n"
              "[hyperbolic-options]\nsmooth-scroll=1\n");
    Messages m;
    LoadedSettings r = loadAppSettings(ini, dir.str(), fakeEnv({}), m.sink());
    EXPECT_TRUE(r.settings.mapOfficeDocuments);
    EXPECT_TRUE(r.settings.smoothScroll);
    EXPECT_EQ(r.settings.proxyUrl, "http://p:81");
    OptionsValues back = readOptionsValues(ini, r.settings);
    EXPECT_EQ(back.proxyBypassMode, 3);
    EXPECT_EQ(back.htmlBrowser, "/usr/bin/firefox");
    EXPECT_EQ(back.externalLimits.fetches, 64);
    EXPECT_EQ(back.externalLimits.fetchesPerHost, 1);
    EXPECT_EQ(back.externalLimits.timeoutSeconds, 600);
    // Absent, the check's limits are 16 at once, 2 per host and 30 s a link.
    const ExternalCheckLimits defaults = readExternalCheckLimits(IniFile(dir.path() / "none.ini"));
    EXPECT_EQ(defaults.fetches, 16);
    EXPECT_EQ(defaults.fetchesPerHost, 2);
    EXPECT_EQ(defaults.timeoutSeconds, 30);
}

TEST(AppSettings, FontRecordsRoundTripWithTheirDefaults) {
    TempDir dir;
    IniFile ini(dir.path() / "corvell.ini");
    FontRecord hyper = readFontRecord(ini, "hyperbolic-font");
    // This is 0xFFFFFF, white. The default colour depends on the section name: the link tree's
    // font starts at 0, black.
    EXPECT_EQ(hyper.colour, 255ul * 65536 + 65535);
    EXPECT_EQ(hyper.height, -11);
    EXPECT_EQ(hyper.weight, 400);
    EXPECT_EQ(hyper.faceName, "MS Sans Serif");
    EXPECT_EQ(readFontRecord(ini, "linktree-font").colour, 0ul);

    FontRecord f;
    f.height = -14;
    f.italic = 1;
    // Face names are cut to 31 characters, so these 40 come back shortened.
    f.faceName = std::string(40, 'F');
    // The three bytes differ, so a swap of colour channels on the way out or back would show.
    f.colour = 0x123456;
    writeFontRecord(ini, "pageview-font", f);
    FontRecord back = readFontRecord(ini, "pageview-font");
    EXPECT_EQ(back.height, -14);
    EXPECT_EQ(back.italic, 1);
    EXPECT_EQ(back.faceName, std::string(31, 'F'));
    EXPECT_EQ(back.colour, 0x123456ul);

    // The tab font has defaults of its own. Only pageview-font has been written to this profile,
    // so -8 and 700 are not stored values.
    TabFont t = readTabFont(ini);
    EXPECT_EQ(t.height, -8);
    EXPECT_EQ(t.weight, 700);
}

TEST(AppSettings, CommandLineAndRecentFileRules) {
    struct Case {
        const char* path;
        bool accepted;
        PendingOpenAction action;
        bool recent;
    };
    // A .wsp path opens as a project in either case, but only the lower-case spelling is accepted
    // as a recent file. Page extensions ignore case and start a new project instead. The dot in
    // "/s.d/readme" belongs to the folder, so that file counts as having no extension and is
    // refused.
    const Case cases[] = {
        {"/s/site.wsp", true, PendingOpenAction::OpenProject, true},
        {"/s/SITE.WSP", true, PendingOpenAction::OpenProject, false},
        {"/s/index.html", true, PendingOpenAction::NewProjectFromFile, false},
        {"/s/INDEX.HTML", true, PendingOpenAction::NewProjectFromFile, false},
        {"/s/a.shtml", true, PendingOpenAction::NewProjectFromFile, false},
        {"/s/a.Htm", true, PendingOpenAction::NewProjectFromFile, false},
        {"/s/readme", false, PendingOpenAction::None, false},
        {"/s.d/readme", false, PendingOpenAction::None, false},
        {"/s/a.txt", false, PendingOpenAction::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(acceptsCommandLineFile(c.path), c.accepted);
        EXPECT_EQ(pendingOpenAction(c.path), c.action);
        EXPECT_EQ(acceptsRecentFile(c.path), c.recent);
    }
}

// The same profile and environment give false, true and false in turn as the files change, so the
// answer has to be worked out on each call and not remembered.
TEST(AppSettings, ConversionCommandsFollowTheEditorsIni) {
    TempDir dir;
    auto env = fakeEnv({{"XDG_CONFIG_HOME", dir.str()}});
    IniFile ini(settingsFilePath(env));
    // The editor's ini does not exist yet, and that alone keeps the commands off.
    EXPECT_FALSE(conversionCommandsEnabled(ini, env));
    dir.write("corvell/tspro4.ini", "[Tessaline Pro]\nkeypak_path=/opt/keypak\n");
    EXPECT_TRUE(conversionCommandsEnabled(ini, env));
    // The profile can name another ini for the editor. This one does not exist, so the commands go
    // off again although tspro4.ini is still in place with its keypak_path.
    ASSERT_TRUE(ini.writeString("application", "tspro_ini_name", (dir.path() / "other.ini").string()));
    EXPECT_FALSE(conversionCommandsEnabled(ini, env));
}
