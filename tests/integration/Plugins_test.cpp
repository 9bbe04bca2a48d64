#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/TempDir.h"
#include "integration/ExternalTools.h"
#include "integration/PluginLibrary.h"
#include "integration/ProgramLauncher.h"
#include "project/CProject.h"
#include "project/ProjectTestUtil.h"
#include "project/ScriptedPrompt.h"
#include "support/AppSettings.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using Outcome = ChangeLivery::Outcome;

// Whether the library file at path is loaded in this process now.
bool isLoaded(const fs::path& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

// The "%p" text of a window handle, as the test plug-ins log it.
std::string pointerText(const void* p) {
    char text[64];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

std::string readIfThere(const fs::path& path) { return fs::exists(path) ? test::readFile(path) : std::string(); }

// A temporary folder holding a small site (site/) and a folder searched
// for plug-ins (lib/), with the test plug-ins' logs pointed into it.
class PluginsTest : public ::testing::Test {
protected:
    PluginsTest() {
        fs::create_directories(libs());
        ::setenv("CORVELL_TEST_LIVERY_LOG", liveryLog().c_str(), 1);
        ::setenv("CORVELL_TEST_SCAFFOLDER_LOG", scaffolderLog().c_str(), 1);
        ::unsetenv("CORVELL_TEST_SCAFFOLDER_RESULT");
    }
    ~PluginsTest() override {
        ::unsetenv("CORVELL_TEST_LIVERY_LOG");
        ::unsetenv("CORVELL_TEST_SCAFFOLDER_LOG");
        ::unsetenv("CORVELL_TEST_SCAFFOLDER_RESULT");
    }

    fs::path libs() const { return dir.path() / "lib"; }
    fs::path liveryLog() const { return dir.path() / "livery.log"; }
    fs::path scaffolderLog() const { return dir.path() / "scaffolder.log"; }
    std::vector<std::string> searched() const { return {libs().string()}; }
    std::string site(const std::string& rel) const { return (dir.path() / "site" / rel).string(); }

    // Copies a built plug-in into the searched folder; answers where it is.
    fs::path install(const char* built) const {
        const fs::path to = libs() / fs::path(built).filename();
        fs::copy_file(built, to, fs::copy_options::overwrite_existing);
        return to;
    }

    // index.html links to pages and a picture below its folder, to a page
    // beside the folder, to a page that is not there and to web addresses.
    std::unique_ptr<CProject> openSite() {
        dir.write("site/index.html", test::page({"a.html", "sub/b.htm", "pic.gif", "my page, 2.html", "../outside.html",
                                                 "missing.html", "http://www.example.com/", "mailto:ann@example.com"}));
        dir.write("site/a.html", test::page({"index.html"}));
        dir.write("site/sub/b.htm", test::page({}));
        dir.write("site/pic.gif", "GIF89a");
        dir.write("site/my page, 2.html", test::page({}));
        dir.write("outside.html", test::page({}));
        ProjectContext context;
        context.prompt = &projectPrompt;
        auto project = std::make_unique<CProject>(context);
        EXPECT_TRUE(project->createFromFile(site("index.html")));
        return project;
    }

    // The record for a page of the site, a path beside it or an address.
    static SiteFile* record(const CProject& project, const std::string& key) {
        SiteFile* r = project.recordForKey(key);
        EXPECT_NE(r, nullptr) << key;
        return r;
    }

    static std::vector<std::string> texts(const std::vector<test::ScriptedPrompt::Asked>& shown) {
        std::vector<std::string> out;
        for (const auto& m : shown) {
            EXPECT_EQ(m.title, kAppTitle);
            out.push_back(m.text);
        }
        return out;
    }

    test::TempDir dir;
    test::ScriptedPrompt prompt;
    test::ScriptedPrompt projectPrompt;
    int window = 0;  // stands for the main window the GUI passes
};

TEST_F(PluginsTest, LibraryFoundInTheFirstFolderThatHasIt) {
    const fs::path installed = install(CORVELL_TEST_LIVERY);
    const fs::path empty = dir.path() / "empty";
    fs::create_directories(empty);
    PluginLibrary library = PluginLibrary::open(kLiveryLibraryFile, {empty.string(), libs().string()});
    ASSERT_TRUE(library.isLoaded()) << library.errorText();
    EXPECT_EQ(library.loadedAs(), installed.string());
    EXPECT_NE(library.entry<ManyLiveryProc>(kLiveryEntry), nullptr);
    EXPECT_TRUE(library.errorText().empty());

    EXPECT_EQ(library.symbol("noSuchEntry"), nullptr);
    EXPECT_NE(library.errorText().find("noSuchEntry"), std::string::npos) << library.errorText();

    PluginLibrary moved = std::move(library);
    EXPECT_FALSE(library.isLoaded());
    EXPECT_TRUE(isLoaded(installed));
    moved.unload();
    EXPECT_FALSE(isLoaded(installed));
    EXPECT_EQ(moved.symbol(kLiveryEntry), nullptr);
}

// With no folder given the bare name goes through the system's search.
TEST_F(PluginsTest, BareNameUsesTheSystemSearch) {
    PluginLibrary math = PluginLibrary::open("libm.so.6");
    ASSERT_TRUE(math.isLoaded()) << math.errorText();
    EXPECT_EQ(math.loadedAs(), "libm.so.6");
    EXPECT_NE(math.symbol("cos"), nullptr);

    PluginLibrary none = PluginLibrary::open(kLiveryLibraryFile, searched());
    EXPECT_FALSE(none.isLoaded());
    EXPECT_TRUE(none.loadedAs().empty());
    // Both attempts are in the reason: the folder's path and the bare name.
    EXPECT_NE(none.errorText().find((libs() / kLiveryLibraryFile).string()), std::string::npos) << none.errorText();
    EXPECT_NE(none.errorText().find(std::string("; ") + kLiveryLibraryFile), std::string::npos) << none.errorText();
}

// Every use without the library tells the user; putting the library in
// place makes the next use work, with no restart.
TEST_F(PluginsTest, LiveryLibraryMissingUntilCopiedInPlace) {
    auto project = openSite();
    project->select(record(*project, site("a.html")));
    for (int use = 0; use < 2; ++use) {
        ChangeLivery command(prompt, searched());
        EXPECT_EQ(command.run(project.get(), &window), Outcome::LibraryNotLoaded);
        EXPECT_NE(command.errorText().find(kLiveryLibraryFile), std::string::npos) << command.errorText();
    }
    EXPECT_EQ(texts(prompt.messages),
              (std::vector<std::string>{"Could not load the Livery DLL", "Could not load the Livery DLL"}));

    const fs::path installed = install(CORVELL_TEST_LIVERY);
    prompt.messages.clear();
    {
        ChangeLivery command(prompt, searched());
        EXPECT_EQ(command.run(project.get(), &window), Outcome::Called);
        EXPECT_TRUE(isLoaded(installed));
    }
    EXPECT_FALSE(isLoaded(installed));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(readIfThere(liveryLog()), pointerText(&window) + "\t\"" + site("a.html") + "\"\n");
}

TEST_F(PluginsTest, LiveryLibraryWithoutItsEntryIsUnloadedAtOnce) {
    auto project = openSite();
    project->select(record(*project, site("a.html")));
    const fs::path installed = install(CORVELL_TEST_LIVERY_WITHOUT_ENTRY);
    ChangeLivery command(prompt, searched());
    EXPECT_EQ(command.run(project.get(), &window), Outcome::EntryMissing);
    EXPECT_FALSE(isLoaded(installed));
    EXPECT_NE(command.errorText().find(kLiveryEntry), std::string::npos) << command.errorText();
    EXPECT_EQ(texts(prompt.messages), (std::vector<std::string>{"Could not load changeLivery procedure"}));
}

// The library checks come first; without a project nothing more happens.
TEST_F(PluginsTest, LiveryWithoutAProjectStopsAfterTheLibraryChecks) {
    {
        ChangeLivery command(prompt, searched());
        EXPECT_EQ(command.run(nullptr, &window), Outcome::LibraryNotLoaded);
    }
    EXPECT_EQ(texts(prompt.messages), (std::vector<std::string>{"Could not load the Livery DLL"}));

    install(CORVELL_TEST_LIVERY);
    prompt.messages.clear();
    ChangeLivery command(prompt, searched());
    EXPECT_EQ(command.run(nullptr, &window), Outcome::NoProject);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_FALSE(fs::exists(liveryLog()));
}

// What the library gets for each selection, in selection order; a
// selection with nothing to pass on shows the message and calls nothing,
// though the library was loaded (and is unloaded with the command).
TEST_F(PluginsTest, LiveryPageListFromTheSelection) {
    struct Case {
        std::vector<std::string> selected;  // site pages by relative path; others by full key
        std::vector<std::string> passed;    // site pages in the list; empty: nothing chosen
    };
    const std::string web = "http://www.example.com/";
    const std::string mail = "mailto:ann@example.com";
    const std::string outside = (dir.path() / "outside.html").string();
    const Case cases[] = {
        {{"index.html", web}, {"index.html"}},
        {{web, "index.html"}, {"index.html"}},
        {{"a.html", "sub/b.htm"}, {"a.html", "sub/b.htm"}},
        {{"sub/b.htm", "a.html"}, {"sub/b.htm", "a.html"}},
        // Any file below the project folder, whatever its kind or name.
        {{"pic.gif", "my page, 2.html"}, {"pic.gif", "my page, 2.html"}},
        {{outside, "a.html", "missing.html", mail}, {"a.html"}},
        {{web}, {}},
        {{web, mail}, {}},
        // Beside the project folder, or not on disk: no folder-tree file.
        {{outside, "missing.html"}, {}},
    };
    auto project = openSite();
    const fs::path installed = install(CORVELL_TEST_LIVERY);
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& s : c.selected) trace += s + " ";
        SCOPED_TRACE(trace);
        project->clearSelection();
        for (const std::string& s : c.selected)
            project->select(record(*project, s.find(':') != std::string::npos || s[0] == '/' ? s : site(s)));
        fs::remove(liveryLog());
        prompt.messages.clear();

        std::string want;
        for (const std::string& rel : c.passed) want += (want.empty() ? "\"" : ",\"") + site(rel) + "\"";
        EXPECT_EQ(liveryPageList(project->selection()), want);
        {
            ChangeLivery command(prompt, searched());
            const Outcome outcome = command.run(project.get(), &window);
            EXPECT_TRUE(isLoaded(installed));
            if (c.passed.empty()) {
                EXPECT_EQ(outcome, Outcome::NothingChosen);
                EXPECT_EQ(texts(prompt.messages),
                          (std::vector<std::string>{"Changing Liveries can only be applied to local HTML files!"}));
                EXPECT_FALSE(fs::exists(liveryLog()));
            } else {
                EXPECT_EQ(outcome, Outcome::Called);
                EXPECT_TRUE(prompt.messages.empty());
                EXPECT_EQ(readIfThere(liveryLog()), pointerText(&window) + "\t" + want + "\n");
            }
        }
        EXPECT_FALSE(isLoaded(installed));
    }
    EXPECT_TRUE(projectPrompt.messages.empty());
}

