// Commands offered where the user sees the files. "Fix Broken Link..." in
// the pocket view's context menu opens the fix dialog for that target; after
// the fix the pages link to the new target, no link is broken, the pocket
// is still there, the Web View is drawn again and the saved project agrees.
// The Web View's menu offers only what the window can do, and Properties
// shows a file as it is on disk.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/AppTestFiles.h"

#include "app/CMainFrame.h"
#include "app/doctor/FixBrokenLinksDialog.h"
#include "app/doctor/SiteSearchDialog.h"
#include "app/external/ExternalLinksDialog.h"
#include "app/panels/CBagView.h"
#include "app/panels/CTreeProjectView.h"
#include "app/panels/PropertiesDialog.h"
#include "common/PrivateHome.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/ScriptedPrompt.h"
#include "views/CHyperviewView.h"
#include "views/WebViewTree.h"

using namespace corvell;
using corvell::test::readAll;
using corvell::test::writeFile;

// Runs link repairs the way a user reaches them, from a main window's pocket view, its commands
// and its Web View menu, and compares the window, the pages and the saved project afterwards. Each
// test writes a small site, loads settings from the private home, builds a CMainFrame and gives it
// the scripted prompt before creating a project from index.html. Commands that open modal dialogs
// block, so a timer set up first finds the active dialog, works it and closes it. Results are
// carried out of those callbacks in local variables and checked once the command has returned.
class FixFromViewsTest : public QObject {
    Q_OBJECT

    test::PrivateHome m_home;
    // Used by the pocket view test; the other tests make folders of their own, so their pages do
    // not mix with these.
    QTemporaryDir m_site;
    test::ScriptedPrompt m_prompt;

private slots:
    void initTestCase() { QVERIFY(m_home.isValid()); }

