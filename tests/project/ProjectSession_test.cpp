// The project session without a window: open, new and copied projects,
// remaps and the saves after them, the editor's save notices with the
// "remap_immediate" setting, the change watch paused for the program's own
// writes, and the web root. A listener records what the session told it.
#include "project/ProjectSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "project/ProjectCommands.h"
#include "project/ProjectTestUtil.h"
#include "project/WebRootSetting.h"
#include "support/IniFile.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using test::page;

class Recent : public RecentFiles {
public:
    void add(const std::string& path) override { paths.insert(path); }
    bool remove(const std::string& path) override { return paths.erase(path) > 0; }
    std::set<std::string> paths;
};

class RecordingListener : public SessionListener {
public:
    void projectClosing() override { calls.emplace_back("closing"); }
    void projectReplaced() override { calls.emplace_back("replaced"); }
    void remapStarting() override { calls.emplace_back("remapStarting"); }
    void remapFinished() override { calls.emplace_back("remapFinished"); }
    void remapEnded() override { calls.emplace_back("remapEnded"); }
    void busyChanged(bool busy) override { calls.emplace_back(busy ? "busy" : "idle"); }
    void pagesCutShort(const std::vector<std::string>& pages) override { cutShort = pages; }
    // Kept for the test to run, as a window runs them after the present event.
    void callLater(const std::function<void()>& call) override { later.push_back(call); }
    bool inFront() const override { return front; }

    void runLater() {
        std::vector<std::function<void()>> calls;
        calls.swap(later);
        for (const auto& c : calls) c();
    }

    std::vector<std::string> calls;
    std::vector<std::string> cutShort;
    std::vector<std::function<void()>> later;
    bool front = false;
};

class ProjectSessionTest : public ::testing::Test {
protected:
    ProjectSessionTest() {
        context.prompt = &prompt;
        dir.write("site/index.html", page({"a.html", "sub/b.html"}));
        dir.write("site/a.html", page({"index.html"}));
        dir.write("site/sub/b.html", page({}));
        dir.write("site/lonely.html", page({}));
        setRemapImmediate("false");
        session.setListener(&listener);
    }
    std::string path(const std::string& rel) const { return (dir.path() / "site" / rel).string(); }
    void setRemapImmediate(const char* value) const {
        ASSERT_TRUE(IniFile(settings()).writeString("options", "remap_immediate", value));
    }
    std::string settings() const { return (dir.path() / "corvell.ini").string(); }
    bool orphan(const std::string& rel) const {
        const SiteFile* r = session.project()->recordForKey(path(rel));
        return r && r->isOrphan();
    }
    void createProject() {
        // A project file left by an earlier step is mapped afresh.
        if (fs::exists(path("index.wsp"))) prompt.answers = {Answer::Yes};
        ASSERT_TRUE(session.createFromHomePage(path("index.html"), context));
        listener.calls.clear();
        prompt.messages.clear();
    }
    // Another program writes a file.
    static void outside(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    test::TempDir dir;
    test::RecordingPrompt prompt;
    ProjectContext context;
    Recent recent;
    RecordingListener listener;
    ProjectSession session{prompt, settings(), &recent};
};

// New, open and open of a copy go one way: the listener hears the project
// going before it is replaced and the new one once the session is idle.
TEST_F(ProjectSessionTest, OpenAndNewReplaceTheProjectTheSameWay) {
    const std::string copy = (dir.path() / "copy").string();
    dir.write("notes.txt", "n");
    struct Case {
        const char* name;
        std::function<bool()> run;
        bool opened;
        std::string root;     // of the project afterwards
        std::string message;  // the one message, or none
    };
    const Case cases[] = {
        {"new from the home page", [&] { return session.createFromHomePage(path("index.html"), context); }, true,
         path(""), ""},
        {"open the project file", [&] { return session.open(path("index.wsp"), context); }, true, path(""), ""},
        {"open a copied project",
         [&] {
             fs::copy(dir.path() / "site", copy, fs::copy_options::recursive);
             return session.open(copy + "/index.wsp", context);
         },
         true, copy + "/", project_text::projectMovedText(path("").substr(0, path("").size() - 1), copy)},
        {"open a file that is no project", [&] { return session.open(dir.str() + "/notes.txt", context); }, false, "",
         "Invalid project file : " + dir.str() + "/notes.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.calls.clear();
        prompt.messages.clear();
        const bool hadProject = session.project() != nullptr;
        EXPECT_EQ(c.run(), c.opened);
        EXPECT_EQ(listener.calls, (std::vector<std::string>{"busy", "closing", "idle", "replaced"}));
        EXPECT_FALSE(session.busy());
        if (c.message.empty()) {
            EXPECT_TRUE(prompt.messages.empty()) << prompt.messages[0];
        } else {
            EXPECT_EQ(prompt.messages, std::vector<std::string>{c.message});
        }
        if (!c.opened) {
            // The project in place was not closed for a file that is no project.
            EXPECT_EQ(session.project() != nullptr, hadProject);
            continue;
        }
        ASSERT_NE(session.project(), nullptr);
        std::string root = session.project()->rootFolder();
        if (!root.empty() && root.back() != '/') root += '/';
        EXPECT_EQ(root, c.root);
        EXPECT_TRUE(recent.paths.count(session.project()->projectFilePath()));
    }
}

// Close saves the project (its pocket reaches the project file) and tells
// the listener before the project goes.
TEST_F(ProjectSessionTest, CloseSavesTheProject) {
    createProject();
    session.project()->createPocket("Kept", std::vector<SiteFile*>{session.project()->recordForKey(path("a.html"))});
    session.close();
    EXPECT_EQ(session.project(), nullptr);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"busy", "closing", "idle"}));
    EXPECT_NE(test::readFile(path("index.wsp")).find("[ Bag ]\nKept\n"), std::string::npos);
    // Nothing to close: nothing is told.
    listener.calls.clear();
    session.close();
    EXPECT_TRUE(listener.calls.empty());
}

