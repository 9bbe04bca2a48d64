// The commands people reach for first, on real sites in temporary folders:
// Ctrl+O with a project file or a home page (through the real file dialog),
// a project file that cannot be opened leaving the open project in place,
// Close Project, Ctrl+Q, and a double click or Enter on a file in the
// project panel or the Tree View opening it (recorder scripts stand in for
// the HTML editor and the desktop's opener).
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "app/AppTestFiles.h"
#include "app/CMainFrame.h"
#include "app/CommandTable.h"
#include "app/panels/CTreeProjectView.h"
#include "common/PrivateHome.h"
#include "project/CProject.h"
#include "project/ProjectCommands.h"
#include "project/ScriptedPrompt.h"
#include "support/AppSettings.h"
#include "support/IniFile.h"
#include "views/LinkTreeModel.h"

using namespace corvell;
using corvell::test::readAll;
using corvell::test::writeFile;

namespace {

// Drives a real main frame by key strokes, mouse events and menu actions, then checks the frame,
// the scripted prompt and the files on disk. Scripts made once for the whole run leave their
// arguments in files beside them, which argsOf reads and deletes. Before each test or data row two
// small sites are written afresh and the prompt is reset; makeFrame then writes the profile, loads
// the settings from it and gives the frame that prompt. A dialog is answered by a timer, which has
// to be started before the key press that opens the dialog.
QByteArray page(const QByteArray& body) { return "<html><body>" + body + "</body></html>\n"; }

// Every index of a model, depth first.
void collectIndexes(const QAbstractItemModel& model, const QModelIndex& parent, QModelIndexList& out) {
    // Only column 0 is followed, so each row adds one index. A parent comes before its children,
    // and out is added to, not cleared.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        out << index;
        collectIndexes(model, index, out);
    }
}

}  // namespace

class OpenAndCloseTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void ctrlOTakesAProjectFileOrAHomePage_data();
    void ctrlOTakesAProjectFileOrAHomePage();
    void closeProjectSavesAndLeavesTheWindowEmpty();
    void ctrlQQuitsAndSaves();
    void doubleClickOrEnterOpensTheFile_data();
    void doubleClickOrEnterOpensTheFile();
    void aFolderOnlyOpensOnDoubleClick();

private:
    std::unique_ptr<CMainFrame> makeFrame();
    // A script that writes its arguments, one a line, to NAME.args.
    QString recorder(const QString& name);
    // The arguments the recorder was started with; empty when it was not.
    QStringList argsOf(const QString& script, bool expected = true);
    QString site(const QString& rel) const { return m_dir.path() + "/" + rel; }
    // Chooses path in the file dialog that the next command opens, and keeps
    // the dialog's filters.
    void chooseInNextFileDialog(const QString& path);

    test::PrivateHome m_home;
    QTemporaryDir m_dir;
    // The settings file, found again in init and removed in cleanup, so that nothing a frame
    // stores there reaches the next row.
    QString m_profile;
    // The paths of the two recorder scripts. They are made once in initTestCase and live in bin,
    // which init leaves alone.
    QString m_editor;
    QString m_opener;
    // Filled by the timer of chooseInNextFileDialog. While it is empty the dialog has not been
    // reached, so init has to clear it before each row.
    QStringList m_dialogFilters;
    // Frames get a raw pointer to this. They are locals of the tests and so are gone before it;
    // init assigns a new value in place and the address stays the same.
    test::ScriptedPrompt m_prompt;
};

void OpenAndCloseTest::initTestCase() {
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
    // The desktop's opener is found on PATH: the recorder stands in for it.
    m_opener = recorder(QStringLiteral("xdg-open"));
    // The folder goes in front, so that the recorder is found before an installed opener of the
    // same name. The rest of PATH is kept.
    qputenv("PATH", (m_dir.path() + "/bin:" + qEnvironmentVariable("PATH")).toUtf8());
    m_editor = recorder(QStringLiteral("myeditor"));
}

