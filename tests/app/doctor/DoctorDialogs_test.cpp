// The broken-link and orphan search dialogs and the Fix Broken Links dialog
// on a real site in a temporary folder; questions answered from a script.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/AppTestFiles.h"

#include "app/doctor/FixBrokenLinksDialog.h"
#include "app/doctor/SiteSearchDialog.h"
#include "common/PrivateHome.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/Pocket.h"
#include "project/ScriptedPrompt.h"

using namespace corvell;
using corvell::test::readAll;
using corvell::test::writeFile;

namespace {

// Drives the site search and link repair dialogs against small sites written to a temporary
// folder, then checks the dialogs, the project's records and pockets, and the pages on disk. The
// usual path is to write pages, map them into a CProject starting from index.html, open a dialog
// on it and let the event loop run until the search reports that it has finished. Dialog messages
// and questions go to a scripted prompt that the project context points to, so the tests read back
// what was said. Where a call blocks in a modal dialog, a timer armed beforehand acts on that
// dialog from inside its event loop.
QByteArray page(const QStringList& links) {
    QByteArray html = "<html><head><title>t</title></head><body>\n";
    for (const QString& l : links) html += "<a href=\"" + l.toUtf8() + "\">x</a>\n";
    return html + "</body></html>\n";
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every run
// starts with an empty folder and a fresh prompt. The private home is shared by the whole run.
class DoctorDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void brokenSearchFinishes_data();
    void brokenSearchFinishes();
    void brokenFragmentsAreListedBesideTheTargets();
    void orphanSearchFillsThePocket();
    void fixDialogCountsAndCloses();
    void fixDialogRefusesMissingTarget();
    void browseStartsInTheBrokenLinksFolder_data();
    void browseStartsInTheBrokenLinksFolder();
    void fixFromTheResultListIsKeptAtOnce();

private:
    // Record keys are absolute file paths as std::string, so this is also the key to pass to
    // recordForKey(). It needs the folder that init() creates.
    std::string path(const QString& relative) const { return (m_site->path() + "/" + relative).toStdString(); }
    std::unique_ptr<CProject> openProject(bool withBrokenLink);

    test::PrivateHome m_home;
    // Held by pointer so that init() can replace it; the assignment deletes the previous test's
    // folder with its pages.
    std::unique_ptr<QTemporaryDir> m_site;
    // Projects keep a pointer to this object through their context. init() assigns a new value
    // into it and leaves its address unchanged.
    test::ScriptedPrompt m_prompt;
};

void DoctorDialogsTest::initTestCase() { QVERIFY(m_home.isValid()); }

void DoctorDialogsTest::init() {
    m_site = std::make_unique<QTemporaryDir>();
    m_prompt = test::ScriptedPrompt();
}

// Fails the test that just ran if the prompt flagged something the script did not foresee, even
// when the test's own checks passed.
void DoctorDialogsTest::cleanup() { QVERIFY(!m_prompt.unexpected); }

// index.html and a.html link to sub/missing.html (when asked for);
// sub/there.html exists; old.html is linked from nowhere.
std::unique_ptr<CProject> DoctorDialogsTest::openProject(bool withBrokenLink) {
    const QString dir = m_site->path();
    // With the broken link, two pages name the same target: one broken target with two referrers.
    // The searches therefore count 1 while the fix dialog lists 2 pages.
    writeFile(dir + "/index.html", withBrokenLink ? page({"sub/missing.html", "a.html"}) : page({"a.html"}));
    writeFile(dir + "/a.html",
              withBrokenLink ? page({"sub/missing.html", "sub/there.html"}) : page({"sub/there.html"}));
    writeFile(dir + "/sub/there.html", page({"../index.html"}));
    // Linking out to index.html does not make this page reachable. Nothing links to it, which is
    // what makes it the one orphan.
    writeFile(dir + "/old.html", page({"index.html"}));
    ProjectContext context;
    context.prompt = &m_prompt;
    auto project = std::make_unique<CProject>(context);
    // A null return lets the caller fail with QVERIFY, since a QVERIFY here could not return a
    // project.
    if (!project->createFromFile(path("index.html"))) return nullptr;
    return project;
}

void DoctorDialogsTest::brokenSearchFinishes_data() {
    QTest::addColumn<bool>("broken");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("detail");
    QTest::newRow("one broken") << true << "Found 1 broken links."
                                << "Double-click the individual broken links to fix them.";
    // The empty detail means that the label showing the current file during the search must be
    // cleared at the end.
    QTest::newRow("none") << false << "There were no broken links found."
                          << "";
}

void DoctorDialogsTest::brokenSearchFinishes() {
    QFETCH(bool, broken);
    QFETCH(QString, heading);
    QFETCH(QString, detail);
    auto project = openProject(broken);
    QVERIFY(project);
    SiteFile* home = project->recordForKey(path("index.html"));
    // Seeds a pocket of the same name holding the home page, so the end of the test can tell a
    // replaced pocket from an untouched one.
    project->createPocket(kBrokenLinksPocket, std::vector<SiteFile*>{home});

    BrokenLinksDialog dialog(*project, m_prompt);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("Zevo Vezaru - Find Broken Links"));
    QCOMPARE(dialog.pocketButton()->text(), QString("Put in &Pocket"));
    // The worker's reports are queued: nothing is finished before the loop runs.
    QCOMPARE(dialog.headingLabel()->text(), QString("Searching for broken links..."));
    QVERIFY(!dialog.isFinished());
    QVERIFY(!dialog.pocketButton()->isEnabled());
    // Closing is refused while the search is running: reject() returns and the dialog is still up.
    dialog.reject();
    QVERIFY(dialog.isVisible());

