// The main window with a real project: a small site written to a temporary
// folder, mapped, shown in the project panel and the pocket view.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include "app/AppTestFiles.h"

#include "app/CMainFrame.h"
#include "app/GuiPrompt.h"
#include "app/RecentFileList.h"
#include "app/doctor/SiteSearchDialog.h"
#include "app/panels/CBagView.h"
#include "app/panels/CTreeProjectView.h"
#include "common/PrivateHome.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/FileOperations.h"
#include "project/UserPrompt.h"
#include "views/CHyperviewView.h"

using namespace corvell;
using corvell::test::readAll;
using corvell::test::writeFile;

namespace {

// Answers questions from a script and keeps every text it was shown.
class ScriptedPrompt : public UserPrompt {
public:
    QStringList messages, questions;
    QList<AnswerSet> offered;  // the answers each question offered
    // Used from the front, one for each question. Tests assign a new list before an action, which
    // also drops answers left over from the step before.
    QList<Answer> answers;
    void message(std::string_view text, std::string_view) override {
        messages << QString::fromUtf8(text.data(), text.size());
    }
    Answer ask(Question, std::string_view text, std::string_view, AnswerSet allowed) override {
        questions << QString::fromUtf8(text.data(), text.size());
        offered << allowed;
        // With nothing queued the answer is Cancel, and so it is when the question does not offer
        // the queued answer. A test that forgets an answer sees its operation refused and does not
        // hang on a dialog.
        const Answer a = answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
        return allowed.contains(a) ? a : Answer::Cancel;
    }
};

// The first match in tree order, compared on column 0, or nullptr. The label depends on the view:
// the project panel shows b.html below its folder, while the pocket view shows the same file as
// sub/b.html.
QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& text) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text) return *it;
    return nullptr;
}

// A file that cannot be opened gives an empty array, just like an empty file, so the contains
// checks made on the result fail for both.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Walks the items and not the visible rows, so files in collapsed folders are listed too. The
// checks that a name is absent depend on this.
QStringList allTexts(QTreeWidget* tree) {
    QStringList out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) out << (*it)->text(0);
    return out;
}

}  // namespace

