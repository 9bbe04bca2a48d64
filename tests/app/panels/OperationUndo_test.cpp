// Edit > Undo and Redo in the main window with a real project: the entries
// name the last file operation, run it backwards and forwards, and are
// disabled with the reason once the disk no longer allows the step.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include "app/AppTestFiles.h"
#include "app/CMainFrame.h"
#include "app/CommandTable.h"
#include "app/panels/CTreeProjectView.h"
#include "common/PrivateHome.h"
#include "project/CProject.h"
#include "project/UserPrompt.h"
#include "support/AppSettings.h"
#include "support/IniFile.h"

using namespace corvell;
using corvell::test::readAll;
using corvell::test::writeFile;

namespace {

// Renames a page of a small linked site in the main window, steps back and forth with Undo and
// Redo, and compares the files byte for byte with what they held before. The site is written anew
// before the test and mapped by openedFrame, while a scripted prompt takes the place of message
// boxes and records what it was shown. The test emits the Edit menu's aboutToShow signal before it
// reads the text and state of the entries, as opening the menu would. Its steps build on one
// another: rename, undo, redo, an outside edit, then closing the project.
class ScriptedPrompt : public UserPrompt {
public:
    QStringList messages, questions;
    // Used from the front, one for each question. Assigning a new list also drops answers left
    // over from an earlier step.
    QList<Answer> answers;
    void message(std::string_view text, std::string_view) override {
        messages << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    Answer ask(Question, std::string_view text, std::string_view, AnswerSet allowed) override {
        questions << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        const Answer a = answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
        // An answer that the question does not offer is used up and turned into Cancel, the same
        // result as an empty queue. A wrong script thus shows up as an operation that did not
        // happen.
        return allowed.contains(a) ? a : Answer::Cancel;
    }
};

// The first match in tree order wins, compared on column 0, so equal names in two folders are not
// told apart. Gives nullptr when nothing matches.
QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& text) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text) return *it;
    return nullptr;
}

// Compares the menu title with its mnemonic mark, so changing the underlined letter makes this
// return nullptr.
QMenu* editMenu(CMainFrame& frame) {
    for (QAction* a : frame.menuBar()->actions())
        if (a->text() == QStringLiteral("&Edit")) return a->menu();
    return nullptr;
}

}  // namespace

class OperationUndoTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_home.isValid()); }

    // The pages link index to a, a to sub/b, and sub/b back to ../a. Renaming a.html therefore has
    // to rewrite pages in two folders, one of which reaches it through "..".
    void init() {
        m_site = std::make_unique<QTemporaryDir>();
        QVERIFY(m_site->isValid());
        const QString s = m_site->path();
        writeFile(s + "/index.html", "<html><body><a href=\"a.html\">A</a><img src=\"pic.gif\"></body></html>");
        writeFile(s + "/a.html", "<html><body><a href=\"sub/b.html\">B</a></body></html>");
        writeFile(s + "/sub/b.html", "<html><body><a href=\"../a.html\">back</a></body></html>");
        writeFile(s + "/pic.gif", "GIF89a");
    }
    void cleanup() { m_site.reset(); }

    // Rename, Undo, Redo from the Edit menu, then an outside edit of a page
    // the rename rewrote stops the next undo, and the entry says why.
    void entriesNameTheOperationRunItAndSayWhyNot() {
        const QString s = m_site->path();
        // Read before the window opens: these are the bytes that the undo has to bring back.
        const QByteArray index = readAll(s + "/index.html"), a = readAll(s + "/a.html"), b = readAll(s + "/sub/b.html");
        auto frame = openedFrame();
        QVERIFY(frame);
        QMenu* edit = editMenu(*frame);
        QVERIFY(edit);
        QAction* undo = frame->action(cmd::Undo);
        QAction* redo = frame->action(cmd::Redo);
        QVERIFY(edit->actions().contains(undo) && edit->actions().contains(redo));
        QCOMPARE(undo->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Z"))});
        QCOMPARE(redo->shortcuts(), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Y")),
                                                         QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}));
        // Mapping the site does not count as an operation, so a project just opened has nothing to
        // undo or redo.
        emit edit->aboutToShow();
        QCOMPARE(undo->text(), QStringLiteral("&Undo"));
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());

        ScriptedPrompt prompt;
        // Takes over from the silent prompt of openedFrame, so the counts below start with the
        // rename.
        frame->setPrompt(&prompt);
        prompt.answers = {Answer::Yes};  // repair the links
        CTreeProjectView* panel = frame->projectPanel();
        QVERIFY(panel->renameItem(findItem(panel, "a.html"), "start.html"));
        QVERIFY(QFile::exists(s + "/start.html"));
        // Kept for the redo, which has to produce the same bytes as the first rename.
        const QByteArray renamedIndex = readAll(s + "/index.html");
        QVERIFY(renamedIndex.contains("start.html"));

        emit edit->aboutToShow();
        QCOMPARE(undo->text(), QStringLiteral("&Undo Rename 'a.html'"));
        QVERIFY(undo->isEnabled());
        QCOMPARE(redo->text(), QStringLiteral("Red&o"));
        QVERIFY(!redo->isEnabled());

        // The answer queue is empty by now. A question asked here would get Cancel and raise the
        // count checked below.
        undo->trigger();
        QVERIFY2(prompt.messages.isEmpty(), qPrintable(prompt.messages.join('|')));
        QCOMPARE(prompt.questions.size(), 1);  // the repair answer is not asked again
        QCOMPARE(readAll(s + "/index.html"), index);
        QCOMPARE(readAll(s + "/a.html"), a);
        QCOMPARE(readAll(s + "/sub/b.html"), b);
        QVERIFY(!QFile::exists(s + "/start.html"));
        QVERIFY(findItem(panel, "a.html"));
        emit edit->aboutToShow();
        QCOMPARE(undo->text(), QStringLiteral("&Undo"));
        QVERIFY(!undo->isEnabled());
        // The operation keeps the name it had when it was done: Redo says 'a.html', the old file
        // name, just as Undo did.
        QCOMPARE(redo->text(), QStringLiteral("Red&o Rename 'a.html'"));
        QVERIFY(redo->isEnabled());

        redo->trigger();
        QVERIFY(QFile::exists(s + "/start.html"));
        QCOMPARE(readAll(s + "/index.html"), renamedIndex);
        QVERIFY(findItem(panel, "start.html"));

        // A page the rename rewrote is edited elsewhere: the undo would lose it.
        writeFile(s + "/index.html", "<html><body>edited elsewhere</body></html>");
        emit edit->aboutToShow();
        QCOMPARE(undo->text(), QStringLiteral("&Undo Rename 'a.html'"));
        QVERIFY(!undo->isEnabled());
        const QString why = QStringLiteral("Cannot undo Rename 'a.html': index.html changed since");
        QCOMPARE(undo->statusTip(), why);
        QCOMPARE(undo->toolTip(), why);
        // Runs the command past the disabled menu entry: the command has to refuse by itself,
        // leaving start.html in place and a.html absent.
        frame->runCommand(cmd::Undo);
        QVERIFY(QFile::exists(s + "/start.html"));
        QVERIFY(!QFile::exists(s + "/a.html"));

        // Closing the project forgets what could be undone.
        frame->closeProject();
        QVERIFY(!frame->project());
        emit edit->aboutToShow();
        QCOMPARE(undo->text(), QStringLiteral("&Undo"));
        QVERIFY(!undo->isEnabled());
        frame->close();
    }

private:
    // Gives nullptr when the site cannot be mapped, which the caller has to check before using the
    // frame.
    std::unique_ptr<CMainFrame> openedFrame() {
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        auto frame = std::make_unique<CMainFrame>(loaded, loadViewFlags(profile),
                                                  QString::fromStdString(profile.path().string()), QString());
        // Held in a member because the frame is given a plain pointer and goes on using it after
        // this function returns. With no answers queued it replies Cancel to whatever is asked.
        m_silent = std::make_unique<ScriptedPrompt>();
        frame->setPrompt(m_silent.get());
        if (!frame->newProjectFromFile(m_site->path() + "/index.html")) return nullptr;
        return frame;
    }

    test::PrivateHome m_home;
    // Replaced by init and emptied by cleanup, so no test works on files changed by another.
    std::unique_ptr<QTemporaryDir> m_site;
    std::unique_ptr<ScriptedPrompt> m_silent;
};

QTEST_MAIN(OperationUndoTest)
#include "OperationUndo_test.moc"
