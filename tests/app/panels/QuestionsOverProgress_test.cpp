// The questions of a file operation in the window, answered with the real
// message boxes as a person answers them: each is read for a while (longer
// than the progress dialog waits before it shows) and then a button is
// clicked. At that moment the box must be on top, shown and taking input,
// and afterwards the site must be as the answers say.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/AppTestFiles.h"
#include "app/BoxReader.h"
#include "app/CMainFrame.h"
#include "app/panels/CTreeProjectView.h"
#include "common/PrivateHome.h"
#include "doctor/SiteChecks.h"
#include "project/CProject.h"
#include "project/UserPrompt.h"

using namespace corvell;
using corvell::test::BoxReader;
using corvell::test::readAll;
using corvell::test::Reading;
using corvell::test::writeFile;

namespace {

// Picks both the action in run() and the expected outcome in checkSite(). Move and
// MoveWithoutRepair carry out the same cut and paste; only the scripted answer and the links
// expected afterwards differ. A new value needs a data row and a case in both switches.
enum class Operation { Move, MoveWithoutRepair, Rename, PasteOverFile, FolderMove };

const QString kRepair = QStringLiteral("Do you want the Zevo Vezaru to repair all links?");
const QString kZevoVezaru = QStringLiteral("Zevo Vezaru");

}  // namespace

// Test data columns store their values by metatype. The macro specializes a Qt template, so it has
// to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class QuestionsOverProgressTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_home.isValid()); }

    // Qt Test calls this before each data row, so every operation starts from an untouched site
    // and no row sees files moved by an earlier one.
    void init() {
        m_site = std::make_unique<QTemporaryDir>();
        QVERIFY(m_site->isValid());
        const QString s = m_site->path();
        // index -> a -> sub/b, index -> pic.gif; archive holds a picture and
        // a folder named like the ones moved into it.
        writeFile(s + "/index.html", "<html><body><a href=\"a.html\">A</a><img src=\"pic.gif\"></body></html>");
        writeFile(s + "/a.html", "<html><body><a href=\"sub/b.html\">B</a></body></html>");
        writeFile(s + "/sub/b.html", "<html><body>b</body></html>");
        // The two pictures differ only in their last word, which lets checkSite() tell whether the
        // moved file or the one already in archive survived.
        writeFile(s + "/pic.gif", "GIF89a new");
        writeFile(s + "/archive/pic.gif", "GIF89a old");
        // Exists only in the target folder, so finding it after the folder move shows that the two
        // sub folders were merged and the old one was not wiped.
        writeFile(s + "/archive/sub/keep.txt", "k");
    }

    void cleanup() {
        // Closing the window may save; no box may be left to answer then.
        if (m_frame) m_frame->setPrompt(&m_silent);
        // The window goes before the directory, because its project was opened from files in
        // there.
        m_frame.reset();
        m_site.reset();
    }

    void questionReadLongerThanTheProgressDelay_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QList<Reading>>("script");
        const QString fileReplace = QStringLiteral("This folder already contains a file called");
        const QString folderReplace = QStringLiteral("This folder already contains a folder called");
        QTest::newRow("move") << Operation::Move << QList<Reading>{{kRepair, kZevoVezaru, QMessageBox::Yes}};
        QTest::newRow("move without repair")
            << Operation::MoveWithoutRepair << QList<Reading>{{kRepair, kZevoVezaru, QMessageBox::No}};
        QTest::newRow("rename") << Operation::Rename << QList<Reading>{{kRepair, kZevoVezaru, QMessageBox::Yes}};
        // Two questions belong to this row: the script lists the one about links first, then the
        // one about the file already in archive.
        QTest::newRow("paste over a file")
            << Operation::PasteOverFile
            << QList<Reading>{{kRepair, kZevoVezaru, QMessageBox::Yes},
                              {fileReplace, QStringLiteral("Confirm File move"), QMessageBox::Yes}};
        QTest::newRow("folder move") << Operation::FolderMove
                                     << QList<Reading>{{kRepair, kZevoVezaru, QMessageBox::Yes},
                                                       {folderReplace, QStringLiteral("Confirm Folder Replace"),
                                                        QMessageBox::Yes}};
    }

    void questionReadLongerThanTheProgressDelay() {
        QFETCH(Operation, operation);
        QFETCH(QList<Reading>, script);
        m_frame = openedFrame();
        CMainFrame* frame = m_frame.get();
        // openedFrame() returns null when the project could not be created from index.html.
        QVERIFY(frame);
        frame->resize(900, 700);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        frame->setPrompt(nullptr);  // the window's own message boxes from here on

        // Has to exist before run() starts, since the boxes come up while the operation is still
        // in progress and must be answered there.
        BoxReader reader(script);
        run(*frame, operation);
        QVERIFY2(reader.faults.isEmpty(), qPrintable(reader.faults.join('\n')));
        // Catches a question that was never asked: pasting over a file must give 2 answers, a
        // plain move 1.
        QCOMPARE(reader.answered, script.size());
        checkSite(*frame, operation);
    }