// The Close Project command saves and closes, then tells the front end,
// which empties its window; busy or with nothing open it does nothing. A
// project file that cannot be opened leaves the project in place.
TEST_F(ProjectSessionTest, CloseCommandAndAFailedOpen) {
    createProject();
    CProject* const before = session.project();
    dir.write("site/bad.wsp", "Corvell Version 2.03\n");
    EXPECT_FALSE(session.open(path("bad.wsp"), context));
    EXPECT_EQ(session.project(), before);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"busy", "closing", "idle", "replaced"}));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].find("It is damaged: it ends at line 1"), std::string::npos);

    session.project()->createPocket("Kept", std::vector<SiteFile*>{session.project()->recordForKey(path("a.html"))});
    {
        ProjectSession::BusyScope busy(session);
        EXPECT_FALSE(session.runClose());
        EXPECT_EQ(session.project(), before);
    }
    listener.calls.clear();
    EXPECT_TRUE(session.runClose());
    EXPECT_EQ(session.project(), nullptr);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"busy", "closing", "idle", "replaced"}));
    EXPECT_NE(test::readFile(path("index.wsp")).find("[ Bag ]\nKept\n"), std::string::npos);
    EXPECT_FALSE(session.runClose());
}

// The Remap command maps the site afresh and leaves the files to the next
// save; the remap of changed files saves at once. saveAfterChange keeps
// what changed in memory.
TEST_F(ProjectSessionTest, RemapsAndTheSavesAfterThem) {
    struct Case {
        const char* name;
        std::function<void(ProjectSession&)> run;
        bool saved;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> remapCommand = {"busy", "remapStarting", "remapFinished", "idle", "remapEnded"};
    const Case cases[] = {
        {"the Remap command", [](ProjectSession& s) { EXPECT_TRUE(s.runRemap()); }, false, remapCommand},
        {"the remap for changed files",
         [&](ProjectSession& s) {
             s.project()->addChangedFile(path("a.html"));
             s.remapChanges();
         },
         true, remapCommand},
        {"the remap and save of a front end that needs the outcome",
         [](ProjectSession& s) { EXPECT_TRUE(s.remapAndSave()); }, true, remapCommand},
        {"the remap, then the save after a change",
         [](ProjectSession& s) {
             s.remap();
             EXPECT_TRUE(s.saveAfterChange());
         },
         true,
         {"remapStarting", "remapFinished"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("site/a.html", page({"index.html"}));
        createProject();
        const std::string mapBefore = test::readFile(path("index.wsm"));
        ASSERT_TRUE(orphan("lonely.html"));
        dir.write("site/a.html", page({"lonely.html"}));
        c.run(session);
        EXPECT_FALSE(orphan("lonely.html"));
        EXPECT_EQ(listener.calls, c.calls);
        EXPECT_EQ(test::readFile(path("index.wsm")) != mapBefore, c.saved);
        EXPECT_EQ(test::readFile(path("index.wsm")).find("lonely.html") != std::string::npos, c.saved);
        EXPECT_TRUE(prompt.messages.empty());
        session.close();
    }
    // Without a project, or while busy, the Remap command does nothing.
    EXPECT_FALSE(session.runRemap());
    createProject();
    {
        ProjectSession::BusyScope busy(session);
        EXPECT_FALSE(session.runRemap());
    }
}

// The saves report their failure: a project file that cannot be replaced
// (a folder stands in its place) fails the remap and save and the save
// after a change. There is nothing to do without a project or while busy.
TEST_F(ProjectSessionTest, RemapAndSaveTellsWhetherTheProjectWasKept) {
    EXPECT_FALSE(session.remapAndSave());
    EXPECT_TRUE(session.saveAfterChange());
    createProject();
    {
        ProjectSession::BusyScope busy(session);
        EXPECT_FALSE(session.remapAndSave());
    }
    fs::remove(path("index.wsp"));
    fs::create_directory(path("index.wsp"));
    EXPECT_FALSE(session.remapAndSave());
    EXPECT_FALSE(session.saveAfterChange());
    EXPECT_FALSE(session.busy());
    fs::remove(path("index.wsp"));
    EXPECT_TRUE(session.saveAfterChange());
    EXPECT_TRUE(fs::is_regular_file(path("index.wsp")));
}

// A project made elsewhere (mapped in memory, without a project file) is
// adopted as the open one: the one in place goes without a save, and with
// no file to keep the remap and save writes nothing and answers true.
TEST_F(ProjectSessionTest, AnAdoptedProjectReplacesTheOpenOneWithoutASave) {
    createProject();
    const std::string kept = test::readFile(path("index.wsp"));
    session.project()->createPocket("Dropped", std::vector<SiteFile*>{session.project()->recordForKey(path("a.html"))});
    auto inMemory = std::make_unique<CProject>(context);
    CProject* const adopted = inMemory.get();
    fs::remove(path("index.wsm"));
    EXPECT_TRUE(session.adopt(std::move(inMemory)));
    EXPECT_EQ(session.project(), adopted);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"busy", "closing", "idle", "replaced"}));
    EXPECT_EQ(test::readFile(path("index.wsp")), kept);
    EXPECT_TRUE(session.remapAndSave());
    EXPECT_TRUE(session.saveAfterChange());
    EXPECT_FALSE(fs::exists(path("index.wsm")));
    {
        ProjectSession::BusyScope busy(session);
        EXPECT_FALSE(session.adopt(std::make_unique<CProject>(context)));
    }
    EXPECT_EQ(session.project(), adopted);
}