void OpenAndCloseTest::init() {
    QDir(m_home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(m_home.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Project files left by an earlier row have to go too: the rows for a home page without a
    // project need two/index.wsp to be absent.
    for (const QString& folder : {QStringLiteral("one"), QStringLiteral("two")}) QDir(site(folder)).removeRecursively();
    m_profile = QString::fromStdString(settingsFilePath().string());
    // Forgets the answers, questions and messages of the row before, as the tests compare exact
    // counts.
    m_prompt = test::ScriptedPrompt();
    m_dialogFilters.clear();
    // The two pages of this site link to each other, so a tree of links can show the same file at
    // more than one place.
    writeFile(site("one/index.html"), page("<a href=\"a.html\">a</a><img src=\"img/logo.png\">"));
    writeFile(site("one/a.html"), page("<a href=\"index.html\">home</a>"));
    // Just the eight bytes of the PNG signature, with no picture data. The tests need the file to
    // exist and to be linked, not to be drawn.
    writeFile(site("one/img/logo.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    writeFile(site("two/index.html"), page("<a href=\"b.html\">b</a>"));
    writeFile(site("two/b.html"), page(""));
}

void OpenAndCloseTest::cleanup() { QFile::remove(m_profile); }

QString OpenAndCloseTest::recorder(const QString& name) {
    const QString path = m_dir.path() + "/bin/" + name;
    // The arguments are written to a temporary name and then renamed within the same folder, so a
    // reader that sees NAME.args sees all of it. The full path of mv keeps the script independent
    // of PATH. Started without arguments, it still leaves an empty file.
    writeFile(path,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n/bin/mv \"$0.args.tmp\" "
              "\"$0.args\"\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QStringList OpenAndCloseTest::argsOf(const QString& script, bool expected) {
    const QString file = script + ".args";
    // The recorder runs as a process of its own, so an expected start is waited for, up to five
    // seconds. With expected false the file is looked for once, without waiting; a caller who
    // wants to prove that nothing started has to allow the time first.
    if (expected) {
        // On failure the macro leaves the function around it with a plain return, which does not
        // compile in a function that returns a list. The lambda gives it a void function; after a
        // timeout the failure is recorded and the code below still runs.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 5000); }();
    }
    QStringList lines = QString::fromUtf8(readAll(file)).split('\n');
    // The newline after the last argument makes split return an empty string at the end:
    // "/x/a.html\n" gives the path and "". Empty arguments are dropped in the same way.
    lines.removeAll(QString());
    // The script outlives the row, so a file left here would pass for the start expected by the
    // next one.
    QFile::remove(file);
    return lines;
}

std::unique_ptr<CMainFrame> OpenAndCloseTest::makeFrame() {
    // The editor has to be in the profile before loadAppSettings reads it below, or the frame
    // would not know the recorder.
    IniFile profile(m_profile.toStdString());
    (void)profile.writeString("application", "html_editor", m_editor.toStdString());
    const Environment env = processEnvironment();
    const LoadedSettings loaded = loadAppSettings(profile, m_dir.path().toStdString(), env, [](const std::string&) {});
    auto frame = std::make_unique<CMainFrame>(loaded, loadViewFlags(profile), m_profile, QString());
    frame->setPrompt(&m_prompt);
    return frame;
}

// Returns at once, before any dialog exists. The timer keeps firing in whatever event loop runs
// next, so it also works while a command is held inside a modal dialog.
void OpenAndCloseTest::chooseInNextFileDialog(const QString& path) {
    auto* poll = new QTimer(this);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [this, poll, path] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        // Not open yet, so the next tick looks again, 20 ms later.
        if (!dialog) return;
        poll->stop();
        // The timer is still emitting the signal that runs this lambda, so it must not be deleted
        // on the spot.
        poll->deleteLater();
        m_dialogFilters = dialog->nameFilters();
        // Typed into the name field, as a person would.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        // Queued, so that the dialog closes after this lambda has returned. The call goes by name
        // because accept is protected in QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    poll->start();
}

void OpenAndCloseTest::ctrlOTakesAProjectFileOrAHomePage_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("twoHasProject");
    QTest::addColumn<int>("answer");  // to the question to make a project; -1: none is asked
    QTest::addColumn<QString>("projectAfter");
    QTest::addColumn<QString>("message");  // the one message, or none
    QTest::newRow("project file") << "two/index.wsp" << true << -1 << "two/index.wsp" << QString();
    QTest::newRow("home page with its project") << "two/index.html" << true << -1 << "two/index.wsp" << QString();
    QTest::newRow("home page without a project, made")
        << "two/index.html" << false << int(Answer::Yes) << "two/index.wsp" << QString();
    // With No as the answer the command ends without a new project, so project one must still be
    // the open one.
    QTest::newRow("home page without a project, not made")
        << "two/index.html" << false << int(Answer::No) << "one/index.wsp" << QString();
    QTest::newRow("damaged project file")
        << "two/damaged.wsp" << true << -1 << "one/index.wsp"
        << QStringLiteral("It is damaged at line 3: the link map is named before the home page.\n");
}

void OpenAndCloseTest::ctrlOTakesAProjectFileOrAHomePage() {
    QFETCH(QString, chosen);
    QFETCH(bool, twoHasProject);
    QFETCH(int, answer);
    QFETCH(QString, projectAfter);
    QFETCH(QString, message);
    auto frame = makeFrame();
    // Making this project first puts two/index.wsp in place for the command to find. Project one
    // is made after it and is therefore the open one when Ctrl+O is pressed.
    if (twoHasProject) {
        QVERIFY(frame->newProjectFromFile(site("two/index.html")));
        writeFile(site("two/damaged.wsp"),
                  "Corvell Version 2.03\n[ Link Map ]\n" + site("two/index.wsm").toUtf8() + "\n[ Home Page ]\n");
    }
    QVERIFY(frame->newProjectFromFile(site("one/index.html")));
    // The pocket serves as a mark: it is made in memory, and finding it in one/index.wsp later
    // shows that the project was saved.
    frame->project()->createPocket(
        "Kept", std::vector<SiteFile*>{frame->project()->recordForKey(site("one/a.html").toStdString())});
    // The answer has to be waiting before the key press, since the question comes up while the
    // command runs.
    if (answer >= 0) m_prompt.push(static_cast<Answer>(answer));
    frame->show();
    // Qt matches a shortcut against the active window, so the key press would be lost if it came
    // sooner.
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));

    chooseInNextFileDialog(site(chosen));
    QTest::keyClick(frame.get(), Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY(!m_dialogFilters.isEmpty());
    // The dialog offers project files and web pages together, each alone, and any file.
    QCOMPARE(m_dialogFilters.size(), 4);
    QVERIFY(m_dialogFilters[0].contains("*.wsp") && m_dialogFilters[0].contains("*.html"));
    QVERIFY(m_dialogFilters[1].startsWith("Project Files"));
    QVERIFY(m_dialogFilters[2].contains("*.htm *.html *.shtml"));
    QVERIFY(m_dialogFilters[3].startsWith("All Files"));

    QTRY_VERIFY(frame->project() && QString::fromStdString(frame->project()->projectFilePath()) == site(projectAfter));
    QCOMPARE(frame->windowTitle(), windowTitleFor(site(projectAfter)));
    QVERIFY(frame->action(cmd::Remap)->isEnabled());
    QCOMPARE(m_prompt.questions.size(), std::size_t(answer >= 0 ? 1 : 0));
    if (answer >= 0) {
        QCOMPARE(m_prompt.questions[0].id, std::optional<Question>(Question::MakeProjectFromPage));
        QCOMPARE(m_prompt.questions[0].text, makeProjectQuestion(site(chosen).toStdString()));
    }
    QCOMPARE(m_prompt.messages.size(), std::size_t(message.isEmpty() ? 0 : 1));
    if (!message.isEmpty()) {
        QCOMPARE(QString::fromStdString(m_prompt.messages[0].text),
                 "The selected project\n\"" + site(chosen) + "\"\ncould not be opened.\n" + message);
    }
    // The project in place was saved before anything else was read (a No
    // reads nothing); one that stays keeps its files and pocket.
    QCOMPARE(readAll(site("one/index.wsp")).contains("[ Bag ]\nKept\n"), answer != int(Answer::No));
    // The rows answered No and with the damaged file, where project one was never replaced.
    if (projectAfter.startsWith("one/")) {
        QCOMPARE(frame->project()->pockets().size(), std::size_t(1));
        QVERIFY(frame->projectPanel()->itemForPath(site("one/a.html")));
    }
    QVERIFY(!m_prompt.unexpected);
    frame->close();
}

void OpenAndCloseTest::closeProjectSavesAndLeavesTheWindowEmpty() {
    auto frame = makeFrame();
    QVERIFY(!frame->action(cmd::CloseProject)->isEnabled());
    QVERIFY(frame->newProjectFromFile(site("one/index.html")));
    frame->project()->createPocket(
        "Kept", std::vector<SiteFile*>{frame->project()->recordForKey(site("one/a.html").toStdString())});
    frame->updateCommands();
    QAction* close = frame->action(cmd::CloseProject);
    QVERIFY(close->isEnabled());
    QCOMPARE(close->text(), QStringLiteral("&Close Project"));
    // It sits in the File menu.
    QMenu* file = frame->menuBar()->actions().front()->menu();
    QVERIFY(file && file->actions().contains(close));

    close->trigger();
    // No waiting is needed: trigger runs the command before it returns.
    QCOMPARE(frame->project(), nullptr);
    QCOMPARE(frame->windowTitle(), QStringLiteral("Corvell"));
    QCOMPARE(frame->projectPanel()->topLevelItemCount(), 0);
    QVERIFY(!frame->action(cmd::Remap)->isEnabled());
    QVERIFY(!close->isEnabled());
    QVERIFY(readAll(site("one/index.wsp")).contains("[ Bag ]\nKept\n"));
    QVERIFY(m_prompt.messages.empty());
    // The window stays and takes the next project.
    QVERIFY(frame->openProject(site("one/index.wsp")));
    // The pocket is back after a full round trip, saved on closing and read again on opening.
    QCOMPARE(frame->project()->pockets().size(), std::size_t(1));
}

void OpenAndCloseTest::ctrlQQuitsAndSaves() {
    auto frame = makeFrame();
    QAction* exit = frame->action(cmd::Exit);
    QVERIFY(exit->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+Q"))));
    QVERIFY(frame->newProjectFromFile(site("one/index.html")));
    frame->project()->createPocket(
        "Kept", std::vector<SiteFile*>{frame->project()->recordForKey(site("one/a.html").toStdString())});
    frame->show();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    QTest::keyClick(frame.get(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!frame->isVisible());
    QCOMPARE(frame->project(), nullptr);
    QVERIFY(readAll(site("one/index.wsp")).contains("[ Bag ]\nKept\n"));
}

void OpenAndCloseTest::doubleClickOrEnterOpensTheFile_data() {
    QTest::addColumn<bool>("treeView");  // else the project panel
    QTest::addColumn<bool>("enter");     // else a double click
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("editor");  // else the desktop's opener
    // Two views, two ways to open and two files make eight rows, with names such as "Tree View,
    // Enter, page".
    for (const bool tree : {false, true}) {
        for (const bool enter : {false, true}) {
            const QString where = QString(tree ? "Tree View" : "panel") + (enter ? ", Enter, " : ", double click, ");
            QTest::newRow(qPrintable(where + "page")) << tree << enter << "one/a.html" << true;
            QTest::newRow(qPrintable(where + "image")) << tree << enter << "one/img/logo.png" << false;
        }
    }
}

void OpenAndCloseTest::doubleClickOrEnterOpensTheFile() {
    QFETCH(bool, treeView);
    QFETCH(bool, enter);
    QFETCH(QString, file);
    QFETCH(bool, editor);
    auto frame = makeFrame();
    QVERIFY(frame->newProjectFromFile(site("one/index.html")));
    frame->show();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    SiteFile* record = frame->project()->recordForKey(site(file).toStdString());
    QVERIFY(record);

    QAbstractItemView* view = nullptr;
    QModelIndex index;
    if (treeView) {
        frame->tabs()->setCurrentWidget(frame->treeView());
        CTreeLinkView* tree = frame->treeView();
        // The view is searched for the record itself. If the file is linked from several places,
        // the last match in depth-first order is used.
        QModelIndexList all;
        collectIndexes(*tree->model(), {}, all);
        for (const QModelIndex& i : all)
            if (tree->linkModel()->recordAt(i) == record) index = i;
        // An item under a collapsed parent has no rectangle on the screen, so every ancestor is
        // opened before the click position is worked out.
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) tree->expand(p);
        view = tree;
    } else {
        CTreeProjectView* panel = frame->projectPanel();
        QTreeWidgetItem* item = panel->itemForPath(site(file));
        QVERIFY(item);
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
        index = panel->indexFromItem(item);
        view = panel;
    }
    QVERIFY(index.isValid());
    // Brings the item into the visible part, so that the centre of its rectangle can be clicked.
    view->scrollTo(index);
    view->setFocus();
    if (enter) {
        view->setCurrentIndex(index);
        QTest::keyClick(view, Qt::Key_Return);
    } else {
        // visualRect is given in the viewport's coordinates, which is why the mouse events go to
        // the viewport and the key press to the view.
        const QPoint at = view->visualRect(index).center();
        // A double click is a press, a release and a double-click event.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    const QString launched = editor ? m_editor : m_opener;
    QCOMPARE(argsOf(launched), QStringList{site(file)});
    // Checked after the expected start has been seen, so this one need not wait.
    QCOMPARE(argsOf(editor ? m_opener : m_editor, false), QStringList());
    QVERIFY(m_prompt.messages.empty());
    frame->close();
}

void OpenAndCloseTest::aFolderOnlyOpensOnDoubleClick() {
    auto frame = makeFrame();
    QVERIFY(frame->newProjectFromFile(site("one/index.html")));
    frame->show();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    CTreeProjectView* panel = frame->projectPanel();
    QTreeWidgetItem* folder = panel->itemForPath(site("one/img"));
    QVERIFY(folder);
    // The state at the start is not assumed; the test only asks that it is reversed.
    const bool wasExpanded = folder->isExpanded();
    const QPoint at = panel->visualItemRect(folder).center();
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(panel->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(folder->isExpanded(), !wasExpanded);
    // Gives a recorder started by mistake time to write its file, because the checks below do not
    // wait.
    QTest::qWait(200);
    QCOMPARE(argsOf(m_opener, false), QStringList());
    QCOMPARE(argsOf(m_editor, false), QStringList());
    frame->close();
}

QTEST_MAIN(OpenAndCloseTest)
#include "OpenAndClose_test.moc"