TEST_F(PluginsTest, ScaffolderMissingOrWithoutItsEntry) {
    struct Case {
        const char* built;  // null: no library in place
        const char* message;
    };
    const Case cases[] = {
        {nullptr, "Could not load the Scaffolder DLL"},
        {CORVELL_TEST_SCAFFOLDER_WITHOUT_ENTRY, "Could not load doScaffolderDlog procedure"},
    };
    ::setenv("CORVELL_TEST_SCAFFOLDER_RESULT", "/never/used.html", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const fs::path installed = libs() / kScaffolderLibraryFile;
        fs::remove(installed);
        if (c.built) install(c.built);
        ScaffolderLibrary scaffolder(searched());
        const std::optional<std::string_view> message = scaffolder.load();
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(*message, c.message);
        EXPECT_FALSE(scaffolder.available());
        EXPECT_FALSE(scaffolder.errorText().empty());
        EXPECT_FALSE(isLoaded(installed));
        EXPECT_EQ(scaffolder.run(&window, "firefox"), "");
    }
    EXPECT_FALSE(fs::exists(scaffolderLog()));
}

// The library stays loaded from load to destruction; each run hands it the
// window and the browser text and answers a copy of its result, empty for
// an empty or null one.
TEST_F(PluginsTest, ScaffolderAnswersItsHomePage) {
    struct Case {
        const char* browser;
        const char* result;  // null: the library answers null
        const char* want;
    };
    const Case cases[] = {
        {"", nullptr, ""},
        {"/usr/bin/firefox", "", ""},
        {"", "/home/ann/new site/index.html", "/home/ann/new site/index.html"},
        {"/opt/browser --new-window", "/tmp/s.html", "/tmp/s.html"},
    };
    const fs::path installed = install(CORVELL_TEST_SCAFFOLDER);
    {
        ScaffolderLibrary scaffolder(searched());
        EXPECT_EQ(scaffolder.load(), std::nullopt) << scaffolder.errorText();
        EXPECT_TRUE(scaffolder.available());
        std::string log;
        std::vector<std::string> answers;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.result ? c.result : "(null)");
            if (c.result) ::setenv("CORVELL_TEST_SCAFFOLDER_RESULT", c.result, 1);
            else ::unsetenv("CORVELL_TEST_SCAFFOLDER_RESULT");
            answers.push_back(scaffolder.run(&window, c.browser));
            EXPECT_EQ(answers.back(), c.want);
            log += pointerText(&window) + "\t" + c.browser + "\n";
            EXPECT_EQ(readIfThere(scaffolderLog()), log);
            EXPECT_TRUE(isLoaded(installed));
        }
        // Each answer is the program's own copy: later calls reuse the
        // library's buffer without touching it.
        EXPECT_EQ(answers[2], "/home/ann/new site/index.html");
    }
    EXPECT_FALSE(isLoaded(installed));
}

