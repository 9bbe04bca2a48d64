// Files dropped on a page in the window: the question, the page rewritten
// with the links, and the map that shows them after the remap.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "app/AppTestFiles.h"
#include "app/CMainFrame.h"
#include "app/CommandTable.h"
#include "common/PrivateHome.h"
#include "office/OfficeDocuments.h"
#include "office/ProgramOfficeLinks.h"
#include "project/CProject.h"
#include "project/LinkCreation.h"
#include "project/ScriptedPrompt.h"
#include "support/AppSettings.h"
#include "support/IniFile.h"

using namespace corvell;
using corvell::test::readAll;
using corvell::test::writeFile;

// Opens small sites from a temporary folder in the main window, has links to files put into their
// pages, and checks both the rewritten page on disk and the project's records. Two tests call
// createLinksTo directly; the third sends drag events, so the views' own rules about where a drop
// is taken are tested as well. The answer to the expected question is queued in a ScriptedPrompt
// before the action that asks it. The page is rewritten by the time the action returns, but the
// map may follow later, so the orphan state after a drop is polled.
class DropLinksTest : public QObject {
    Q_OBJECT
private slots:
    void droppedFilesBecomeLinksInTheMap();
    void anOfficeDocumentIsMappedAndTakesDroppedLinks();
    void theWebViewAndTheTreeViewTakeDropsOnPagesOnly();

private:
    // One home serves the whole run, and the settings file is found through the process
    // environment. A setting stored by one test is therefore seen by the next, which is why the
    // office test puts scan_office_97 back to false at its end.
    test::PrivateHome m_home;
    // Shared by the three tests, which stay apart by using the subfolders site, office and drop.
    QTemporaryDir m_dir;
};

// Neither page links to the picture at first, so its change from orphan to site file can come only
// from the link that the drop writes.
void DropLinksTest::droppedFilesBecomeLinksInTheMap() {
    const QString site = m_dir.path() + "/site";
    writeFile(site + "/index.html",
              "<html><head><title>Home</title></head><body><a href=\"a.html\">a</a></body></html>");
    writeFile(site + "/a.html", "<html><head><title>A</title></head><body>a</body></html>");
    writeFile(site + "/img/pic.gif", "GIF89a");
    const Environment env = processEnvironment();
    IniFile profile(settingsFilePath(env));
    const LoadedSettings loaded = loadAppSettings(profile, m_dir.path().toStdString(), env, [](const std::string&) {});
    CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
    test::ScriptedPrompt prompt;
    // Set before the project is opened, so that what the mapping asks or reports goes to the
    // script as well.
    frame.setPrompt(&prompt);
    QVERIFY(frame.newProjectFromFile(site + "/index.html"));
    QVERIFY(frame.action(cmd::ImportSite)->isEnabled());
    QVERIFY(frame.singleView());
    // The picture has a record although no page names it: mapping also records files in the site
    // folder that nothing links to.
    QVERIFY(frame.project()->recordForKey((site + "/img/pic.gif").toStdString())->isOrphan());

    SiteFile* a = frame.project()->recordForKey((site + "/a.html").toStdString());
    prompt.push(Answer::Yes);
    frame.createLinksTo(a, {(site + "/img/pic.gif").toStdString()});
    QCOMPARE(prompt.questions.size(), std::size_t(1));
    // The key passed in is an absolute path, but the link is relative to the page's folder:
    // site/img/pic.gif seen from site/a.html becomes img/pic.gif.
    QVERIFY(readAll(site + "/a.html").contains("<P><A HREF=\"img/pic.gif\">"));
    // The remap follows; the picture is a site file now.
    QTRY_VERIFY(!frame.project()->recordForKey((site + "/img/pic.gif").toStdString())->isOrphan());
    QVERIFY(!prompt.unexpected);
}

