// The Import Site dialog on a small site in a temporary folder: the levels,
// the two modes, a click in the map, the destination's refusals and the copy.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "app/AppTestFiles.h"
#include "app/external/ImportSiteDialog.h"
#include "common/PrivateHome.h"
#include "project/ScriptedPrompt.h"
#include "views/SiteMapWindow.h"
#include "views/WebViewTree.h"

using namespace corvell;
using corvell::test::readAll;
using corvell::test::writeFile;

// Qt Test calls init() before each test, so each one starts from a freshly written site, an empty
// project/in and a new prompt. A test gets its dialog from dialog(), sets level and destination,
// queues the answers it expects to give, and calls accept() directly. What the dialog said or
// asked is then read from m_prompt, and what it copied from the folder.
class ImportSiteDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void levelsAndAllVisibleLevels();
    void aClickInTheMapImportsOnlyThatFile();
    void theDestinationMustBeAFolder();
    void aMissingDestinationIsCreatedWhenTheUserAgrees();

private:
    QString path(const QString& rel) const { return m_dir.path() + "/" + rel; }
    std::unique_ptr<ImportSiteDialog> dialog();

    test::PrivateHome m_home;
    QTemporaryDir m_dir;
    test::ScriptedPrompt m_prompt;
    // Counts calls of the callback handed to the dialog: one after a finished import, none after a
    // refused one.
    int m_remaps = 0;
};

void ImportSiteDialogTest::init() {
    QVERIFY(m_dir.isValid());
    // This removes the folder itself too, so the next line makes it again under the same path.
    // Without the removal, files imported by one test would turn up in the folder listings of the
    // next.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
    m_prompt = test::ScriptedPrompt();
    m_remaps = 0;
    // The pages form a chain: index.html links to a.html, and a.html to sub/b.html and pic.gif. So
    // b.html is two links from the start, which gives the deepest level of 2 and four files in
    // all.
    writeFile(path("elsewhere/index.html"), "<title>Home</title><a href=\"a.html\">a</a>");
    writeFile(path("elsewhere/a.html"), "<title>A</title><a href=\"sub/b.html\">b</a><img src=\"pic.gif\">");
    writeFile(path("elsewhere/pic.gif"), "GIF89a");
    writeFile(path("elsewhere/sub/b.html"), "<title>B</title><p>b</p>");
    QDir().mkpath(path("project/in"));
}

// The callback captures this, and the tests read m_prompt after the dialog has used it, so a
// dialog must not outlive the fixture.
std::unique_ptr<ImportSiteDialog> ImportSiteDialogTest::dialog() {
    auto d = std::make_unique<ImportSiteDialog>(
        path("elsewhere/index.html").toStdString(), path("project").toStdString(), m_prompt, [this] { ++m_remaps; }, "",
        "");
    d->show();
    // QVERIFY leaves with a bare return, which does not compile in a function that returns a
    // value; the lambda gives it a void function to leave. A failure is recorded, but dialog()
    // goes on and returns the window.
    [&] { QVERIFY(QTest::qWaitForWindowExposed(d.get())); }();
    return d;
}

void ImportSiteDialogTest::levelsAndAllVisibleLevels() {
    auto d = dialog();
    QCOMPARE(d->indexLine()->text(), path("elsewhere/index.html"));
    QCOMPARE(d->deepestLevel(), 2);
    QCOMPARE(d->levelsSpin()->value(), 1);
    QVERIFY(d->allVisibleButton()->isChecked());
    // Beyond the deepest level the value snaps back to it.
    d->levelsSpin()->setValue(99);
    QCOMPARE(d->levelsSpin()->value(), 2);
    // Level 0 keeps the start page alone, hence the single record after mapping and the single
    // file in the folder.
    d->levelsSpin()->setValue(0);
    d->mapNow();
    QCOMPARE(d->records().size(), std::size_t(1));
    d->destinationEdit()->setText(path("project/in"));
    d->accept();
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(QDir(path("project/in")).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"index.html"});
    QCOMPARE(m_remaps, 1);
    QCOMPARE(m_prompt.messages.back().text, std::string(import_text::kCompleted));
    QCOMPARE(m_prompt.messages.back().title, std::string(import_text::kCompletedTitle));

    // Every level, into a folder that now holds index.html: keep it (No).
    writeFile(path("project/in/index.html"), "mine");
    auto again = dialog();
    again->levelsSpin()->setValue(2);
    again->mapNow();
    QCOMPARE(again->records().size(), std::size_t(4));
    again->destinationEdit()->setText(path("project/in"));
    // The answer is queued before accept(), which asks while it runs. One answer is enough:
    // index.html is the one name of the four that the folder already holds.
    m_prompt.push(Answer::No);
    again->accept();
    // No spares this one file and does not stop the import, as the two files checked next still
    // arrive.
    QCOMPARE(readAll(path("project/in/index.html")), QByteArray("mine"));
    QCOMPARE(readAll(path("project/in/sub/b.html")), QByteArray("<title>B</title><p>b</p>"));
    QVERIFY(QFile::exists(path("project/in/pic.gif")));
}