    // QTRY_VERIFY runs the event loop while it waits, and that is what delivers the worker's
    // queued reports.
    QTRY_VERIFY(dialog.isFinished());
    QCOMPARE(dialog.headingLabel()->text(), heading);
    QCOMPARE(dialog.currentFileLabel()->text(), detail);
    QCOMPARE(dialog.pocketButton()->isEnabled(), broken);
    QCOMPARE(dialog.list()->count(), broken ? 1 : 0);
    if (broken) QCOMPARE(dialog.list()->item(0)->text(), QString::fromStdString(path("sub/missing.html")));

    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The dialog only collects the records; filling the pocket is this separate call after it has
    // been accepted.
    putInPocket(*project, kBrokenLinksPocket, dialog.found());
    // Still one pocket in both rows: results go into the pocket that already has the name, not
    // into a second one. The size is checked before front() is used below.
    QCOMPARE(project->pockets().size(), std::size_t(1));
    const Pocket& pocket = *project->pockets().front();
    // Found records replace the old entry and are not added to it: with one broken link the count
    // is 1, not 2.
    QCOMPARE(pocket.count(), std::size_t(1));
    // With nothing found the old pocket stays as it was.
    QCOMPARE(pocket.entries()[0].file->key(), broken ? path("sub/missing.html") : path("index.html"));
}

// Links to a place their page does not hold are listed below the broken
// targets once the search has finished; with none the list stays hidden.
void DoctorDialogsTest::brokenFragmentsAreListedBesideTheTargets() {
    const QString dir = m_site->path();
    // Three fragment links, of which one is bad: guide.html#setup matches the id in guide.html,
    // #top-of-page matches this page's own heading, and guide.html#nowhere matches nothing.
    writeFile(dir + "/index.html",
              "<h1 id=\"top-of-page\">T</h1><a href=\"guide.html#setup\">s</a>"
              "<a href=\"guide.html#nowhere\">n</a><a href=\"#top-of-page\">t</a>");
    writeFile(dir + "/guide.html", "<h2 id=\"setup\">Setup</h2>");
    ProjectContext context;
    context.prompt = &m_prompt;
    CProject project(context);
    QVERIFY(project.createFromFile(path("index.html")));
    BrokenLinksDialog dialog(project, m_prompt);
    dialog.show();
    QTRY_VERIFY(dialog.isFinished());
    // Waited for separately, because the fragment list may be filled a little after isFinished()
    // turns true.
    QTRY_COMPARE(dialog.fragmentList()->count(), 1);
    QVERIFY(dialog.fragmentList()->isVisible());
    // Only the start of the line is compared, so whatever follows the first referring page is left
    // open.
    QVERIFY(dialog.fragmentList()->item(0)->text().startsWith(QString::fromStdString(path("guide.html")) +
                                                              "#nowhere  (linked from " +
                                                              QString::fromStdString(path("index.html"))));
    // guide.html itself exists, so a bad fragment is no broken target: the main list stays empty
    // and there is nothing to put in a pocket.
    QCOMPARE(dialog.list()->count(), 0);
    QVERIFY(!dialog.pocketButton()->isEnabled());
    dialog.reject();

    // Writes over index.html in the same folder. guide.html stays on disk, but no page links to it
    // any more.
    auto clean = openProject(false);
    QVERIFY(clean);
    BrokenLinksDialog none(*clean, m_prompt);
    none.show();
    QTRY_VERIFY(none.isFinished());
    // Gives a late fragment report one more chance to arrive, so that the zero below is not just a
    // look taken too early.
    QCoreApplication::processEvents();
    QCOMPARE(none.fragmentList()->count(), 0);
    QVERIFY(!none.fragmentList()->isVisible());
    none.reject();
}

