// Files dropped on a page in the window: the question, the page rewritten
// with the links, and the map that shows them after the remap.
#include <QTemporaryDir>
#include <QtTest>

#include "app/AppTestFiles.h"
#include "app/CMainFrame.h"
#include "common/PrivateHome.h"
#include "project/CProject.h"
#include "project/LinkCreation.h"
#include "project/ScriptedPrompt.h"
#include "support/AppSettings.h"
#include "support/IniFile.h"

using namespace corvell;
using corvell::test::readAll;
using corvell::test::writeFile;

class DropLinksTest : public QObject {
    Q_OBJECT
private slots:
    void droppedFilesBecomeLinksInTheMap();

private:
    test::PrivateHome m_home;
    QTemporaryDir m_dir;
};

void DropLinksTest::droppedFilesBecomeLinksInTheMap() {
    // Nothing links to img/pic.gif at the start, so it is an orphan. The drop on a.html has to
    // change that.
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
    frame.setPrompt(&prompt);
    QVERIFY(frame.newProjectFromFile(site + "/index.html"));
    QVERIFY(frame.action(cmd::ImportSite)->isEnabled());
    QVERIFY(frame.singleView());
    QVERIFY(frame.project()->recordForKey((site + "/img/pic.gif").toStdString())->isOrphan());

    SiteFile* a = frame.project()->recordForKey((site + "/a.html").toStdString());
    // The answer is queued before the call, because createLinksTo() puts its question while it
    // runs.
    prompt.push(Answer::Yes);
    frame.createLinksTo(a, {(site + "/img/pic.gif").toStdString()});
    QCOMPARE(prompt.questions.size(), std::size_t(1));
    // The link is written relative to the page: a.html lies in the site folder, so the path
    // becomes img/pic.gif rather than the full path that was dropped.
    QVERIFY(readAll(site + "/a.html").contains("<P><A HREF=\"img/pic.gif\">"));
    // The remap follows; the picture is a site file now.
    QTRY_VERIFY(!frame.project()->recordForKey((site + "/img/pic.gif").toStdString())->isOrphan());
    // Confirms that the one queued answer was enough and nothing else was asked.
    QVERIFY(!prompt.unexpected);
}

QTEST_MAIN(DropLinksTest)
#include "DropLinks_test.moc"