// Tests that need a mapped site start from openedFrame; those about opening itself start from
// makeFrame. Most then put their own ScriptedPrompt in place of the silent one, so that their
// counts begin after the mapping. The site is new for each test, but the private home and the
// settings in it last for the whole run.
class ProjectPanelsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_home.isValid()); }

    // QtTest runs this before each test and each data row. Two pages link to a.html, index.html
    // and orphan.html, but the second is not reached from the home page. NOTES.WSP has a project
    // file's extension in capitals and no project inside.
    void init() {
        m_site = std::make_unique<QTemporaryDir>();
        QVERIFY(m_site->isValid());
        const QString s = m_site->path();
        // index -> a -> sub/b, index -> pic.gif; orphan.html is linked from nowhere.
        writeFile(s + "/index.html", "<html><body><a href=\"a.html\">A</a><img src=\"pic.gif\"></body></html>");
        writeFile(s + "/a.html", "<html><body><a href=\"sub/b.html\">B</a></body></html>");
        writeFile(s + "/sub/b.html", "<html><body>b</body></html>");
        writeFile(s + "/pic.gif", "GIF89a");
        writeFile(s + "/orphan.html", "<html><body><a href=\"a.html\">A</a></body></html>");
        writeFile(s + "/NOTES.WSP", "not ours");
    }

    void cleanup() { m_site.reset(); }

    // A home page named on the command line is mapped at first activation;
    // the panel shows the folder with the right marks and without the
    // project's own files.
    void commandLineHomePageFillsThePanel() {
        auto frame = makeFrame(m_site->path() + "/index.html");
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        // Attached before the panel is filled, so it follows the model's signals through the whole
        // fill and reports broken rows or indexes as test failures.
        QAbstractItemModelTester tester(frame->projectPanel()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        frame->show();
        // Activation arrives through the event loop, which this macro runs while it waits. Right
        // after show() there may be no project yet.
        QTRY_VERIFY(frame->project() != nullptr);
        QVERIFY2(prompt.messages.isEmpty(), qPrintable(prompt.messages.join('|')));
        // The title joins the folder's name and the project file's name, and the project file
        // takes its name from the home page: index.html gives index.wsp beside it.
        QCOMPARE(frame->windowTitle(), "Corvell - " + QFileInfo(m_site->path()).fileName() + "/index.wsp");
        QVERIFY(QFile::exists(m_site->path() + "/index.wsp"));

        CTreeProjectView* panel = frame->projectPanel();
        const QStringList texts = allTexts(panel);
        // The two files that belong to the open project are hidden, while NOTES.WSP stays listed
        // in spite of its extension.
        QVERIFY(!texts.contains("index.wsp"));
        QVERIFY(!texts.contains("index.wsm"));
        QVERIFY(texts.contains("NOTES.WSP"));
        // The mark depends on links into a file, not out of it: orphan.html links to a.html and is
        // still an orphan.
        const struct {
            const char* name;
            const char* mark;
            const char* icon;
        } cases[] = {
            {"index.html", "sitefile", "html"}, {"a.html", "sitefile", "html"},    {"b.html", "sitefile", "html"},
            {"pic.gif", "sitefile", "image"},   {"orphan.html", "orphan", "html"},
        };
        for (const auto& c : cases) {
            QTreeWidgetItem* item = findItem(panel, c.name);
            QVERIFY2(item, c.name);
            QCOMPARE(item->data(0, CTreeProjectView::kMarkRole).toString(), QString(c.mark));
            QCOMPARE(item->data(0, CTreeProjectView::kIconRole).toString(), QString(c.icon));
            QVERIFY(CTreeProjectView::recordOf(item) != nullptr);
        }
        QVERIFY(frame->action(cmd::Remap)->isEnabled());
        // Four linked files have to be drawn at least: index.html, a.html, b.html and pic.gif.
        QVERIFY(frame->webView()->tree() && frame->webView()->tree()->nodeCount() >= 4);
        QCOMPARE(frame->recentFiles().entries().front(), (m_site->path() + "/index.wsp").toStdString());

        // Mark Site Files off: no marks, and the setting is stored.
        frame->runCommand(cmd::MarkSiteFiles);
        QCOMPARE(findItem(panel, "orphan.html")->data(0, CTreeProjectView::kMarkRole).toString(), QString());
        // The default passed is 1, so reading 0 proves that the value was written, and that it was
        // written at once, with the window still open.
        QCOMPARE(IniFile(settingsFilePath()).getInt("options", "view site files", 1), 0);
        QVERIFY2(frame->webView()->tree() && frame->webView()->tree()->nodeCount() >= 4,
                 "the Web View is drawn again, not left blank");
        // The command is a toggle. Running it again also puts the stored setting back for the
        // tests that follow, which share this home.
        frame->runCommand(cmd::MarkSiteFiles);
        QCOMPARE(findItem(panel, "orphan.html")->data(0, CTreeProjectView::kMarkRole).toString(), QString("orphan"));
        frame->close();
    }

    // Choosing items in either panel selects their records in the project
    // and shows the same selection in the other panel.
    void selectionIsShared() {
        auto frame = openedFrame();
        CProject* project = frame->project();
        CTreeProjectView* panel = frame->projectPanel();
        CBagView* bag = frame->pocketView();
        SiteFile* a = CTreeProjectView::recordOf(findItem(panel, "a.html"));
        SiteFile* b = CTreeProjectView::recordOf(findItem(panel, "b.html"));
        QVERIFY(a && b);
        // The pocket gives the second panel an entry for each of the two files. Without it there
        // would be nothing there to show as selected.
        project->createPocket("Mine", std::vector<SiteFile*>{a, b});

        panel->setCurrentItem(findItem(panel, "a.html"));
        QCOMPARE(project->selection().size(), size_t(1));
        QCOMPARE(project->selection().front(), a);
        QVERIFY(findItem(bag, "a.html")->isSelected());
        QVERIFY(frame->commandState().selection);

        // Now the other way round. The new choice has to replace the old one in both panels and in
        // the project, not add to it.
        bag->setCurrentItem(findItem(bag, "sub/b.html"));
        QCOMPARE(project->selection().size(), size_t(1));
        QCOMPARE(project->selection().front(), b);
        QVERIFY(!findItem(panel, "a.html")->isSelected());
        QVERIFY(findItem(panel, "b.html")->isSelected());

        // Clearing one panel empties the project's selection, and the other panel follows.
        panel->clearSelection();
        QVERIFY(!project->hasSelection());
        QVERIFY(!findItem(bag, "sub/b.html")->isSelected());
    }

    // Renaming in place refuses an empty name; Remove From Pocket and
    // Delete Pocket change the project's pockets.
    void pocketEditing() {
        auto frame = openedFrame();
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        CProject* project = frame->project();
        CBagView* bag = frame->pocketView();
        SiteFile* a = CTreeProjectView::recordOf(findItem(frame->projectPanel(), "a.html"));
        SiteFile* pic = CTreeProjectView::recordOf(findItem(frame->projectPanel(), "pic.gif"));
        // The page goes in twice on purpose. A pocket keeps duplicates, so the item gets three
        // children, and the removal below then has a twin to find.
        Pocket* pocket = project->createPocket("Mine", std::vector<SiteFile*>{a, pic, a});
        QTreeWidgetItem* pocketItem = bag->itemForPocket(pocket);
        QVERIFY(pocketItem);
        QCOMPARE(pocketItem->childCount(), 3);

        // Setting the text stands for the end of an edit in place. The empty name is refused with
        // one message and the old label is put back; putting it back must not count as another
        // edit, so the message list is compared as a whole.
        pocketItem->setText(0, QString());
        QCOMPARE(prompt.messages, QStringList{"You must type a pocket name."});
        QCOMPARE(pocket->name(), std::string("Mine"));
        QCOMPARE(pocketItem->text(0), QStringLiteral("Mine"));
        pocketItem->setText(0, QStringLiteral("Pages"));
        QCOMPARE(pocket->name(), std::string("Pages"));
        QCOMPARE(prompt.messages.size(), 1);

        // Removing one entry removes its identical twin too.
        bag->setCurrentItem(pocketItem->child(0));
        bag->removeFromPocket();
        // Three entries, less the page and its twin, leave the picture alone.
        QCOMPARE(pocket->count(), size_t(1));
        QCOMPARE(pocketItem->childCount(), 1);
        QCOMPARE(pocketItem->child(0)->text(0), QStringLiteral("pic.gif"));

        // Built without a parent, so the test has to delete the menu itself. On a pocket, deleting
        // is offered and removing is not; on a file in it, the reverse.
        std::unique_ptr<QMenu> onPocket(bag->buildContextMenu(pocketItem, nullptr));
        QVERIFY(onPocket->findChild<QAction*>("DeletePocket")->isEnabled());
        QVERIFY(!onPocket->findChild<QAction*>("RemoveFromPocket")->isEnabled());
        std::unique_ptr<QMenu> onFile(bag->buildContextMenu(pocketItem->child(0), nullptr));
        QVERIFY(!onFile->findChild<QAction*>("DeletePocket")->isEnabled());
        QVERIFY(onFile->findChild<QAction*>("RemoveFromPocket")->isEnabled());

        bag->setCurrentItem(pocketItem);
        bag->deleteSelectedPockets();
        QVERIFY(project->pockets().empty());
        QCOMPARE(bag->topLevelItemCount(), 0);
    }

    // Files dropped on empty space make "New Pocket"; files dropped on an
    // entry go into that entry's pocket. A file from outside the project
    // gets a record of its own.
    void dropsMakeAndFillPockets() {
        auto frame = openedFrame();
        frame->resize(900, 700);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        CProject* project = frame->project();
        CBagView* bag = frame->pocketView();
        QTemporaryDir outside;
        writeFile(outside.path() + "/extra.txt", "x");

        // Positions are in the viewport's coordinates, since an item view receives its drag events
        // there. A failed QVERIFY in here leaves this lambda and not the test function, which then
        // runs on but is still marked as failed.
        auto drop = [&](const QStringList& paths, QPoint at) {
            QMimeData mime;
            QList<QUrl> urls;
            for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
            mime.setUrls(urls);
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(bag->viewport(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(bag->viewport(), &dropped);
            QVERIFY(dropped.isAccepted());
        };
        // Near the lower left corner. The pocket view has no entries yet, so no item can lie under
        // the point.
        const QPoint emptySpace(5, bag->viewport()->height() - 5);
        drop({m_site->path() + "/a.html", outside.path() + "/extra.txt"}, emptySpace);
        QCOMPARE(project->pockets().size(), size_t(1));
        Pocket* pocket = project->pockets().front().get();
        QCOMPARE(pocket->name(), std::string("New Pocket"));
        QCOMPARE(pocket->count(), size_t(2));
        QVERIFY(project->recordForKey((outside.path() + "/extra.txt").toStdString()) != nullptr);
        QTreeWidgetItem* pocketItem = bag->itemForPocket(pocket);
        QVERIFY(pocketItem);
        // A file outside the site is listed by its full path; one inside it by its path below the
        // site folder, such as sub/b.html further down.
        QVERIFY(findItem(bag, outside.path() + "/extra.txt"));

        // Files dragged out of the project panel drop the same way.
        std::unique_ptr<QMimeData> dragged(frame->projectPanel()->model()->mimeData(
            {frame->projectPanel()->indexFromItem(findItem(frame->projectPanel(), "pic.gif"))}));
        QVERIFY(dragged);
        // The panel hands out file URLs, the same kind of data that the lambda above builds by
        // hand.
        QCOMPARE(dragged->urls(), QList<QUrl>{QUrl::fromLocalFile(m_site->path() + "/pic.gif")});

        // A child of a collapsed item has no visible rectangle, so the pocket is opened before the
        // drop point is taken from its first entry.
        pocketItem->setExpanded(true);
        const QPoint onEntry = bag->visualItemRect(pocketItem->child(0)).center();
        // A folder stands for the files in it: sub holds just b.html, so the count goes from two
        // to three and no entry appears for the folder.
        drop({m_site->path() + "/sub"}, onEntry);
        QCOMPARE(project->pockets().size(), size_t(1));
        QCOMPARE(pocket->count(), size_t(3));
        QVERIFY(findItem(bag, "sub/b.html"));
    }

    // The recent list keeps four project files, newest first, takes only
    // an exact "wsp" extension and lives in corvell.ini.
    void recentFileRules() {
        const QString ini = m_site->path() + "/recent.ini";
        {
            // Lives in a block of its own, so that the second list below can get its entries from
            // nowhere but the file.
            RecentFileList list(ini.toStdString());
            // Of the seven, 3.WSP and 4 are refused for their extensions. The rest, newest first
            // and cut to four, are 7, 6, 5, 2. Adding 5 once more moves it to the front and does
            // not store it twice: 5, 7, 6, 2.
            for (const char* p : {"/p/1.wsp", "/p/2.wsp", "/p/3.WSP", "/p/4", "/p/5.wsp", "/p/6.wsp", "/p/7.wsp"})
                list.add(p);
            list.add("/p/5.wsp");
            QCOMPARE(list.entries(), (std::vector<std::string>{"/p/5.wsp", "/p/7.wsp", "/p/6.wsp", "/p/2.wsp"}));
            // The result tells whether the path was in the list, so removing it a second time
            // gives false.
            QVERIFY(list.remove("/p/6.wsp"));
            QVERIFY(!list.remove("/p/6.wsp"));
        }
        RecentFileList again(ini.toStdString());
        QCOMPARE(again.entries(), (std::vector<std::string>{"/p/5.wsp", "/p/7.wsp", "/p/2.wsp"}));
        const IniFile profile(ini.toStdString());
        // Keys count from File1. With three entries left, File4 has to be gone from the file too,
        // or an old path would come back at the next start.
        QCOMPARE(profile.getString("Recent File List", "File1", ""), std::string("/p/5.wsp"));
        QVERIFY(!profile.hasKey("Recent File List", "File4"));
    }

    // A saved project opens again with its pockets; a capitalised
    // extension opens but stays off the recent list; another extension is
    // refused with the command's message.
    void openProjectCommand() {
        {
            // This window is closed and destroyed before the next one is made, so the pocket can
            // reach the second window only through the saved file.
            auto frame = openedFrame();
            SiteFile* a = CTreeProjectView::recordOf(findItem(frame->projectPanel(), "a.html"));
            frame->project()->createPocket("Kept", std::vector<SiteFile*>{a});
            frame->close();  // saves
        }
        const QString wsp = m_site->path() + "/index.wsp";
        QVERIFY(QFile::copy(wsp, m_site->path() + "/COPY.WSP"));
        // A project file named on the command line opens at first activation.
        auto frame = makeFrame(wsp);
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        frame->show();
        QTRY_VERIFY(frame->project() != nullptr);
        // The path given at the start is cleared once it has been opened.
        QVERIFY(frame->pendingOpenPath().isEmpty());
        QCOMPARE(frame->pocketView()->topLevelItemCount(), 1);
        QCOMPARE(frame->pocketView()->topLevelItem(0)->text(0), QStringLiteral("Kept"));
        QVERIFY(findItem(frame->projectPanel(), "orphan.html"));
        // Taken before the copy is opened, to compare with the list afterwards.
        const auto recentBefore = frame->recentFiles().entries();

        QVERIFY(frame->openProject(m_site->path() + "/COPY.WSP"));
        QCOMPARE(frame->windowTitle(), "Corvell - " + QFileInfo(m_site->path()).fileName() + "/COPY.WSP");
        QCOMPARE(frame->recentFiles().entries(), recentBefore);

        QVERIFY(!frame->openProject(m_site->path() + "/index.html"));
        // The first message of this test: neither the opening at activation nor that of COPY.WSP
        // reported anything.
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(prompt.messages.front(), "Invalid project file : " + m_site->path() + "/index.html\n");
        QVERIFY(frame->project() != nullptr);  // the open project stays
        frame->close();
    }

    // Mapping a home page whose project file exists asks first, No being
    // the default: Cancel changes nothing, No opens the project that is
    // there (with its pockets), only Yes replaces it.
    void overwriteQuestion() {
        auto frame = openedFrame();
        SiteFile* a = CTreeProjectView::recordOf(findItem(frame->projectPanel(), "a.html"));
        frame->project()->createPocket("Kept", std::vector<SiteFile*>{a});
        // The pocket was made on the project directly and not through the window, so it is saved
        // by hand. The No answer below reads it back from the file.
        QVERIFY(frame->project()->save());
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        prompt.answers = {Answer::Cancel};
        CProject* before = frame->project();
        // Cancel gives false, and the pointer compared below shows that the open project was
        // neither closed nor replaced.
        QVERIFY(!frame->newProjectFromFile(m_site->path() + "/index.html"));
        QCOMPARE(prompt.questions.size(), 1);
        QVERIFY(prompt.questions.front().startsWith("A project file already exists at the location\n\n\""));
        QVERIFY(prompt.offered.front().hasDefault());
        QCOMPARE(prompt.offered.front().defaultAnswer(), Answer::No);
        QCOMPARE(frame->project(), before);
        QVERIFY(findItem(frame->projectPanel(), "index.html"));

        prompt.answers = {Answer::No};
        // No still gives true, because a project is open afterwards: the one from the existing
        // file.
        QVERIFY(frame->newProjectFromFile(m_site->path() + "/index.html"));
        QVERIFY(frame->project());
        QCOMPARE(QString::fromStdString(frame->project()->projectFilePath()), m_site->path() + "/index.wsp");
        QCOMPARE(frame->pocketView()->topLevelItemCount(), 1);
        QVERIFY(findItem(frame->projectPanel(), "index.html"));
        QVERIFY(prompt.messages.isEmpty());

        prompt.answers = {Answer::Yes};
        QVERIFY(frame->newProjectFromFile(m_site->path() + "/index.html"));
        QVERIFY(findItem(frame->projectPanel(), "index.html"));
        // The pocket tells the two projects apart: the file kept by No still has it, while the one
        // written by Yes starts without pockets.
        QCOMPARE(frame->pocketView()->topLevelItemCount(), 0);
    }

    // A home page named on the command line whose project exists: No at the
    // question opens that project.
    void commandLineHomePageOpensTheExistingProjectOnNo() {
        {
            // Maps the site and closes, which leaves an index.wsp for the next window to come
            // upon.
            auto first = openedFrame();
            first->close();
        }
        auto frame = makeFrame(m_site->path() + "/index.html");
        ScriptedPrompt prompt;
        // Queued before show(), since the question comes up during activation, inside the wait
        // below.
        prompt.answers = {Answer::No};
        frame->setPrompt(&prompt);
        frame->show();
        QTRY_VERIFY(frame->project() != nullptr);
        QCOMPARE(prompt.questions.size(), 1);
        QCOMPARE(QString::fromStdString(frame->project()->projectFilePath()), m_site->path() + "/index.wsp");
        QVERIFY(findItem(frame->projectPanel(), "a.html"));
        frame->close();
    }

    // Remap (F5) reads the site again: a new page shows up, the panels
    // keep their pockets.
    void remapRefreshesThePanels() {
        auto frame = openedFrame();
        SiteFile* a = CTreeProjectView::recordOf(findItem(frame->projectPanel(), "a.html"));
        frame->project()->createPocket("Kept", std::vector<SiteFile*>{a});
        // Expanded by hand to check that the remap brings back not just the pockets but also how
        // they were shown.
        frame->pocketView()->topLevelItem(0)->setExpanded(true);
        // Written behind the window's back, as another program would do it.
        writeFile(m_site->path() + "/later.html", "<html></html>");
        QVERIFY(!findItem(frame->projectPanel(), "later.html"));
        frame->runCommand(cmd::Remap);
        QTreeWidgetItem* later = findItem(frame->projectPanel(), "later.html");
        QVERIFY(later);
        QCOMPARE(later->data(0, CTreeProjectView::kMarkRole).toString(), QString("orphan"));
        QCOMPARE(frame->pocketView()->topLevelItemCount(), 1);
        QVERIFY(frame->pocketView()->topLevelItem(0)->isExpanded());
        // Both panels have to lead to the same record after the remap. A pocket entry left with a
        // record from before it would differ here.
        QVERIFY(CBagView::recordOf(frame->pocketView()->topLevelItem(0)->child(0)) ==
                CTreeProjectView::recordOf(findItem(frame->projectPanel(), "a.html")));
    }

    // New Folder, Copy and Paste, Rename and Delete work on the disk through
    // the panel; refusals and questions reach the prompt.
    void fileCommandsInThePanel() {
        auto frame = openedFrame();
        frame->resize(900, 900);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        CTreeProjectView* panel = frame->projectPanel();
        const QString s = m_site->path();

        // The selected folder decides where the new one is made.
        panel->setCurrentItem(findItem(panel, "sub"));
        frame->runCommand(cmd::NewFolder);
        QVERIFY(QFileInfo(s + "/sub/New Folder").isDir());
        QTreeWidgetItem* made = panel->itemForPath(s + "/sub/New Folder");
        QVERIFY(made);
        QVERIFY(panel->renameItem(made, "docs"));
        QVERIFY(QFileInfo(s + "/sub/docs").isDir());
        QVERIFY(findItem(panel, "docs"));

        panel->setCurrentItem(findItem(panel, "pic.gif"));
        frame->runCommand(cmd::Copy);
        // The first round makes sub/pic.gif. The second finds that name taken and makes "Copy of
        // pic.gif" without asking whether to replace. The target folder is selected again before
        // each paste.
        for (int round = 0; round < 2; ++round) {
            panel->setCurrentItem(findItem(panel, "sub"));
            frame->runCommand(cmd::Paste);
        }
        QVERIFY(QFile::exists(s + "/sub/pic.gif"));
        QVERIFY(QFile::exists(s + "/sub/Copy of pic.gif"));
        QVERIFY(panel->itemForPath(s + "/sub/Copy of pic.gif"));

        // The home page keeps its name; the label goes back.
        QVERIFY(!panel->renameItem(findItem(panel, "index.html"), "start.html"));
        QCOMPARE(prompt.messages.last(), QStringLiteral("The project home page cannot be renamed."));
        QVERIFY(findItem(panel, "index.html"));

        prompt.answers = {Answer::No};
        // No turns down the repair of links, not the rename: the call succeeds and the file has
        // its new name.
        QVERIFY(panel->renameItem(findItem(panel, "orphan.html"), "lost.html"));
        // The count covers the whole test so far, so renaming the empty folder and pasting twice
        // asked nothing.
        QCOMPARE(prompt.questions.size(), 1);
        QVERIFY(prompt.questions.front().startsWith("Do you want the Zevo Vezaru to repair all links?"));
        QVERIFY(QFile::exists(s + "/lost.html"));
        QVERIFY(findItem(panel, "lost.html") && !findItem(panel, "orphan.html"));

        // A file dropped from outside onto a folder is copied into it.
        QTemporaryDir outside;
        writeFile(outside.path() + "/note.txt", "n");
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(outside.path() + "/note.txt")});
        // The folder has to be inside the viewport before its rectangle gives a usable drop point;
        // the itemAt check below confirms that the point hits it.
        panel->scrollToItem(findItem(panel, "docs"));
        const QPoint onDocs = panel->visualItemRect(findItem(panel, "docs")).center();
        QVERIFY(panel->itemAt(onDocs) == findItem(panel, "docs"));
        QDragEnterEvent enter(onDocs, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(onDocs, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel->viewport(), &dropped);
        QVERIFY(dropped.isAccepted());
        // Polled, because the copy need not be finished when the drop event returns.
        QTRY_VERIFY(QFile::exists(s + "/sub/docs/note.txt"));
        // The source is still there: a drop from outside copies and does not move.
        QVERIFY(QFile::exists(outside.path() + "/note.txt"));
        QTRY_VERIFY(panel->itemForPath(s + "/sub/docs/note.txt"));

        panel->setCurrentItem(findItem(panel, "lost.html"));
        // Takes the action as it is or, if it is still disabled, brings the commands up to date
        // and looks again.
        QVERIFY(frame->action(cmd::Delete)->isEnabled() ||
                (frame->updateCommands(), frame->action(cmd::Delete)->isEnabled()));
        prompt.answers = {Answer::Yes};
        frame->runCommand(cmd::Delete);
        QVERIFY(!QFile::exists(s + "/lost.html"));
        QVERIFY(!findItem(panel, "lost.html"));
    }

    // Delete asks first, naming what goes, the home page, and the files
    // that pages link to with the number of those pages. No (the default)
    // keeps everything; Yes moves the items to the trash, after which the
    // map shows the links to them broken and the project is saved.
    void deleteAsksFirst_data() {
        // The answer travels as an int and is turned back into an Answer by the test, because a
        // data column needs a type known to Qt's meta-type system.
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("brokenAfter");  // broken targets, below the site folder
        QTest::newRow("orphan, No") << QStringList{"orphan.html"} << int(Answer::No)
                                    << "Move 'orphan.html' to the trash?" << QStringList{};
        // Both index.html and orphan.html link to this page, but only the first is reached from
        // the home page, so the question says one page.
        QTest::newRow("linked page, Yes")
            << QStringList{"a.html"} << int(Answer::Yes)
            << "Move 'a.html' to the trash?\n\n1 page links to a.html; those links will be broken."
            << QStringList{"a.html"};
        // The two pages are index.html and sub/b.html, which the test rewrites to show the picture
        // before it opens the site.
        QTest::newRow("image two pages show, Yes")
            << QStringList{"pic.gif"} << int(Answer::Yes)
            << "Move 'pic.gif' to the trash?\n\n2 pages link to pic.gif; those links will be broken."
            << QStringList{"pic.gif"};
        // For a folder the question names the linked file inside it, by its path below the site
        // folder. The page that links to it, a.html, stays.
        QTest::newRow("folder, Yes")
            << QStringList{"sub"} << int(Answer::Yes)
            << "Move 'sub' to the trash?\n\n1 page links to sub/b.html; those links will be broken."
            << QStringList{"sub/b.html"};
        // Selected as orphan, a but listed as a, orphan: the names in the question are sorted. The
        // page counted is index.html.
        QTest::newRow("page and what only it links to")
            << QStringList{"orphan.html", "a.html"} << int(Answer::Yes)
            << "Move 2 items to the trash?\n\na.html\norphan.html\n\n1 page links to a.html; those links will be "
               "broken."
            << QStringList{"a.html"};
        // Two pages show the picture, yet the question says one: index.html is to be deleted
        // itself, so of the pages that remain only sub/b.html loses a target.
        QTest::newRow("home page, No")
            << QStringList{"index.html", "pic.gif"} << int(Answer::No)
            << "Move 2 items to the trash?\n\nindex.html\npic.gif\n\nThe site's home page index.html goes to the "
               "trash too.\n1 page links to pic.gif; those links will be broken."
            << QStringList{};
    }
    void deleteAsksFirst() {
        QFETCH(QStringList, selected);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QStringList, brokenAfter);
        // Pages the mapping does not reach (orphan.html) are not in the link
        // map and not counted.
        writeFile(m_site->path() + "/sub/b.html", "<html><body><img src=\"../pic.gif\"></body></html>");
        auto frame = openedFrame();
        QVERIFY(frame);
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        CTreeProjectView* panel = frame->projectPanel();
        panel->clearSelection();
        // Built up item by item, since some rows select more than one. The names are top-level
        // entries of the site, so one string serves as the label here and as the path further
        // down.
        for (const QString& name : selected) findItem(panel, name)->setSelected(true);
        frame->updateCommands();
        QVERIFY(frame->action(cmd::Delete)->isEnabled());
        prompt.answers = {Answer(answer)};
        frame->runCommand(cmd::Delete);

        // Compares the whole list, which checks the exact wording and that nothing else was asked.
        QCOMPARE(prompt.questions, QStringList{question});
        QCOMPARE(prompt.offered.front().contains(Answer::Yes), true);
        QCOMPARE(prompt.offered.front().contains(Answer::Cancel), false);
        QCOMPARE(prompt.offered.front().defaultAnswer(), Answer::No);
        QVERIFY2(prompt.messages.isEmpty(), qPrintable(prompt.messages.join('|')));
        // With No the files and their items have to remain, with Yes both have to be gone; the
        // loop checks disk and panel against this one value.
        const bool yes = Answer(answer) == Answer::Yes;
        for (const QString& name : selected) {
            QCOMPARE(QFileInfo::exists(m_site->path() + "/" + name), !yes);
            QCOMPARE(findItem(panel, name) != nullptr, !yes);
        }
        QStringList broken;
        // The keys are absolute paths. They are made relative to the site and then sorted, so the
        // row's list can be compared whatever order they come in.
        for (const BrokenTarget& t : findBrokenTargets(*frame->project()))
            broken << QDir(m_site->path()).relativeFilePath(QString::fromStdString(t.key));
        broken.sort();
        QCOMPARE(broken, brokenAfter);
        // The project file read afresh sees the same map.
        CProject again;
        // The window is still open and has not been closed to save, so finding the same broken
        // links here proves that Delete saved the project itself.
        QVERIFY(again.open((m_site->path() + "/index.wsp").toStdString()));
        QCOMPARE(int(findBrokenTargets(again).size()), brokenAfter.size());
    }

    // The project folder is refused before anything is asked.
    void deleteRefusesTheProjectFolder() {
        auto frame = openedFrame();
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        CTreeProjectView* panel = frame->projectPanel();
        panel->clearSelection();
        // The single top item stands for the project folder itself.
        panel->topLevelItem(0)->setSelected(true);
        // Called on the panel directly, so that its result shows the refusal whatever state the
        // Delete command is in.
        QVERIFY(!panel->deleteSelected());
        QVERIFY(prompt.questions.isEmpty());
        QCOMPARE(prompt.messages.size(), 1);
        QVERIFY(prompt.messages.front().startsWith("The project root folder: "));
        QVERIFY(QFile::exists(m_site->path() + "/index.html"));
    }

    // The Delete key in the panel runs Delete.
    void deleteKeyInThePanel() {
        auto frame = openedFrame();
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        CTreeProjectView* panel = frame->projectPanel();
        QCOMPARE(frame->action(cmd::Delete)->shortcut(), QKeySequence(QKeySequence::Delete));
        // The shortcut is tried on the panel, so the action has to be among the panel's own
        // actions.
        QVERIFY(panel->actions().contains(frame->action(cmd::Delete)));
        frame->show();
        frame->activateWindow();
        // Key presses reach shortcuts only in the active window, and the panel has to have the
        // focus as well.
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        panel->setFocus();
        QTRY_VERIFY(panel->hasFocus());
        panel->setCurrentItem(findItem(panel, "orphan.html"));
        frame->updateCommands();
        // No is enough here: the question shows that the key reached the command, and the file
        // stays.
        prompt.answers = {Answer::No};
        QTest::keyClick(panel, Qt::Key_Delete);
        QCOMPARE(prompt.questions, QStringList{"Move 'orphan.html' to the trash?"});
        QVERIFY(QFile::exists(m_site->path() + "/orphan.html"));
    }

    // Folders are renamed in place (F2), cut and pasted, with the links to
    // the files in them repaired; the name is offered without its extension.
    void folderRenameAndMoveRepairLinks() {
        // Gives the panel a second folder to paste into, written before the site is mapped.
        writeFile(m_site->path() + "/archive/keep.txt", "k");
        auto frame = openedFrame();
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        CTreeProjectView* panel = frame->projectPanel();
        const QString s = m_site->path();
        frame->show();
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        panel->setFocus();
        QTRY_VERIFY(panel->hasFocus());

        const struct {
            const char* item;
            const char* chosen;
        } offered[] = {{"a.html", "a"}, {"pic.gif", "pic"}, {"sub", "sub"}};
        // The two files come first and leave their editors with Escape, so they keep their names.
        // The folder comes last and goes on to be renamed.
        for (const auto& c : offered) {
            panel->clearSelection();
            panel->setCurrentItem(findItem(panel, c.item));
            frame->updateCommands();
            QVERIFY2(frame->action(cmd::Rename)->isEnabled(), c.item);
            frame->runCommand(cmd::Rename);
            // The editor opened by the command sits on the current index as its index widget,
            // which is how the test gets at it.
            auto* editor = qobject_cast<QLineEdit*>(panel->indexWidget(panel->currentIndex()));
            QVERIFY2(editor, c.item);
            QCOMPARE(editor->text(), QString(c.item));
            QCOMPARE(editor->selectedText(), QString(c.chosen));
            if (QString(c.item) != "sub") {
                // Delete in the editor edits the name; it deletes no file.
                QTest::keyClick(editor, Qt::Key_Delete);
                // Delete removes just the selected part: a.html with "a" selected becomes ".html",
                // and pic.gif becomes ".gif".
                QCOMPARE(editor->text(), QString(c.item).mid(QString(c.chosen).size()));
                QVERIFY(prompt.questions.isEmpty());
                QTest::keyClick(editor, Qt::Key_Escape);
                continue;
            }
            // Return commits the new name, and the rename then asks about the links, so the answer
            // has to be queued before the key is sent.
            prompt.answers = {Answer::Yes};
            editor->setText("docs");
            QTest::keyClick(editor, Qt::Key_Return);
        }
        QTRY_VERIFY(QFileInfo(s + "/docs/b.html").isFile());
        QCOMPARE(prompt.questions.size(), 1);
        QVERIFY(prompt.questions.front().startsWith("Do you want the Zevo Vezaru to repair all links?"));
        QVERIFY(readFile(s + "/a.html").contains("href=\"docs/b.html\""));
        // The page moved along with its folder: its item now hangs below docs.
        QVERIFY(findItem(panel, "docs") && findItem(panel, "b.html")->parent() == findItem(panel, "docs"));
        QVERIFY(findBrokenTargets(*frame->project()).empty());

        // Cut the folder, paste it into another.
        panel->clearSelection();
        panel->setCurrentItem(findItem(panel, "docs"));
        // The panel's context menu offers the commands for a folder too.
        std::unique_ptr<QMenu> menu(frame->buildPanelMenu(nullptr));
        // Nothing has been cut or copied yet, so Paste has to be disabled and the other entries
        // enabled; the comparison checks both with one expression.
        for (QAction* a : menu->actions())
            QVERIFY2(a->isEnabled() == (a != frame->action(cmd::Paste)), qPrintable(a->text()));
        QVERIFY(frame->action(cmd::Cut)->isEnabled());
        frame->runCommand(cmd::Cut);
        panel->clearSelection();
        panel->setCurrentItem(findItem(panel, "archive"));
        // Brings the commands up to date after the cut, which is what makes Paste possible.
        frame->updateCommands();
        prompt.answers = {Answer::Yes};
        frame->runCommand(cmd::Paste);
        QVERIFY(QFileInfo(s + "/archive/docs/b.html").isFile());
        // The same link has been rewritten twice by now: sub/b.html, then docs/b.html, then
        // archive/docs/b.html.
        QVERIFY(readFile(s + "/a.html").contains("href=\"archive/docs/b.html\""));
        QVERIFY(findBrokenTargets(*frame->project()).empty());
        QVERIFY2(prompt.messages.isEmpty(), qPrintable(prompt.messages.join('|')));
    }

    // Every change made from the window is in the project file at once: a
    // second project opened on it reads the new state.
    void everyChangeIsSavedAtOnce() {
        auto frame = openedFrame();
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        CTreeProjectView* panel = frame->projectPanel();
        CBagView* bag = frame->pocketView();
        const std::string wsp = (m_site->path() + "/index.wsp").toStdString();
        // Loads the project file from disk into a separate CProject, so a change shows up only if
        // it has been saved. Gives nullptr when the file cannot be opened.
        const auto reread = [&] {
            auto again = std::make_unique<CProject>();
            return again->open(wsp) ? std::move(again) : nullptr;
        };

        // With no target entry the paths make a new pocket, as a drop on empty space does.
        bag->dropPaths({m_site->path() + "/a.html"}, nullptr);
        auto saved = reread();
        QVERIFY(saved);
        QCOMPARE(saved->pockets().size(), size_t(1));

        frame->pocketView()->topLevelItem(0)->setText(0, "Pages");
        saved = reread();
        QCOMPARE(saved->pockets().front()->name(), std::string("Pages"));

        prompt.answers = {Answer::Yes};
        QVERIFY(panel->renameItem(findItem(panel, "a.html"), "first.html"));
        saved = reread();
        // The new key is there and the old one gone: the record took the new name, and no second
        // one was added beside it.
        QVERIFY(saved->recordForKey((m_site->path() + "/first.html").toStdString()));
        QVERIFY(!saved->recordForKey((m_site->path() + "/a.html").toStdString()));

        frame->pocketView()->setCurrentItem(frame->pocketView()->topLevelItem(0));
        frame->pocketView()->deleteSelectedPockets();
        saved = reread();
        QVERIFY(saved->pockets().empty());
        QVERIFY2(prompt.messages.isEmpty(), qPrintable(prompt.messages.join('|')));
    }

    // A copied site's project opens as the project of the copy, saying so
    // once: a rename there renames the copy's file and rewrites the copy's
    // pages, and the original site stays byte for byte as it was.
    void copiedProjectWorksOnTheCopy() {
        {
            // The first window is gone before the folder is copied, so the copy takes the project
            // file as closing left it.
            auto frame = openedFrame();
            QVERIFY(frame);
            frame->close();  // saves
        }
        QTemporaryDir copies;
        const QString copy = copies.path() + "/site2";
        // Copies the folder with everything in it, including index.wsp, which was written for the
        // original location.
        QCOMPARE(std::system(("cp -a '" + m_site->path() + "' '" + copy + "'").toUtf8().constData()), 0);
        // Maps each path to its contents, or to "folder". An entry added, removed or changed makes
        // two snapshots differ, while times and permissions are not compared.
        const auto snapshot = [](const QString& root) {
            std::map<std::string, std::string> files;
            for (const auto& e : std::filesystem::recursive_directory_iterator(root.toStdString()))
                files[e.path().string()] =
                    e.is_regular_file() ? readAll(QString::fromStdString(e.path().string())).toStdString() : "folder";
            return files;
        };
        // Taken before the copy is opened, so that a write to the original during the opening
        // would show as well.
        const auto original = snapshot(m_site->path());

        auto frame = makeFrame(QString());
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        QVERIFY(frame->openProject(copy + "/index.wsp"));
        // One message, naming both the old and the new folder. The count is checked again at the
        // end, so neither the rename nor the move adds to it.
        QCOMPARE(prompt.messages.size(), 1);
        QCOMPARE(prompt.messages[0], QString::fromStdString(project_text::projectMovedText(m_site->path().toStdString(),
                                                                                           copy.toStdString())));
        CTreeProjectView* panel = frame->projectPanel();
        prompt.answers = {Answer::Yes};
        QVERIFY(panel->renameItem(findItem(panel, "a.html"), "first.html"));
        QVERIFY(QFile::exists(copy + "/first.html"));
        QVERIFY(!QFile::exists(copy + "/a.html"));
        QVERIFY(readFile(copy + "/index.html").contains("href=\"first.html\""));
        QVERIFY(frame->project()->recordForKey((copy + "/first.html").toStdString()));
        QVERIFY(snapshot(m_site->path()) == original);
        // A move by cut and paste works on the copy too.
        panel->clearSelection();
        panel->setCurrentItem(findItem(panel, "pic.gif"));
        frame->updateCommands();
        frame->runCommand(cmd::Cut);
        panel->clearSelection();
        panel->setCurrentItem(findItem(panel, "sub"));
        frame->updateCommands();
        prompt.answers = {Answer::Yes};
        frame->runCommand(cmd::Paste);
        QVERIFY(QFileInfo(copy + "/sub/pic.gif").isFile());
        QVERIFY(readFile(copy + "/index.html").contains("src=\"sub/pic.gif\""));
        QVERIFY(findBrokenTargets(*frame->project()).empty());
        QVERIFY(snapshot(m_site->path()) == original);
        QCOMPARE(prompt.messages.size(), 1);
        frame->close();
        // Compared once more after closing, because closing saves the project and could write to
        // the wrong folder.
        QVERIFY(snapshot(m_site->path()) == original);
        // The copy's project file now names its home page at the copy's own location.
        QVERIFY(readFile(copy + "/index.wsp").contains(("file://" + copy + "/index.html\n").toUtf8()));
    }

    // Answering No for a read-only page that links to a renamed file leaves
    // the page as it was, and the window names it: its link now points at a
    // place that is gone.
    void readOnlyPageLeftIsNamed() {
        auto frame = openedFrame();
        QVERIFY(frame);
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        const QString page = m_site->path() + "/orphan.html";
        const QByteArray before = readFile(page);
        // orphan.html links to a.html, so the rename would have to rewrite it, although no page
        // leads to it.
        QVERIFY(QFile::setPermissions(page, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        CTreeProjectView* panel = frame->projectPanel();
        // The first answer agrees to the repair of links, the second leaves the read-only page
        // alone.
        prompt.answers = {Answer::Yes, Answer::No};
        QVERIFY(panel->renameItem(findItem(panel, "a.html"), "first.html"));
        // Made writable again before the checks that follow, since a failed one would leave the
        // function at once.
        QVERIFY(QFile::setPermissions(page, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(prompt.questions.size(), 2);
        QCOMPARE(readFile(page), before);
        // Leaving one page out does not stop the repair of the others.
        QVERIFY(readFile(m_site->path() + "/index.html").contains("href=\"first.html\""));
        QCOMPARE(prompt.messages.size(), 1);
        // The message is the heading and, on a line of its own, the full path of the page left.
        QCOMPARE(prompt.messages[0], QString::fromUtf8(fileop_text::kPagesLeftHeading.data(),
                                                       static_cast<int>(fileop_text::kPagesLeftHeading.size())) +
                                         "\n" + page);
    }

    // What a site search puts in its pocket is in the project file as soon
    // as the search closes.
    void searchPocketIsSaved() {
        auto frame = openedFrame();
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        // The search runs in a modal dialog, so searchCommand does not return until it is closed.
        // The timer goes on firing in the dialog's event loop and closes it from there, which is
        // why it has to be started first.
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<SiteSearchDialog*>(QApplication::activeModalWidget());
            // No dialog yet, or its search is still running: wait for the next tick. Accepting
            // earlier could cut the search short.
            if (!dialog || !dialog->isFinished()) return;
            poll.stop();
            dialog->accept();
        });
        poll.start(10);
        frame->searchCommand(cmd::OrphanFiles);
        CProject again;
        // Read from the file while the window is still open, so the pocket cannot have been saved
        // by closing it.
        QVERIFY(again.open((m_site->path() + "/index.wsp").toStdString()));
        QCOMPARE(again.pockets().size(), size_t(1));
        QCOMPARE(again.pockets().front()->name(), std::string("Orphan Files"));
        QCOMPARE(again.pockets().front()->count(), size_t(2));  // orphan.html, NOTES.WSP
    }

    // Folders come before files, and names sort as people read them.
    void panelSortsNamesAsPeopleDo() {
        // The names with a slash are there for the folders they create; their files lie one level
        // below the list compared.
        for (const char* name : {"page472.html", "page88.html", "Page9.html", "zeta/x.txt", "Alpha/y.txt", "b.txt"})
            writeFile(m_site->path() + "/" + name, "x");
        auto frame = openedFrame();
        // Reads just the direct children of the project folder, in the order in which the panel
        // keeps them.
        QTreeWidgetItem* root = frame->projectPanel()->topLevelItem(0);
        QStringList names;
        for (int i = 0; i < root->childCount(); ++i) names << root->child(i)->text(0);
        // Digits compare as numbers, so 9 comes before 88 and 88 before 472, where plain text
        // order would put 472 first. Case is ignored: Page9 stands with the other pages, and
        // NOTES.WSP between index.html and orphan.html.
        QCOMPARE(names, (QStringList{"Alpha", "sub", "zeta", "a.html", "b.txt", "index.html", "NOTES.WSP",
                                     "orphan.html", "Page9.html", "page88.html", "page472.html", "pic.gif"}));
    }

    // The message-box prompt offers exactly the buttons asked for, under
    // the program's title, and answers with the one clicked.
    void messageBoxPromptButtons() {
        QWidget parent;
        MessageBoxPrompt prompt(&parent);
        QList<QMessageBox::StandardButton> offered;
        QString title;
        // The call to ask below blocks while the box is open, so the box is inspected and clicked
        // from this timer, which runs in the box's event loop.
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            poll.stop();
            title = box->windowTitle();
            // Collected before the click, which closes the box.
            for (QAbstractButton* b : box->buttons()) offered << box->standardButton(b);
            box->button(QMessageBox::YesToAll)->click();
        });
        poll.start(10);
        QCOMPARE(prompt.ask(Question::ReplaceFile, "Replace?", "", AnswerSet::batch()), Answer::YesToAll);
        QCOMPARE(title, QStringLiteral("Corvell"));
        // The order of the buttons depends on the platform's dialog layout. Both lists are sorted
        // so that only the set of buttons counts.
        std::sort(offered.begin(), offered.end());
        QList<QMessageBox::StandardButton> want{QMessageBox::Yes, QMessageBox::YesToAll, QMessageBox::No,
                                                QMessageBox::Cancel};
        std::sort(want.begin(), want.end());
        QCOMPARE(offered, want);
    }

    // A question's default answer is the box's default button, so that
    // Enter gives it.
    void messageBoxPromptDefaultButton() {
        QWidget parent;
        MessageBoxPrompt prompt(&parent);
        // Keeps this value if the box has no default button, and the comparison at the end then
        // fails.
        QMessageBox::StandardButton chosen = QMessageBox::NoButton;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            poll.stop();
            chosen = box->standardButton(box->defaultButton());
            // The key goes to the box and not to a button, so the answer comes from the default
            // button alone.
            QTest::keyClick(box, Qt::Key_Return);
        });
        poll.start(10);
        QCOMPARE(prompt.ask(Question::DeleteFiles, "Move 'a.html' to the trash?", "",
                            AnswerSet::yesNo().withDefault(Answer::No)),
                 Answer::No);
        QCOMPARE(chosen, QMessageBox::No);
    }

    // The core's progress texts appear in the status bar; "Ready" ends them.
    void statusBarProgress() {
        // No path is given, so no project is opened and the status texts come from this test
        // alone.
        auto frame = makeFrame(QString());
        StatusProgress progress(frame.get());
        // Gets the first label found in the status bar, which the checks below take to be the one
        // showing the progress text.
        auto* label = frame->statusBar()->findChild<QLabel*>();
        QVERIFY(label);
        progress.setStatus("Mapping File: /site/a.html");
        QCOMPARE(label->text(), QStringLiteral("Mapping File: /site/a.html"));
        progress.setStatus("Ready");
        QCOMPARE(label->text(), QStringLiteral("Ready"));

        // Mapping shows a bar counting the pages; "Ready" takes it away.
        auto* bar = frame->statusBar()->findChild<QProgressBar*>("StatusProgress");
        QVERIFY(bar && bar->isHidden());
        // Each mapping text counts as one page. The count starts anew after the "Ready" above, so
        // the earlier text for a.html is not included and three texts give "3 pages".
        for (const char* page : {"/site/index.html", "/site/a.html", "/site/b.html"})
            progress.setStatus(std::string("Mapping File: ") + page);
        QCOMPARE(label->text(), QStringLiteral("Mapping File: /site/b.html"));
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->value(), 3);
        QCOMPARE(bar->text(), QStringLiteral("3 pages"));
        progress.setStatus("Ready");
        QVERIFY(bar->isHidden());
        QCOMPARE(label->text(), QStringLiteral("Ready"));
    }

    // After a site is mapped and its Web View built, the status bar says
    // "Ready", with no text left over from the work.
    void statusBarReadyAfterMapping() {
        auto frame = makeFrame(QString());
        ScriptedPrompt prompt;
        frame->setPrompt(&prompt);
        auto* label = frame->statusBar()->findChild<QLabel*>();
        auto* bar = frame->statusBar()->findChild<QProgressBar*>("StatusProgress");
        // The bar is hidden again by the time the mapping returns, so the highest count is caught
        // from its signal on the way.
        int mostPages = 0;
        connect(bar, &QProgressBar::valueChanged, [&](int v) { mostPages = std::max(mostPages, v); });
        QVERIFY(frame->newProjectFromFile(m_site->path() + "/index.html"));
        // The site has four linked files, and the bar must have counted at least that far.
        QVERIFY(mostPages >= 4);
        QVERIFY(bar->isHidden());
        QCOMPARE(label->text(), QStringLiteral("Ready"));
        // Drawing the full view and mapping again also put texts in the status bar's path, so
        // "Ready" is checked after each of them.
        frame->runCommand(cmd::FullView);
        QCOMPARE(label->text(), QStringLiteral("Ready"));
        frame->runCommand(cmd::Remap);
        QCOMPARE(label->text(), QStringLiteral("Ready"));
    }