void DoctorDialogsTest::orphanSearchFillsThePocket() {
    auto project = openProject(false);
    QVERIFY(project);
    OrphanFilesDialog dialog(*project, m_prompt);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("Zevo Vezaru - Find Orphan Files"));
    QCOMPARE(dialog.headingLabel()->text(), QString("Searching your project for orphan files."));
    // OK is refused during the search just as Cancel is in the broken link dialog.
    dialog.accept();
    QVERIFY(dialog.isVisible());

    QTRY_VERIFY(dialog.isFinished());
    // index.html, a.html and sub/there.html are each linked from some page, which leaves old.html.
    QCOMPARE(dialog.headingLabel()->text(), QString("Found 1 orphan files."));
    QCOMPARE(dialog.currentFileLabel()->text(), QString("They will be placed in the pocket named \"Orphan Files\""));
    QVERIFY(dialog.pocketButton()->isEnabled());
    QCOMPARE(dialog.list()->count(), 1);
    QCOMPARE(dialog.list()->item(0)->text(), QString::fromStdString(path("old.html")));
    // Once the search is over the same call does close the dialog.
    dialog.reject();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void DoctorDialogsTest::fixDialogCountsAndCloses() {
    auto project = openProject(true);
    QVERIFY(project);
    // A link target that is not on disk still has a record in the map, under the path it would
    // have.
    SiteFile* broken = project->recordForKey(path("sub/missing.html"));
    QVERIFY(broken);
    // The dialog is handed the project and no record, so the current record has to be set first to
    // tell it which broken link to repair.
    project->setCurrentRecord(broken);

    FixBrokenLinksDialog dialog(*project, m_prompt, false);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("Zevo Vezaru - Fix Broken Links"));
    QCOMPARE(dialog.referencedByLabel()->text(),
             QString("The Broken Link \"missing.html\" is referenced by the following files:"));
    QCOMPARE(dialog.targetEdit()->text(), QString::fromStdString(path("sub/missing.html")));
    QCOMPARE(dialog.list()->count(), 2);
    // Both referring pages start out selected, so pressing Fix straight away would repair them
    // all. The test clears the selection to reach the partial case.
    QCOMPARE(dialog.list()->selectedItems().size(), 2);
    QVERIFY(dialog.fixButton()->isEnabled());
    dialog.list()->clearSelection();
    QVERIFY(!dialog.fixButton()->isEnabled());

    // One of the two pages: the dialog stays open and says how many.
    QListWidgetItem* a = dialog.list()->findItems(QString::fromStdString(path("a.html")), Qt::MatchExactly).value(0);
    // value(0) gives null when no line matches, so a wrong list fails here and not in the call
    // below.
    QVERIFY(a);
    a->setSelected(true);
    QVERIFY(dialog.fixButton()->isEnabled());
    // A bare name is taken relative to the broken target's folder: there.html exists under sub and
    // not beside a.html, yet it is accepted.
    dialog.targetEdit()->setText("there.html");
    QTest::mouseClick(dialog.fixButton(), Qt::LeftButton);
    QCOMPARE(m_prompt.messages.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(m_prompt.messages[0].text),
             QString("The selected referencing file has been repaired."));
    QCOMPARE(QString::fromStdString(m_prompt.messages[0].title), QString("Zevo Vezaru"));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.list()->count(), 1);
    QCOMPARE(dialog.list()->item(0)->text(), QString::fromStdString(path("index.html")));
    // Read from disk: the selected page is rewritten and the other one is left alone, still
    // holding the broken link.
    QVERIFY(!readAll(QString::fromStdString(path("a.html"))).contains("missing.html"));
    QVERIFY(readAll(QString::fromStdString(path("index.html"))).contains("missing.html"));

    // The rest: every reference repaired, the dialog closes with OK.
    dialog.list()->item(0)->setSelected(true);
    // index.html is now the last referrer. Repairing it leaves nothing to do, which is why this
    // click closes the dialog and the first one did not.
    QTest::mouseClick(dialog.fixButton(), Qt::LeftButton);
    QCOMPARE(QString::fromStdString(m_prompt.messages.back().text),
             QString("All references to the broken link have been repaired."));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    // The repaired target is no longer the project's current record once its last reference has
    // gone.
    QCOMPARE(project->currentRecord(), nullptr);
    QVERIFY(!readAll(QString::fromStdString(path("index.html"))).contains("missing.html"));
}

