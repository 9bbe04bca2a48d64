// The window beside the editor and the browser: Edit File and View in
// Browser starting recorder scripts set as the programs, the program's own
// service taking a save from corvell-cli notify-save, the folder watcher in
// the background, and the editor route of a pocket command reaching a
// stand-in companion editor.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "app/AppTestFiles.h"
#include "app/CMainFrame.h"
#include "app/COptionsDlg.h"
#include "app/CommandTable.h"
#include "app/EditorIntegration.h"
#include "app/publish/PublishDialog.h"
#include "common/PrivateHome.h"
#include "find/FindRequest.h"
#include "integration/ExternalTools.h"
#include "project/CProject.h"
#include "project/ChangeWatcher.h"
#include "project/ProjectFolderNode.h"
#include "project/ScriptedPrompt.h"
#include "support/AppSettings.h"
#include "support/IniFile.h"

using namespace corvell;
using corvell::test::readAll;
using corvell::test::writeFile;

namespace {
// A string_view need not end in a zero byte, so its length is passed along.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

QByteArray page(const QByteArray& links) { return "<html><body>" + links + "</body></html>\n"; }
}  // namespace

class EditorIntegrationTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void editFileAndViewInBrowserStartTheProgramsWithTheFile();
    void aSaveFromNotifySaveIsMappedAtOnceOrAfterTheMessage();
    void changesMadeInTheBackgroundAreMappedOnTheWayBack();
    void changesMadeWhileThePublishDialogIsOpenAreMappedThere();
    void aPocketCommandOpensThePageInTheCompanionEditorWithItsSearch();
    void theOptionsDialogOffersInstalledPrograms();

private:
    std::unique_ptr<CMainFrame> frame(const QString& editor, const QString& browser, bool remapImmediate = false);
    // A script that writes its arguments, one a line, to NAME.args.
    QString recorder(const QString& name);
    QStringList argsOf(const QString& script);
    QString site(const QString& rel) const { return m_site + "/" + rel; }

    test::PrivateHome m_home;
    QTemporaryDir m_dir;
    QString m_site;
    QString m_profile;
    // Each frame gets the address of this one prompt. It is reset by assignment and not replaced,
    // so the pointer stays valid, and being a member it outlives the frames, which are local to
    // the slots.
    test::ScriptedPrompt m_prompt;
};