// Starts programs for real and keeps what it was asked to start.
class RecordingLauncher : public ProgramLauncher {
public:
    bool launch(const std::string& program, const std::vector<std::string>& arguments) override {
        programs.push_back(program);
        argumentCounts.push_back(arguments.size());
        return m_spawn.launch(program, arguments);
    }
    std::vector<std::string> programs;
    std::vector<std::size_t> argumentCounts;

private:
    SpawnLauncher m_spawn;
};

// Waits (bounded) for a started program to write its file.
std::string waitForFile(const fs::path& path) {
    for (int i = 0; i < 200 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string text = readIfThere(path);
    for (int i = 0; i < 200 && text.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        text = readIfThere(path);
    }
    return text;
}

// Each launch command starts its own setting's program with no argument.
TEST_F(PluginsTest, LaunchCommandsStartTheirProgramWithNoArgument) {
    struct Case {
        ToolCommand command;
        const char* key;
    };
    const Case cases[] = {
        {ToolCommand::CssEditor, "css_editor"},
        {ToolCommand::DocConversion, "doc_conversion"},
        {ToolCommand::DocConversionOptions, "doc_conversion_options"},
    };
    AppSettings settings;
    auto tool = [&](const std::string& name) {
        const fs::path out = dir.path() / (name + ".out");
        const fs::path script = dir.write(name + ".sh", "#!/bin/sh\necho \"$#\" > '" + out.string() + "'\n");
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    };
    settings.cssEditor = tool("css_editor");
    settings.docConversion = tool("doc_conversion");
    settings.docConversionOptions = tool("doc_conversion_options");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(toolSettingKey(c.command), c.key);
        EXPECT_EQ(toolProgram(settings, c.command), (dir.path() / (std::string(c.key) + ".sh")).string());
        RecordingLauncher launcher;
        runToolCommand(c.command, settings, launcher);
        EXPECT_EQ(launcher.programs, std::vector<std::string>{toolProgram(settings, c.command)});
        EXPECT_EQ(waitForFile(dir.path() / (std::string(c.key) + ".out")), "0\n");
    }
}

// A program that is not there, or none set, starts nothing and shows
// nothing; an empty setting does not even reach the launcher.
TEST_F(PluginsTest, LaunchCommandsWithoutAProgramDoNothing) {
    AppSettings settings;
    settings.cssEditor = (dir.path() / "no such editor").string();
    settings.docConversion = "";
    settings.docConversionOptions = "no-such-conversion-options-program";
    RecordingLauncher launcher;
    for (ToolCommand command : {ToolCommand::CssEditor, ToolCommand::DocConversion, ToolCommand::DocConversionOptions})
        runToolCommand(command, settings, launcher);
    EXPECT_EQ(launcher.programs, (std::vector<std::string>{settings.cssEditor, settings.docConversionOptions}));
    EXPECT_EQ(launcher.argumentCounts, (std::vector<std::size_t>{0, 0}));
}

}  // namespace
}  // namespace corvell