    void fixFromThePocketView() {
        const QString dir = m_site.path();
        // Two different broken targets: sub/missing.html, linked from both pages, and gone.html,
        // linked from this one. Only the first is repaired, so the second shows what a fix must
        // leave alone.
        writeFile(dir + "/index.html",
                  "<a href=\"sub/missing.html\">m</a> <a href=\"a.html\">a</a> <a href=\"gone.html\">g</a>\n");
        writeFile(dir + "/a.html", "<a href=\"sub/missing.html\">m</a> <a href=\"sub/there.html\">t</a>\n");
        writeFile(dir + "/sub/there.html", "<a href=\"../index.html\">home</a>\n");
        const Environment env = processEnvironment();
        // The profile is read from the place the environment gives, with the private home passed
        // along as the home folder. The empty callback discards the strings it is handed.
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
        // Set before the project is created, so that anything asked from here on reaches the
        // script and does not wait for a user.
        frame.setPrompt(&m_prompt);
        QVERIFY(frame.newProjectFromFile(dir + "/index.html"));
        CProject& project = *frame.project();
        SiteFile* missing = project.recordForKey((dir + "/sub/missing.html").toStdString());
        SiteFile* gone = project.recordForKey((dir + "/gone.html").toStdString());
        // The pointers are tested before they are used: a target missing from the map fails here
        // without being dereferenced.
        QVERIFY(missing && missing->isBroken() && gone && gone->isBroken());
        // The order matters: missing.html goes in first and is therefore the first child looked up
        // in the tree below.
        project.createPocket("Broken links", std::vector<SiteFile*>{missing, gone});

        CBagView* bag = frame.pocketView();
        QCOMPARE(bag->topLevelItemCount(), 1);
        // Pockets are the top-level items of this tree and their entries are the children.
        QTreeWidgetItem* entry = bag->topLevelItem(0)->child(0);
        QVERIFY(entry && entry->text(0).contains("missing.html"));
        // The menu is built without a parent and without being shown, so the caller owns it and
        // has to delete it.
        std::unique_ptr<QMenu> menu(bag->buildContextMenu(entry, nullptr));
        // Looked up by object name, which does not depend on the text shown in the menu.
        QAction* fix = menu->findChild<QAction*>("FixBrokenLink");
        QVERIFY(fix && fix->isEnabled());
        std::unique_ptr<QMenu> onPocket(bag->buildContextMenu(bag->topLevelItem(0), nullptr));
        // On the pocket itself the action is present but disabled, since no single target is meant
        // there.
        QVERIFY(!onPocket->findChild<QAction*>("FixBrokenLink")->isEnabled());

        bool sawDialog = false;
        // trigger() below opens the fix dialog modally and returns after it closes, so this has to
        // be queued first. Without a fix dialog the flag stays false and the test fails.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<FixBrokenLinksDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            sawDialog = true;
            QCOMPARE(dialog->list()->selectedItems().size(), 2);
            // Taken relative to the folder of the broken target, so the pages in the site's root
            // end up with sub/there.html.
            dialog->targetEdit()->setText("there.html");
            dialog->fix();
            if (dialog->isVisible()) dialog->reject();
        });
        fix->trigger();
        QVERIFY(sawDialog);

        QVERIFY(readAll(dir + "/index.html").contains("href=\"sub/there.html\""));
        // a.html already had a link to sub/there.html, labelled t. Including the label m in the
        // match proves that the repaired link is the one meant.
        QVERIFY(readAll(dir + "/a.html").contains("href=\"sub/there.html\">m</a>"));
        // The other broken link is still broken and still in its pocket.
        QCOMPARE(findBrokenTargets(*frame.project()).size(), size_t(1));
        QCOMPARE(frame.project()->pockets().size(), size_t(1));
        QCOMPARE(bag->topLevelItemCount(), 1);
        // The pocket went from two entries to one: the repaired target dropped out while gone.html
        // survived the new mapping of the site.
        QCOMPARE(bag->topLevelItem(0)->childCount(), 1);
        QVERIFY(bag->topLevelItem(0)->child(0)->text(0).contains("gone.html"));
        QVERIFY(frame.webView()->tree() != nullptr);  // drawn again after the remap

        // The saved project is the repaired one.
        test::ScriptedPrompt quiet;
        ProjectContext context;
        context.prompt = &quiet;
        CProject saved(context);
        // The project file is named after the home page and lies beside it. The test does not call
        // save() itself, so what is read here was written by the fix.
        QVERIFY(saved.open((dir + "/index.wsp").toStdString()));
        // The one left is gone.html, the same as in the open project.
        QCOMPARE(findBrokenTargets(saved).size(), size_t(1));
        QCOMPARE(saved.pockets().size(), size_t(1));
    }

    // A fix made from the Broken Links list is on disk before the list
    // closes: a second project opened from the project file, and the command
    // line's check, find nothing broken while the dialog is still up.
    void fixFromTheBrokenLinksListIsSavedAtOnce() {
        QTemporaryDir site;
        const QString dir = site.path();
        writeFile(dir + "/index.html", "<a href=\"sub/missing.html\">m</a> <a href=\"a.html\">a</a>\n");
        writeFile(dir + "/a.html", "<a href=\"sub/missing.html\">m</a> <a href=\"sub/there.html\">t</a>\n");
        writeFile(dir + "/sub/there.html", "<a href=\"../index.html\">home</a>\n");
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
        frame.setPrompt(&m_prompt);
        QVERIFY(frame.newProjectFromFile(dir + "/index.html"));
        const QString projectFile = dir + "/index.wsp";

        bool checked = false;
        QByteArray cliOutput;
        int cliExit = -1;
        // Start values that cannot pass for success: 99 broken targets and exit code -1 fail the
        // checks below if the callback never gets as far as setting them.
        std::size_t savedBroken = 99;
        // The dialog may come up after other events of the command: look for it until it does.
        QTimer poll;
        // runCommand() blocks in the list's modal loop, so everything up to the end of this lambda
        // happens while the list is open.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* list = qobject_cast<BrokenLinksDialog*>(QApplication::activeModalWidget());
            if (!list) return;
            // Stopped before the waits below, which run the event loop: another tick would
            // otherwise enter this lambda a second time.
            poll.stop();
            // Closed however the checks below end, so that the command returns.
            const std::unique_ptr<BrokenLinksDialog, void (*)(BrokenLinksDialog*)> closer(
                list, [](BrokenLinksDialog* d) { d->reject(); });
            QTRY_VERIFY(list->isFinished());
            QCOMPARE(list->list()->count(), 1);
            // A second modal level: fixLine() opens the fix dialog over the list and blocks, so
            // its helper is queued before the call.
            QTimer::singleShot(0, [&] {
                auto* fix = qobject_cast<FixBrokenLinksDialog*>(QApplication::activeModalWidget());
                if (!fix) return;
                fix->targetEdit()->setText("there.html");
                fix->fix();
                if (fix->isVisible()) fix->reject();
            });
            list->fixLine(list->list()->item(0));
            // The point of the test: the list is still open while the project file is read by
            // others.
            QVERIFY(list->isVisible());
            test::ScriptedPrompt quiet;
            ProjectContext context;
            context.prompt = &quiet;
            CProject saved(context);
            QVERIFY(saved.open(projectFile.toStdString()));
            savedBroken = findBrokenTargets(saved).size();
            QProcess cli;
            // CORVELL_CLI is set by the build and names the program to run. Arguments are passed
            // as a list, so a path with spaces needs no quoting.
            cli.start(QStringLiteral(CORVELL_CLI), {QStringLiteral("check"), projectFile});
            // Waits up to 60 seconds, and also gives false if the program could not be started.
            QVERIFY(cli.waitForFinished(60000));
            // Both streams are joined, so a mention of the missing page is noticed wherever it is
            // printed.
            cliOutput = cli.readAllStandardOutput() + cli.readAllStandardError();
            cliExit = cli.exitCode();
            // Set last. A failed check above returns from the lambda early, and the flag then
            // still reads false after the command.
            checked = true;
        });
        poll.start(20);
        frame.runCommand(cmd::BrokenLinks);
        QVERIFY(checked);
        QCOMPARE(savedBroken, std::size_t(0));
        // Prints the program's own output when the check fails.
        QVERIFY2(cliExit == 0 && !cliOutput.contains("missing.html"), cliOutput.constData());
    }

    // The External Links dialog leaves the project panel and the Web View
    // drawn under it, and a fix made from it (which maps the site again)
    // shows the new map in both while the dialog is still open.
    void viewsStayDrawnUnderTheExternalLinksDialog() {
        QTemporaryDir site;
        const QString dir = site.path();
        writeFile(dir + "/index.html", "<a href=\"a.html\">a</a> <a href=\"gone.html\">g</a>\n");
        writeFile(dir + "/a.html", "<a href=\"index.html\">home</a>\n");
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
        frame.setPrompt(&m_prompt);
        frame.resize(900, 700);
        frame.show();
        // The views are checked as drawn, so the window has to be really on screen before the
        // project is opened.
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(frame.newProjectFromFile(dir + "/index.html"));
        QVERIFY(frame.webView()->tree());

        bool sawDialog = false;
        bool drawnBefore = false;
        bool drawnAfterRemap = false;
        bool panelAfterRemap = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<ExternalLinksDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // The same guard against re-entry as in the test above: the wait for the search runs
            // the event loop.
            poll.stop();
            sawDialog = true;
            const std::unique_ptr<ExternalLinksDialog, void (*)(ExternalLinksDialog*)> closer(
                dialog, [](ExternalLinksDialog* d) { d->stopOrClose(); });
            QTRY_VERIFY(dialog->isFinished());
            // Three nodes: index.html, a.html and the broken gone.html. The link from a.html back
            // home adds none.
            drawnBefore = frame.webView()->tree() && frame.webView()->tree()->nodeCount() == 3;
            // The remap a fix makes, with the dialog open.
            frame.project()->remap();
            // The tree is fetched from the view again and not kept from before, since mapping the
            // site draws it anew.
            drawnAfterRemap = frame.webView()->tree() && frame.webView()->tree()->nodeCount() == 3;
            panelAfterRemap = frame.projectPanel()->topLevelItemCount() > 0;
        });
        poll.start(20);
        // Returns after the callback has closed the dialog; the checks after it repeat that both
        // views are still filled then.
        frame.runCommand(cmd::ExternalLinks);
        QVERIFY(sawDialog);
        QVERIFY(drawnBefore);
        QVERIFY(drawnAfterRemap);
        QVERIFY(panelAfterRemap);
        QVERIFY(frame.webView()->tree());
        QVERIFY(frame.projectPanel()->topLevelItemCount() > 0);
    }

    void webViewMenuAndProperties() {
        QTemporaryDir site;
        const QString dir = site.path();
        writeFile(dir + "/index.html", "<a href=\"a.html\">a</a> <a href=\"gone.html\">g</a>\n");
        // Five bytes without a line end, which the Size check below relies on.
        writeFile(dir + "/a.html", "hello");
        // Set explicitly so that the expected rw-r----- does not depend on the umask: read and
        // write for the owner, read for the group, nothing for others.
        QFile::setPermissions(dir + "/a.html", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
        frame.setPrompt(&m_prompt);
        frame.resize(900, 700);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(frame.newProjectFromFile(dir + "/index.html"));
        CHyperviewView* view = frame.webView();
        QVERIFY(view->tree());
        // Selects the named file alone, asks the view for the menu at that node's position and
        // returns the texts of the enabled actions. A disabled action and an absent one look the
        // same to the checks below.
        const auto menuAt = [&](const QString& name) {
            const SiteFile* record = frame.project()->recordForKey((dir + "/" + name).toStdString());
            frame.project()->clearSelection();
            frame.project()->select(const_cast<SiteFile*>(record));
            // The position comes from the tree's own layout, so the menu is requested on the node
            // itself, as a right click there would do.
            const QPoint at = view->tree()->GetNodePosition(view->tree()->nodeFor(record));
            QStringList on;
            std::unique_ptr<QMenu> menu = view->contextMenu(at);
            for (QAction* action : menu->actions())
                if (!action->isSeparator() && action->isEnabled()) on << action->text();
            return on;
        };
        // A page is edited and browsed; a broken target neither.
        const QStringList page = menuAt("a.html");
        // The ampersands mark the keyboard shortcuts and are part of the action's text, so they
        // have to be in the strings compared.
        QVERIFY(page.contains("&Edit File") && page.contains("&View in Browser"));
        QVERIFY(page.contains("P&roperties") && page.contains("&Show All Links"));
        QVERIFY(!page.contains("&Fix Broken Link..."));
        const QStringList broken = menuAt("gone.html");
        QVERIFY(broken.contains("&Fix Broken Link...") && !broken.contains("P&roperties"));
        QVERIFY(!broken.contains("&Edit File") && !broken.contains("&View in Browser"));

        PropertiesDialog properties(dir + "/a.html", "text/html");
        QCOMPARE(properties.valueOf("Name:"), QString("a.html"));
        QCOMPARE(properties.valueOf("Type:"), QString("text/html"));
        // Only the exact byte count at the end is fixed; the wording in front of it is left open.
        QVERIFY(properties.valueOf("Size:").endsWith("(5 bytes)"));
        QCOMPARE(properties.valueOf("Permissions:"), QString("rw-r-----"));
        QVERIFY(!properties.valueOf("Modified:").isEmpty());
        // For a file that is not on disk the dialog can still be built, and its Size row says so
        // instead of giving a number.
        PropertiesDialog gone(dir + "/gone.html", "");
        QCOMPARE(gone.valueOf("Size:"), QString("The file cannot be found."));
        frame.close();
    }
};

QTEST_MAIN(FixFromViewsTest)
#include "FixFromViews_test.moc"