// Runs before every slot and puts site, profile path and prompt back to a known start, because the
// folders themselves live as long as the test object.
void EditorIntegrationTest::init() {
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
    QDir(m_home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(m_home.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_site = m_dir.path() + "/site";
    // Removes pages and project files that an earlier slot left, so newProjectFromFile() starts
    // from a bare site.
    QDir(m_site).removeRecursively();
    m_profile = QString::fromStdString(settingsFilePath().string());
    m_prompt = test::ScriptedPrompt();
    // The home page links to a page and a style sheet, and the page links back. The space in "a
    // b.html" brings out mistakes in quoting and URL encoding. No page links to lonely.html, which
    // makes it the orphan that later edits link in.
    writeFile(site("index.html"), page("<a href=\"a b.html\">a</a><a href=\"css/site.css\">c</a>"));
    writeFile(site("a b.html"), page("<a href=\"index.html\">home</a>"));
    writeFile(site("css/site.css"), "p { color: red }\n");
    writeFile(site("lonely.html"), page(""));
}

// Drops the settings the slot wrote, so its editor, browser and remap choice do not reach the next
// one.
void EditorIntegrationTest::cleanup() { QFile::remove(m_profile); }

// The script writes to a temporary name and then renames it, so a .args file that exists is
// complete. mv is named by its full path and does not depend on PATH.
QString EditorIntegrationTest::recorder(const QString& name) {
    const QString path = m_dir.path() + "/bin/" + name;
    writeFile(path,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n/bin/mv \"$0.args.tmp\" "
              "\"$0.args\"\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QStringList EditorIntegrationTest::argsOf(const QString& script) {
    const QString file = script + ".args";
    // On failure the macro does a plain return, which a function returning a list cannot contain;
    // the void lambda takes it in. The code then goes on and gives an empty list, because
    // readAll() returns no bytes for a missing file.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 5000); }();
    QStringList lines = QString::fromUtf8(readAll(file)).split('\n');
    // The last line ends in a newline, so split() leaves an empty string at the end that has to
    // go.
    lines.removeAll(QString());
    // Removed so that the next call waits for a new start of the program and cannot read the old
    // arguments again.
    QFile::remove(file);
    return lines;
}

std::unique_ptr<CMainFrame> EditorIntegrationTest::frame(const QString& editor, const QString& browser,
                                                         bool remapImmediate) {
    // The settings are written first, since loadAppSettings() below takes the programs from this
    // file. The style sheet editor is the recorder "styler" in every frame, whatever the caller
    // passes.
    IniFile profile(m_profile.toStdString());
    (void)profile.writeString("application", "html_editor", editor.toStdString());
    (void)profile.writeString("application", "html_browser", browser.toStdString());
    (void)profile.writeString("application", "css_editor", recorder("styler").toStdString());
    (void)profile.writeString("options", "remap_immediate", remapImmediate ? "TRUE" : "false");
    const Environment env = processEnvironment();
    const LoadedSettings loaded = loadAppSettings(profile, m_dir.path().toStdString(), env, [](const std::string&) {});
    auto f = std::make_unique<CMainFrame>(loaded, loadViewFlags(profile), m_profile, QString());
    f->setPrompt(&m_prompt);
    return f;
}

void EditorIntegrationTest::editFileAndViewInBrowserStartTheProgramsWithTheFile() {
    const QString editor = recorder("myeditor");
    const QString browser = recorder("mybrowser");
    auto f = frame(editor, browser);
    // No Scaffolder library is installed here: its start-up message waits in the status bar.
    QCOMPARE(f->scaffolderMessage(), qs(plugin_text::kScaffolderNotLoaded));
    QVERIFY(!f->action(cmd::EditFile)->isEnabled());
    QVERIFY(f->newProjectFromFile(site("index.html")));
    CProject* p = f->project();
    // A page and a style sheet are selected together, to see the one command split them between
    // two programs.
    p->select(p->recordForKey(site("a b.html").toStdString()));
    p->select(p->recordForKey(site("css/site.css").toStdString()));
    // The selection was changed on the project directly, so the enabled states are brought up to
    // date by hand.
    f->updateCommands();
    QVERIFY(f->action(cmd::EditFile)->isEnabled());
    QVERIFY(f->action(cmd::ViewInBrowser)->isEnabled());
    f->runCommand(cmd::EditFile);
    QCOMPARE(argsOf(editor), QStringList{site("a b.html")});
    QCOMPARE(argsOf(m_dir.path() + "/bin/styler"), QStringList{site("css/site.css")});
    // Without this the style sheet would still be selected when the browser is started.
    p->clearSelection();
    p->select(p->recordForKey(site("a b.html").toStdString()));
    f->runCommand(cmd::ViewInBrowser);
    // The browser gets a URL in which the space is %20, while the editor above got the plain path.
    QCOMPARE(argsOf(browser), QStringList{"file://" + m_site + "/a%20b.html"});
    QVERIFY(m_prompt.messages.empty());
}

void EditorIntegrationTest::aSaveFromNotifySaveIsMappedAtOnceOrAfterTheMessage() {
    // Both settings are tried in one slot. init() does not run between the passes, so the end of
    // the loop body restores the site itself.
    for (const bool immediate : {true, false}) {
        auto f = frame(QString(), QString(), immediate);
        f->show();
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        QVERIFY(f->integration().server().running());
        QVERIFY(f->newProjectFromFile(site("index.html")));
        QVERIFY(f->project()->recordForKey(site("lonely.html").toStdString())->isOrphan());
        // The page now links to lonely.html, so the orphan state of that file shows whether the
        // save has been mapped.
        writeFile(site("a b.html"), page("<a href=\"lonely.html\">l</a>"));
        QProcess cli;
        cli.start(QStringLiteral(CORVELL_CLI), {"notify-save", site("a b.html")});
        QVERIFY(cli.waitForStarted());
        // The window's own loop serves the notice while the command waits.
        QTRY_COMPARE_WITH_TIMEOUT(cli.state(), QProcess::NotRunning, 10000);
        QCOMPARE(cli.exitCode(), 0);
        // The command may return before the remap is done, so the result is waited for. The record
        // is fetched anew each time.
        QTRY_VERIFY_WITH_TIMEOUT(!f->project()->recordForKey(site("lonely.html").toStdString())->isOrphan(), 5000);
        QVERIFY(!f->project()->editorSaveFlag());
        if (immediate) {
            QVERIFY(m_prompt.messages.empty());
        } else {
            QCOMPARE(m_prompt.messages.size(), std::size_t(1));
            QCOMPARE(qs(m_prompt.messages[0].text), qs(watcher_text::kEditorChanges));
        }
        // The saved link map holds the change.
        QVERIFY(readAll(site("index.wsm")).contains("lonely.html"));
        // Puts the old link back so that lonely.html is an orphan again in the second pass. The
        // frame is closed before its project file is removed, and the prompt is emptied so that
        // its count starts from 0.
        writeFile(site("a b.html"), page("<a href=\"index.html\">home</a>"));
        f->close();
        QFile::remove(site("index.wsp"));
        m_prompt = test::ScriptedPrompt();
    }
}

void EditorIntegrationTest::changesMadeInTheBackgroundAreMappedOnTheWayBack() {
    auto f = frame(QString(), QString());
    QVERIFY(f->newProjectFromFile(site("index.html")));
    // The activation change is called directly, so the test does not depend on a window system.
    // Leaving starts the watcher; coming back ends it and starts the timer that reports the
    // changes.
    f->applicationActivated(false);
    QVERIFY(!f->changeTimerRunning());
    QVERIFY(f->changeWatcher());
    // Another program edits a page.
    QVERIFY(QProcess::execute("/bin/sh",
                              {"-c", "printf '<a href=\"lonely.html\">l</a>' > '" + site("a b.html") + "'"}) == 0);
    f->applicationActivated(true);
    QVERIFY(!f->changeWatcher());
    QVERIFY(f->changeTimerRunning());
    QTRY_COMPARE(m_prompt.messages.size(), std::size_t(1));
    QCOMPARE(qs(m_prompt.messages[0].text), qs(watcher_text::kOutsideChanges));
    QVERIFY(!f->project()->recordForKey(site("lonely.html").toStdString())->isOrphan());

    // A file that appears calls for the full remap, which finds it.
    f->applicationActivated(false);
    writeFile(site("new.html"), page(""));
    f->applicationActivated(true);
    // The prompt keeps its earlier message, so the second report brings the count to 2.
    QTRY_COMPARE(m_prompt.messages.size(), std::size_t(2));
    QVERIFY(f->project()->recordForKey(site("new.html").toStdString()));
    QVERIFY(!f->project()->fullRemapFlag());
}

void EditorIntegrationTest::changesMadeWhileThePublishDialogIsOpenAreMappedThere() {
    auto f = frame(QString(), QString());
    QVERIFY(f->newProjectFromFile(site("index.html")));
    bool sawDialog = false;
    // Queued before Publish is run, because that call stays in the dialog's own event loop; the
    // lambda runs inside that loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<PublishDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        sawDialog = true;
        // A failed QVERIFY returns from the lambda at once. The destructor rejects the dialog on
        // every way out, so runCommand() can return and the test does not hang.
        struct Closer {
            PublishDialog* d;
            ~Closer() { d->reject(); }
        } closer{dialog};
        // Goes from path to node to item on each call. The tree is rebuilt by the remap, so the
        // pointer left must not be used after takeOutsideChanges().
        const auto itemFor = [&](const QString& path) {
            ProjectFolderNode* node = f->project()->folderTree()->findNode(path.toStdString());
            return node ? dialog->itemOf(node) : nullptr;
        };
        // The user leaves one page out.
        QTreeWidgetItem* left = itemFor(site("a b.html"));
        QVERIFY(left);
        left->setCheckState(0, Qt::Unchecked);
        f->applicationActivated(false);
        writeFile(site("new.html"), page(""));
        writeFile(site("a b.html"), page("<a href=\"new.html\">n</a>"));
        f->applicationActivated(true);
        // The window's own timer leaves it to the dialog.
        QTest::qWait(300);
        QVERIFY(m_prompt.messages.empty());
        dialog->takeOutsideChanges();
        QCOMPARE(m_prompt.messages.size(), std::size_t(1));
        QCOMPARE(qs(m_prompt.messages[0].text), qs(watcher_text::kOutsideChanges));
        QVERIFY(!f->project()->recordForKey(site("new.html").toStdString())->isOrphan());
        // The tree is the new one, with the marks it had; the new file is marked.
        QTreeWidgetItem* added = itemFor(site("new.html"));
        QVERIFY(added);
        QCOMPARE(added->checkState(0), Qt::Checked);
        QCOMPARE(itemFor(site("a b.html"))->checkState(0), Qt::Unchecked);
        // The root is partially checked because the page left out is still unchecked while
        // new.html is checked.
        QCOMPARE(dialog->itemOf(f->project()->folderTree())->checkState(0), Qt::PartiallyChecked);
    });
    f->runCommand(cmd::Publish);
    // Fails when the dialog did not come up, in which case the lambda returned early and tested
    // nothing.
    QVERIFY(sawDialog);
}

void EditorIntegrationTest::aPocketCommandOpensThePageInTheCompanionEditorWithItsSearch() {
    // The companion editor, written in Python from the wire's description.
    const QString log = m_dir.path() + "/editor.log";
    const QString socket = m_home.path() + "/runtime/corvell/NVKOR.sock";
    QDir().mkpath(m_home.path() + "/runtime/corvell");
    QFile::setPermissions(m_home.path() + "/runtime/corvell",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess editor;
    editor.start("/usr/bin/python3",
                 {QStringLiteral(CORVELL_SOURCE_DIR) + "/tests/integration/fake_editor.py", socket, log});
    QVERIFY(editor.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 5000);
    // The editor set here is a recorder too, so a start of the program itself would leave a .args
    // file behind.
    auto f = frame(recorder("tspro-edit"), QString());
    QVERIFY(f->newProjectFromFile(site("index.html")));
    SiteFile* record = f->project()->recordForKey(site("a b.html").toStdString());
    // The search text home and its replacement house, quoted in the command, come back as the
    // first two strings of set-find-options in the log.
    f->runPocketCommand(record, "0 0 1 1 1 FIND_TEXT home\"house\"");
    editor.terminate();
    editor.waitForFinished();
    QStringList lines = QString::fromUtf8(readAll(log)).split('\n');
    lines.removeAll(QString());
    // The order is part of the check: the page is imported and brought to the front, the cursor
    // goes to the start, and the find options are set before find-next uses them.
    QCOMPARE(lines, QStringList({"connect nvkor exec", "execute [Import \"" + site("a b.html") + "\" #f]",
                                 "connect nvkor exec", "execute [bring-to-front]", "connect nvkor exec",
                                 "execute [go-to-start]", "execute [find-and-replace]",
                                 "execute [set-find-options (\"home\" \"house\" \"\" wrapon wordsoff caseon)]",
                                 "execute [find-next]"}));
    // No arguments were recorded, so the page reached the running editor over the socket and the
    // program was not started.
    QVERIFY(!QFile::exists(m_dir.path() + "/bin/tspro-edit.args"));
    QVERIFY(m_prompt.messages.empty());
}

void EditorIntegrationTest::theOptionsDialogOffersInstalledPrograms() {
    // Programs named like known editors and browsers, on PATH.
    const QByteArray oldPath = qgetenv("PATH");
    const QString bin = m_dir.path() + "/found";
    for (const QString& name : QStringList{QStringLiteral("kate"), QStringLiteral("firefox")}) {
        writeFile(bin + "/" + name, "#!/bin/sh\n");
        QFile::setPermissions(bin + "/" + name, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    // PATH holds just this folder while the dialog is built, so programs installed on the machine
    // do not change the count. It is put back right afterwards for the later code.
    qputenv("PATH", bin.toUtf8());
    COptionsDlg dialog(OptionsValues{});
    qputenv("PATH", oldPath);
    QComboBox* editors = dialog.editorChoices();
    // Index 0 is the entry the list rests on, and kate follows as index 1.
    QCOMPARE(editors->count(), 2);
    QCOMPARE(editors->itemText(1), QStringLiteral("kate"));
    QCOMPARE(dialog.browserChoices()->itemText(1), QStringLiteral("firefox"));
    dialog.editorEdit()->clear();
    editors->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which stands for a choice made by the user, so
    // the signal is sent by hand.
    emit editors->activated(1);
    QCOMPARE(dialog.editorEdit()->text(), bin + "/kate");
    // The choice copies the full path into the edit field and the list goes back to its first
    // entry, ready for another choice.
    QCOMPARE(editors->currentIndex(), 0);
}

QTEST_MAIN(EditorIntegrationTest)
#include "EditorIntegration_test.moc"