// A save notice is answered at once; the remap follows later, at once with
// "remap_immediate" true, after the message when the window is in front,
// and on the way back to the front otherwise.
TEST_F(ProjectSessionTest, EditorSaveNoticesAndTheRemapAfterThem) {
    EXPECT_EQ(session.editorSaveNotice(path("a.html")), EditorSaveOutcome::NoProject);
    createProject();
    dir.write("elsewhere/x.html", page({}));
    EXPECT_EQ(session.editorSaveNotice((dir.path() / "elsewhere/x.html").string()), EditorSaveOutcome::OutsideProject);
    EXPECT_TRUE(listener.later.empty());

    struct Case {
        const char* remapImmediate;
        bool inFront;
        bool remappedAfterSave;
        std::vector<std::string> messages;
    };
    const std::vector<std::string> editorMessage = {watcher_text::kEditorChanges};
    const Case cases[] = {
        {"true", false, true, {}},
        {"TRUE", true, true, {}},
        {"false", true, true, editorMessage},
        {"false", false, false, editorMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.remapImmediate) + (c.inFront ? " in front" : " behind"));
        setRemapImmediate(c.remapImmediate);
        listener.front = c.inFront;
        dir.write("site/a.html", page({"index.html"}));
        session.remap();
        ASSERT_TRUE(orphan("lonely.html"));
        prompt.messages.clear();
        dir.write("site/a.html", page({"lonely.html"}));
        EXPECT_EQ(session.editorSaveNotice(path("a.html")), EditorSaveOutcome::Recorded);
        EXPECT_TRUE(orphan("lonely.html"));
        ASSERT_EQ(listener.later.size(), 1u);
        listener.runLater();
        EXPECT_EQ(!orphan("lonely.html"), c.remappedAfterSave);
        if (!c.remappedAfterSave) {
            EXPECT_TRUE(prompt.messages.empty());
            // Back in front, the regular look takes it up.
            session.lookForChanges();
            EXPECT_FALSE(orphan("lonely.html"));
        }
        EXPECT_EQ(prompt.messages, c.messages);
        EXPECT_FALSE(session.project()->editorSaveFlag());
        EXPECT_NE(test::readFile(path("index.wsm")).find("lonely.html"), std::string::npos);
    }
}