private:
    // Moves an item through the window's own Cut and Paste commands. Both paths are relative to
    // the site, and the folder made current before Paste is the destination.
    void cutAndPaste(CMainFrame& frame, const QString& item, const QString& folder) {
        CTreeProjectView* panel = frame.projectPanel();
        panel->clearSelection();
        panel->setCurrentItem(panel->itemForPath(m_site->path() + "/" + item));
        // Follows the change of current item and precedes the command, here and again before
        // Paste; keep that order.
        frame.updateCommands();
        frame.runCommand(cmd::Cut);
        panel->clearSelection();
        panel->setCurrentItem(panel->itemForPath(m_site->path() + "/" + folder));
        frame.updateCommands();
        frame.runCommand(cmd::Paste);
    }

    void run(CMainFrame& frame, Operation operation) {
        switch (operation) {
            case Operation::Move:
            case Operation::MoveWithoutRepair: cutAndPaste(frame, "a.html", "sub"); break;
            case Operation::Rename: {
                CTreeProjectView* panel = frame.projectPanel();
                // Goes through the panel directly instead of a command. The page stays in the same
                // folder, so its own link to sub/b.html remains right and only index.html needs a
                // change.
                QVERIFY(panel->renameItem(panel->itemForPath(m_site->path() + "/a.html"), "about.html"));
                break;
            }
            case Operation::PasteOverFile: cutAndPaste(frame, "pic.gif", "archive"); break;
            case Operation::FolderMove: cutAndPaste(frame, "sub", "archive"); break;
        }
    }

    void checkSite(CMainFrame& frame, Operation operation) {
        const QString s = m_site->path();
        const QByteArray index = readAll(s + "/index.html");
        switch (operation) {
            case Operation::Move:
                QVERIFY(!QFile::exists(s + "/a.html"));
                QVERIFY(index.contains("href=\"sub/a.html\""));
                // The page and its target now share a folder, so "sub/b.html" has to become
                // "b.html"; left as it was, it would point to sub/sub/b.html.
                QVERIFY(readAll(s + "/sub/a.html").contains("href=\"b.html\""));
                break;
            case Operation::MoveWithoutRepair:
                QVERIFY(!QFile::exists(s + "/a.html"));
                QVERIFY(QFile::exists(s + "/sub/a.html"));
                QVERIFY(index.contains("href=\"a.html\""));
                // With the repair declined, index.html still names a.html, which has moved. That
                // broken link is the expected result, so the final check for broken targets must
                // be skipped.
                return;
            case Operation::Rename:
                QVERIFY(!QFile::exists(s + "/a.html"));
                QVERIFY(index.contains("href=\"about.html\""));
                break;
            case Operation::PasteOverFile:
                QVERIFY(!QFile::exists(s + "/pic.gif"));
                QCOMPARE(readAll(s + "/archive/pic.gif"), QByteArray("GIF89a new"));
                QVERIFY(index.contains("src=\"archive/pic.gif\""));
                break;
            case Operation::FolderMove:
                QVERIFY(!QFileInfo::exists(s + "/sub"));
                QVERIFY(QFile::exists(s + "/archive/sub/b.html"));
                QVERIFY(QFile::exists(s + "/archive/sub/keep.txt"));
                // a.html itself did not move, but its target did, so the link gains the new parent
                // folder: "sub/b.html" becomes "archive/sub/b.html".
                QVERIFY(readAll(s + "/a.html").contains("href=\"archive/sub/b.html\""));
                break;
        }
        // Reached by the four operations whose repair was accepted. It asks the project held by
        // the window, so that has to agree with the moved files too, beyond the single links
        // compared above.
        QVERIFY(findBrokenTargets(*frame.project()).empty());
    }

    std::unique_ptr<CMainFrame> openedFrame() {
        const Environment env = processEnvironment();
        IniFile profile(settingsFilePath(env));
        LoadedSettings loaded = loadAppSettings(profile, m_home.path().toStdString(), env, [](const std::string&) {});
        auto frame = std::make_unique<CMainFrame>(loaded, loadViewFlags(profile),
                                                  QString::fromStdString(profile.path().string()), QString());
        // Set before the project is opened, so that a question raised while opening goes to
        // m_silent and not to a real box that no reader is there to answer.
        frame->setPrompt(&m_silent);
        if (!frame->newProjectFromFile(m_site->path() + "/index.html")) return nullptr;
        return frame;
    }

    test::PrivateHome m_home;
    std::unique_ptr<QTemporaryDir> m_site;
    // Declared before m_frame, and so destroyed after it, because the window is given a pointer to
    // this object.
    SilentPrompt m_silent;
    std::unique_ptr<CMainFrame> m_frame;
};

QTEST_MAIN(QuestionsOverProgressTest)
#include "QuestionsOverProgress_test.moc"