void ImportSiteDialogTest::aClickInTheMapImportsOnlyThatFile() {
    auto d = dialog();
    d->levelsSpin()->setValue(2);
    d->mapNow();
    // A borrowed pointer: the record belongs to the dialog's records and serves here to find its
    // node in the tree.
    const SiteFile* a = d->records().at(path("elsewhere/a.html").toStdString()).get();
    WebViewTree* tree = d->siteMap()->tree();
    QVERIFY(tree);
    const QPoint at = tree->GetNodePosition(tree->nodeFor(a));
    QTest::mouseClick(d->siteMap(), Qt::LeftButton, {}, at);
    // The click alone moved the dialog to this mode; the test does not touch the radio button.
    QVERIFY(d->selectedOnlyButton()->isChecked());
    d->destinationEdit()->setText(path("project/in"));
    d->accept();
    // Level 2 mapped all four files, so the single name shows that the selection, not the level,
    // decided what was copied.
    QCOMPARE(QDir(path("project/in")).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"a.html"});
    QVERIFY(!QFile::exists(path("project/in/sub")));
}

void ImportSiteDialogTest::theDestinationMustBeAFolder() {
    auto d = dialog();
    // The destination is still empty. This attempt gives the Missing Folder message counted below,
    // whereas the next one gives a question.
    d->accept();
    // A missing folder is offered for creation; No keeps the dialog open.
    d->destinationEdit()->setText(path("project/nowhere"));
    m_prompt.push(Answer::No);
    d->accept();
    QVERIFY(d->isVisible());
    // QDialog starts with result 0 and Rejected is 0 as well, so the visibility check above is
    // what tells an open dialog from a cancelled one.
    QCOMPARE(d->result(), 0);
    QCOMPARE(m_prompt.messages.size(), std::size_t(1));
    QCOMPARE(m_prompt.messages[0].title, std::string("Missing Folder"));
    QCOMPARE(m_prompt.questions.size(), std::size_t(1));
    QVERIFY(m_prompt.questions[0].id == Question::CreateDestination);
    QVERIFY(!QFileInfo::exists(path("project/nowhere")));
    // A file is no folder to import into.
    writeFile(path("project/afile"), "x");
    d->destinationEdit()->setText(path("project/afile"));
    d->accept();
    QVERIFY(d->isVisible());
    QCOMPARE(m_prompt.messages.size(), std::size_t(2));
    QCOMPARE(m_prompt.messages[1].title, std::string("Import Failed"));
    QCOMPARE(m_remaps, 0);
    QVERIFY(!m_prompt.unexpected);
    // The source is as it was.
    QCOMPARE(readAll(path("elsewhere/a.html")),
             QByteArray("<title>A</title><a href=\"sub/b.html\">b</a><img src=\"pic.gif\">"));
}

void ImportSiteDialogTest::aMissingDestinationIsCreatedWhenTheUserAgrees() {
    auto d = dialog();
    d->levelsSpin()->setValue(d->deepestLevel());
    d->mapNow();
    d->destinationEdit()->setText(path("project/imported/site"));
    // Neither imported nor site exists yet. A single Yes covers both levels of the path, as the
    // one recorded question shows.
    m_prompt.push(Answer::Yes);
    d->accept();
    QVERIFY(!m_prompt.unexpected);
    QCOMPARE(m_prompt.questions.size(), std::size_t(1));
    QCOMPARE(m_prompt.questions[0].text, "The destination directory " + path("project/imported/site").toStdString() +
                                             " does not exist!\n\nDo you want to create it?");
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(readAll(path("project/imported/site/index.html")),
             QByteArray("<title>Home</title><a href=\"a.html\">a</a>"));
    QCOMPARE(readAll(path("project/imported/site/sub/b.html")), QByteArray("<title>B</title><p>b</p>"));
    QCOMPARE(m_remaps, 1);
}

QTEST_MAIN(ImportSiteDialogTest)
#include "ImportSiteDialog_test.moc"