// The chain is index.html to report.docx to a.html. Nothing else links to a.html, so finding it
// not to be an orphan proves that the links inside the document were read. Without soffice on the
// path the test is skipped, not failed.
void DropLinksTest::anOfficeDocumentIsMappedAndTakesDroppedLinks() {
    if (QStandardPaths::findExecutable("soffice").isEmpty()) QSKIP("LibreOffice is not here to make the document");
    const QString site = m_dir.path() + "/office";
    writeFile(site + "/index.html", "<html><body><a href=\"report.docx\">report</a></body></html>");
    writeFile(site + "/a.html", "<html><body>only the report links here</body></html>");
    writeFile(site + "/img/pic.gif", "GIF89a");
    // The report, made by LibreOffice from a flat OpenDocument text.
    writeFile(site + "/report.fodt",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
              "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\" office:version=\"1.2\" "
              "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text><text:p>See "
              "<text:a xlink:type=\"simple\" xlink:href=\"a.html\">a</text:a></text:p></office:text></office:body>"
              "</office:document>\n");
    QProcess convert;
    convert.setWorkingDirectory(site);
    // A LibreOffice profile of its own keeps the conversion away from the user's profile and from
    // an instance that is already running.
    convert.start("soffice", {"-env:UserInstallation=file://" + m_dir.path() + "/lo-profile", "--headless",
                              "--convert-to", "docx", "report.fodt"});
    // Waits up to two minutes. A true result says that the process ended, not that it converted
    // anything, so the existence of report.docx is checked separately below.
    QVERIFY(convert.waitForFinished(120000));
    // Removed before the mapping, which leaves the site with the four files the test is about: two
    // pages, the picture and the report.
    QFile::remove(site + "/report.fodt");
    QVERIFY(QFile::exists(site + "/report.docx"));
    QDir(m_dir.path() + "/lo-profile").removeRecursively();

    const Environment env = processEnvironment();
    IniFile profile(settingsFilePath(env));
    (void)profile.writeString("options", "scan_office_97", "true");
    // Loaded after the option was written, since the frame works from these settings and not from
    // a later change to the file.
    const LoadedSettings loaded = loadAppSettings(profile, m_dir.path().toStdString(), env, [](const std::string&) {});
    CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
    test::ScriptedPrompt prompt;
    frame.setPrompt(&prompt);
    QVERIFY(frame.newProjectFromFile(site + "/index.html"));
    // The report's link makes a.html a site file.
    QVERIFY(!frame.project()->recordForKey((site + "/a.html").toStdString())->isOrphan());
    QVERIFY(frame.project()->recordForKey((site + "/img/pic.gif").toStdString())->isOrphan());

    SiteFile* report = frame.project()->recordForKey((site + "/report.docx").toStdString());
    QVERIFY(report);
    prompt.push(Answer::Yes);
    frame.createLinksTo(report, {(site + "/img/pic.gif").toStdString()});
    std::vector<OfficeHyperlink> links;
    QVERIFY(programOfficeLinks().readLinks((site + "/report.docx").toStdString(), links));
    // The document had one link, to a.html. The dropped one makes two and is listed first.
    QCOMPARE(links.size(), std::size_t(2));
    QCOMPARE(links[0].address, std::string("img/pic.gif"));
    // The untitled picture's link reads as its address, as in a page.
    const std::string xml = test::packagePart((site + "/report.docx").toStdString(), "word/document.xml");
    QVERIFY2(xml.find(">img/pic.gif</w:t>") != std::string::npos, xml.c_str());
    // Nor may the absolute path show up in the document's text, which would tie the report to this
    // temporary folder.
    QVERIFY(xml.find((site + "/img/pic.gif").toStdString()) == std::string::npos);
    QTRY_VERIFY(!frame.project()->recordForKey((site + "/img/pic.gif").toStdString())->isOrphan());
    QVERIFY(prompt.messages.empty());
    QVERIFY(!prompt.unexpected);
    (void)profile.writeString("options", "scan_office_97", "false");
}