void DoctorDialogsTest::fixDialogRefusesMissingTarget() {
    auto project = openProject(true);
    QVERIFY(project);
    project->setCurrentRecord(project->recordForKey(path("sub/missing.html")));
    // Taken before the attempt so that the page can be compared byte for byte afterwards.
    const QByteArray before = readAll(QString::fromStdString(path("a.html")));
    FixBrokenLinksDialog dialog(*project, m_prompt, false);
    dialog.show();
    dialog.targetEdit()->setText("nothere.html");
    dialog.fix();
    QCOMPARE(m_prompt.messages.size(), std::size_t(1));
    // The message quotes the name as it was typed, not the full path it was resolved to.
    QCOMPARE(QString::fromStdString(m_prompt.messages[0].text), QString("The file nothere.html does not exist\n"));
    QVERIFY(dialog.isVisible());
    // A refused target leaves both pages listed, so the user can correct the field and try again.
    QCOMPARE(dialog.list()->count(), 2);
    QCOMPARE(readAll(QString::fromStdString(path("a.html"))), before);

    // An address, not validated: applied without any fetch.
    m_prompt.push(Answer::No);
    dialog.targetEdit()->setText("http://example.com/new.html");
    dialog.fix();
    // The queued No answers this question. It declines the fetch and not the repair: the dialog
    // still closes as accepted and the address is written to the pages.
    QCOMPARE(QString::fromStdString(m_prompt.questions.back().text),
             QString::fromStdString("Do you want to validate this link?\n\nValidating fetches "
                                    "http://example.com/new.html to see that it answers, before the links to " +
                                    path("sub/missing.html") + " are changed to it."));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(readAll(QString::fromStdString(path("a.html"))).contains("http://example.com/new.html"));
}

void DoctorDialogsTest::browseStartsInTheBrokenLinksFolder_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("want");  // relative to the site, "" for the site itself
    // sub exists because the test writes sub/there.html, so the chooser can open where the missing
    // file belongs.
    QTest::newRow("the target's folder is there") << "sub/missing.html"
                                                  << "sub";
    // No folder named gone is ever made, so the start falls back to pages, the folder of the page
    // holding the link.
    QTest::newRow("the target's folder is gone") << "gone/missing.html"
                                                 << "pages";
}