// What the program writes inside a busy scope is its own doing; what
// another program writes in the background is taken up with its message.
TEST_F(ProjectSessionTest, TheWatchIsPausedForTheProgramsOwnChanges) {
    createProject();
    session.applicationActivated(false);
    ASSERT_NE(session.watcher(), nullptr);
    {
        ProjectSession::BusyScope busy(session);
        dir.write("site/made.html", page({}));
        dir.write("site/a.html", page({"made.html"}));
        // Busy: the regular look waits.
        session.lookForChanges();
    }
    session.applicationActivated(true);
    EXPECT_EQ(session.watcher(), nullptr);
    EXPECT_FALSE(session.takeOutsideChanges());
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(session.project()->recordForKey(path("made.html")), nullptr);

    session.applicationActivated(false);
    outside("printf '<a href=\"../lonely.html\">l</a>' > '" + path("sub/b.html") + "'");
    outside("printf 'x' > '" + path("new.html") + "'");
    session.applicationActivated(true);
    EXPECT_TRUE(listener.later.empty());
    {
        // While busy the look waits for the command to end.
        ProjectSession::BusyScope busy(session);
        session.lookForChanges();
        EXPECT_TRUE(prompt.messages.empty());
    }
    listener.calls.clear();
    session.lookForChanges();
    EXPECT_EQ(prompt.messages, std::vector<std::string>{watcher_text::kOutsideChanges});
    EXPECT_NE(session.project()->recordForKey(path("new.html")), nullptr);
    EXPECT_NE(session.project()->recordForKey(path("made.html")), nullptr);
    EXPECT_FALSE(orphan("lonely.html"));
    EXPECT_FALSE(session.project()->fullRemapFlag());
    EXPECT_EQ(listener.calls.back(), "remapEnded");
    // Kept at once.
    EXPECT_NE(test::readFile(path("index.wsm")).find("lonely.html"), std::string::npos);
    // Taken once.
    EXPECT_FALSE(session.takeOutsideChanges());
}

// The web root must hold the home page's folder; it is kept for the project
// file and the site is mapped again from it.
TEST_F(ProjectSessionTest, TheWebRootMustHoldTheHomePagesFolder) {
    dir.write("site/shared/logo.png", "png");
    dir.write("site/docs/index.html", "<a href=\"/shared/logo.png\">l</a>");
    ASSERT_TRUE(session.createFromHomePage(path("docs/index.html"), context));
    const std::string docs = path("docs");
    const std::string site = (dir.path() / "site").string();
    const auto brokenLogo = [&] {
        const SiteFile* logo = session.project()->recordForKey(path("shared/logo.png"));
        return !logo || logo->isBroken();
    };
    ASSERT_TRUE(brokenLogo());
    struct Case {
        std::string folder;
        bool taken;
        std::string rootAfter;
        bool logoBroken;
    };
    const Case cases[] = {
        {path("shared"), false, docs, true},
        {site, true, site, false},
        {"", true, docs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        listener.calls.clear();
        prompt.messages.clear();
        EXPECT_EQ(session.setWebRoot(c.folder), c.taken);
        EXPECT_EQ(session.project()->webRootFolder(), c.rootAfter);
        EXPECT_EQ(brokenLogo(), c.logoBroken);
        if (c.taken) {
            EXPECT_TRUE(prompt.messages.empty());
            EXPECT_EQ(storedWebRoot(session.project()->projectFilePath()), c.folder);
            EXPECT_EQ(listener.calls.back(), "remapEnded");
        } else {
            EXPECT_EQ(prompt.messages, std::vector<std::string>{"The folder \"" + c.folder +
                                                                "\" does not hold the home page's folder \"" + docs +
                                                                "\".\nThe site root must be that folder or one above "
                                                                "it."});
            EXPECT_TRUE(listener.calls.empty());
        }
    }
}

}  // namespace
}  // namespace corvell