private:
    // The pending path is opened when the window is first activated; an empty one opens nothing.
    // The settings are read from disk on each call, so a new frame sees what an earlier one
    // stored.
    std::unique_ptr<CMainFrame> makeFrame(const QString& pending) {
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        return std::make_unique<CMainFrame>(loaded, loadViewFlags(profile),
                                            QString::fromStdString(profile.path().string()), pending);
    }

    // A frame with the test site mapped, and no project file left over from
    // an earlier test.
    std::unique_ptr<CMainFrame> openedFrame() {
        // With a project file in place the mapping would ask about replacing it, the silent prompt
        // would answer Cancel, and this function would return nullptr.
        QFile::remove(m_site->path() + "/index.wsp");
        QFile::remove(m_site->path() + "/index.wsm");
        auto frame = makeFrame(QString());
        // A member, because the frame holds just a pointer to it and uses it after this function
        // has returned. Tests that set no prompt of their own keep this one.
        m_silent = std::make_unique<ScriptedPrompt>();
        frame->setPrompt(m_silent.get());
        if (!frame->newProjectFromFile(m_site->path() + "/index.html")) return nullptr;
        return frame;
    }

    // Unlike the site, this is made once for the whole run, so a test that changes a setting has
    // to put it back.
    test::PrivateHome m_home;
    std::unique_ptr<QTemporaryDir> m_site;
    std::unique_ptr<ScriptedPrompt> m_silent;
};

QTEST_MAIN(ProjectPanelsTest)
#include "ProjectPanels_test.moc"