namespace {
// A drag of files that enters widget at point and is dropped there; answers
// whether the widget took it.
bool dropOn(QWidget* widget, QPoint at, const QStringList& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    // No real drag takes place, so the events Qt would deliver are sent by hand in its order:
    // enter, move, drop.
    QDragEnterEvent enter(at, Qt::LinkAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(at, Qt::LinkAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(widget, &move);
    // The move decides, not the enter: pages and pictures share one widget, so a widget may let
    // the drag in and still refuse this point. After a refusal no drop is sent, as in a real drag.
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::LinkAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}
}  // namespace

// The home page links to two pages, a picture and gone.html, which is never written, so the map
// holds a node for each kind of target. One page is dropped on with No and the other with Yes, to
// see both outcomes.
void DropLinksTest::theWebViewAndTheTreeViewTakeDropsOnPagesOnly() {
    const QString site = m_dir.path() + "/drop";
    writeFile(site + "/index.html",
              "<html><head><title>Home</title></head><body><a href=\"a.html\">a</a><a href=\"b.html\">b</a>"
              "<a href=\"pic.gif\">p</a><a href=\"gone.html\">g</a></body></html>");
    writeFile(site + "/a.html", "<html><body>a</body></html>");
    writeFile(site + "/b.html", "<html><body>b</body></html>");
    writeFile(site + "/pic.gif", "GIF89a");
    writeFile(site + "/new.gif", "GIF89a");
    const Environment env = processEnvironment();
    IniFile profile(settingsFilePath(env));
    const LoadedSettings loaded = loadAppSettings(profile, m_dir.path().toStdString(), env, [](const std::string&) {});
    CMainFrame frame(loaded, loadViewFlags(profile), QString::fromStdString(profile.path().string()), QString());
    test::ScriptedPrompt prompt;
    frame.setPrompt(&prompt);
    frame.resize(1000, 700);
    frame.show();
    // The drop points below come from the laid-out views, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(frame.newProjectFromFile(site + "/index.html"));
    CProject* p = frame.project();
    // Looks the record up at each call, so no SiteFile pointer is held across a remap.
    const auto record = [&](const char* name) { return p->recordForKey((site + "/" + name).toStdString()); };

    // The Web View: a page takes the files, a picture and a broken target do not.
    CHyperviewView* web = frame.webView();
    const auto nodeAt = [&](const char* name) {
        return web->tree()->GetNodePosition(web->tree()->nodeFor(record(name)));
    };
    // No answer is queued for this drop or the next. Both must be refused before anything is
    // asked, which the count of one question after the third drop confirms.
    QVERIFY(!dropOn(web, nodeAt("pic.gif"), {site + "/new.gif"}));
    QVERIFY(!dropOn(web, nodeAt("gone.html"), {site + "/new.gif"}));
    // Answering No leaves the page as it was, yet the drop itself still counts as accepted.
    prompt.push(Answer::No);
    QVERIFY(dropOn(web, nodeAt("a.html"), {site + "/new.gif"}));
    QCOMPARE(prompt.questions.size(), std::size_t(1));
    QVERIFY(!readAll(site + "/a.html").contains("new.gif"));

    // The Tree View.
    frame.runCommand(cmd::TreeView);
    CTreeLinkView* tree = frame.treeView();
    const QModelIndex b = tree->indexForRecord(record("b.html"));
    QVERIFY(b.isValid());
    prompt.push(Answer::Yes);
    // Item views receive drag events on their viewport, and visualRect is given in viewport
    // coordinates, so both the target and the point belong to the viewport. The Web View above
    // takes the events itself.
    QVERIFY(dropOn(tree->viewport(), tree->visualRect(b).center(), {site + "/new.gif"}));
    QVERIFY(readAll(site + "/b.html").contains("<P><A HREF=\"new.gif\">"));
    QTRY_VERIFY(!frame.project()->recordForKey((site + "/new.gif").toStdString())->isOrphan());
    QVERIFY(!prompt.unexpected);
}

QTEST_MAIN(DropLinksTest)
#include "DropLinks_test.moc"