// The file chooser opened by Browse starts where the missing file was
// meant to be, or beside the page that links to it.
void DoctorDialogsTest::browseStartsInTheBrokenLinksFolder() {
    QFETCH(QString, target);
    QFETCH(QString, want);
    const QString dir = m_site->path();
    writeFile(dir + "/index.html", page({"pages/a.html"}));
    writeFile(dir + "/pages/a.html", page({"../" + target}));
    // Written for the sake of its folder; no page links to it.
    writeFile(dir + "/sub/there.html", page({}));
    ProjectContext context;
    context.prompt = &m_prompt;
    CProject project(context);
    QVERIFY(project.createFromFile(path("index.html")));
    SiteFile* broken = project.recordForKey(path(target));
    QVERIFY(broken);
    project.setCurrentRecord(broken);
    FixBrokenLinksDialog dialog(project, m_prompt, false);
    dialog.show();
    QPushButton* browse = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == "&Browse...") browse = b;
    QVERIFY(browse);
    // Stays empty if no chooser appears, and the comparison below then fails.
    QString shown;
    QTimer closer;
    // click() below does not return while the chooser is open, so this timer does the work from
    // the chooser's own event loop. It repeats because the chooser may not be up at the first
    // tick.
    connect(&closer, &QTimer::timeout, this, [&] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser) return;
        shown = chooser->directory().absolutePath();
        // Cancelling the chooser is what lets click() return.
        chooser->reject();
    });
    closer.start(10);
    browse->click();
    closer.stop();
    // The folder is checked twice: where the chooser really opened, and what the dialog reports as
    // its start folder.
    QCOMPARE(shown, QDir(dir + "/" + want).absolutePath());
    QCOMPARE(dialog.browseStartFolder(), QDir(dir + "/" + want).absolutePath());
    // Cancelled: the field keeps the broken link.
    QCOMPARE(dialog.targetEdit()->text().toStdString(), path(target));
}

// Each fix from the result list maps the site again and is saved at once:
// the project on disk agrees with the pages while the list is still open.
void DoctorDialogsTest::fixFromTheResultListIsKeptAtOnce() {
    auto project = openProject(true);
    QVERIFY(project);
    // Creating a project already gives it a file path, which the save() in the callback relies on.
    QVERIFY(!project->projectFilePath().empty());
    BrokenLinksDialog dialog(*project, m_prompt);
    int saves = 0;
    // Stands in for the window, which saves after each fix. A failed QVERIFY in here leaves just
    // the callback, but the test is still marked as failed.
    dialog.setAfterFix([&] {
        ++saves;
        QVERIFY(project->save());
    });
    dialog.show();
    QTRY_VERIFY(dialog.isFinished());
    QCOMPARE(dialog.list()->count(), 1);

    // The fix dialog runs modally over the list; repair every page from it.
    bool sawFixDialog = false;
    // Armed before fixLine(), which blocks while the fix dialog is open; the timer then fires
    // inside that dialog's loop.
    QTimer::singleShot(0, [&] {
        auto* fix = qobject_cast<FixBrokenLinksDialog*>(QApplication::activeModalWidget());
        if (!fix) return;
        sawFixDialog = true;
        QCOMPARE(fix->list()->selectedItems().size(), 2);
        fix->targetEdit()->setText("there.html");
        fix->fix();
        // If the fix did not close the dialog, it is closed here so that fixLine() can return and
        // the checks can report.
        if (fix->isVisible()) fix->reject();
    });
    dialog.fixLine(dialog.list()->item(0));
    QVERIFY(sawFixDialog);
    QCOMPARE(QString::fromStdString(m_prompt.messages.back().text),
             QString("All references to the broken link have been repaired."));
    QVERIFY(dialog.repaired());
    QCOMPARE(dialog.list()->count(), 0);
    QVERIFY(!dialog.pocketButton()->isEnabled());
    QVERIFY(dialog.found().empty());
    // One save for one fix, although two pages were rewritten.
    QCOMPARE(saves, 1);
    QVERIFY(findBrokenTargets(*project).empty());
    QCOMPARE(project->recordForKey(path("sub/missing.html")), nullptr);
    {
        // The second project gets its own prompt, so anything it says does not mix with the
        // messages of the dialogs under test.
        test::ScriptedPrompt quiet;
        ProjectContext context;
        context.prompt = &quiet;
        CProject saved(context);
        QVERIFY(saved.open(project->projectFilePath()));
        QVERIFY(findBrokenTargets(saved).empty());
        // Shows that pages were really loaded; an empty project would also have no broken targets.
        QVERIFY(saved.recordForKey(path("a.html")));
    }
    QVERIFY(dialog.isVisible());

    // Leaving the list with Cancel does not undo repairs already made, as the two checks below
    // confirm.
    dialog.reject();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(findBrokenTargets(*project).empty());
    QCOMPARE(project->recordForKey(path("sub/missing.html")), nullptr);
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(DoctorDialogsTest)
#include "DoctorDialogs_test.moc"
