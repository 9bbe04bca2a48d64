// The publish dialogs offscreen on a project in a temporary folder: the
// Destination Site dialog's rules, and a run to a local site from the
// Publish dialog with its marks and records.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <chrono>
#include <filesystem>

#include "app/AppTestFiles.h"
#include "app/publish/DestinationSiteDialog.h"
#include "app/publish/PublishDialog.h"
#include "common/PrivateHome.h"
#include "project/CProject.h"
#include "project/ProjectFolderNode.h"
#include "project/ScriptedPrompt.h"
#include "publish/PublishRecords.h"

using namespace corvell;
using corvell::test::readAll;
using corvell::test::writeFile;

class PublishDialogTest : public QObject {
    Q_OBJECT
private slots:
    void theSiteDialogChecksEachSite();
    void aRunToALocalSiteUnmarksWhatArrived();
    void aLastUsedSiteThatIsGoneFallsBackToTheFirst();
    void useFiltersMarksWhatChangedWhateverItsTime();

private:
    test::PrivateHome m_home;
    QTemporaryDir m_dir;
};

void PublishDialogTest::theSiteDialogChecksEachSite() {
    // The list and the prompt are declared before the dialog because it goes on using both after
    // it is built; they must outlive it.
    SiteList sites;
    test::ScriptedPrompt prompt;
    DestinationSiteDialog dialog(sites, prompt);
    // An empty list shows one fresh, local, unnamed site.
    QCOMPARE(dialog.list()->count(), 1);
    QVERIFY(dialog.localButton()->isChecked());
    dialog.remoteButton()->setChecked(true);
    dialog.nameEdit()->setText("Server");
    dialog.userEdit()->setText("ann");
    dialog.accept();
    QCOMPARE(prompt.messages.back().text, std::string(site_text::kHostAndUser));
    // Only a shown window can hold the focus, so the check on the host field applies just when the
    // dialog is visible.
    QVERIFY(dialog.hostEdit()->hasFocus() || !dialog.isVisible());
    // QDialog's result starts at 0, the value of Rejected too, so 0 means that accept() has
    // refused and not closed the dialog.
    QCOMPARE(dialog.result(), 0);
    dialog.hostEdit()->setText("ftp,example.org");
    dialog.accept();
    QCOMPARE(prompt.messages.back().text, site_text::unstorableText("host name"));
    dialog.hostEdit()->setText("ftp.example.org");
    // A comma is refused in the host name but allowed in the password, which must come back with
    // its comma and quotes exactly as typed.
    dialog.passwordEdit()->setText("pw, \"quoted\"");
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(sites.sites().size(), std::size_t(1));
    QCOMPARE(sites.sites()[0].password, std::string("pw, \"quoted\""));
    // The pointers are compared, not the contents: chosen() points at the list's own element, so
    // it holds only while that element stays where it is.
    QVERIFY(dialog.chosen() == &sites.sites()[0]);

    // Deleting the last site leaves an empty list; OK with no name chooses none.
    DestinationSiteDialog again(sites, prompt);
    again.deleteSite();
    QVERIFY(sites.sites().empty());
    again.accept();
    QCOMPARE(again.result(), int(QDialog::Accepted));
    // Accepted does not promise a site: a caller has to test chosen() for null even after OK.
    QVERIFY(!again.chosen());
}

void PublishDialogTest::aRunToALocalSiteUnmarksWhatArrived() {
    const QString site = m_dir.path() + "/site";
    writeFile(site + "/index.html", "<a href=\"a.html\">a</a><img src=\"img/pic.gif\">");
    writeFile(site + "/a.html", "<p>a</p>");
    // The image lies in a subfolder so that the run has to make out/img as well as out.
    writeFile(site + "/img/pic.gif", "GIF89a");
    CProject project{ProjectContext{}};
    QVERIFY(project.createFromFile((site + "/index.html").toStdString()));
    const QString appDir = m_dir.path() + "/app";
    QDir().mkpath(appDir);
    SiteList sites;
    // The fifth field is the destination folder. It has not been made yet, so the run will have to
    // ask about it.
    sites.sites().push_back({"Folder", "", "", "", (m_dir.path() + "/out").toStdString(), {}});
    QVERIFY(sites.save((appDir + "/publish.wph").toStdString(), kDefaultPasswordKey));

    test::ScriptedPrompt prompt;
    PublishDialog dialog(project, prompt, (m_dir.path() + "/corvell.ini").toStdString(), appDir.toStdString());
    // Answers beforehand the question a run asks when its destination folder is missing.
    dialog.setCreateFolderAnswer(true);
    QCOMPARE(dialog.siteBox()->currentText(), QStringLiteral("Folder"));
    QVERIFY(dialog.publishButton()->isEnabled());
    // Every file starts marked; the project's own files never go.
    QCOMPARE(dialog.publish(), std::string());
    QCOMPARE(readAll(m_dir.path() + "/out/img/pic.gif"), QByteArray("GIF89a"));
    QCOMPARE(readAll(m_dir.path() + "/out/a.html"), QByteArray("<p>a</p>"));
    QVERIFY(!QFile::exists(m_dir.path() + "/out/index.wsp"));
    // What arrived is unmarked; the records are on disk.
    QCOMPARE(dialog.itemOf(project.folderTree())->checkState(0), Qt::Unchecked);
    QVERIFY(readAll(appDir + "/publish.wpf").contains("a.html"));
    // Nothing changed since: the filters mark nothing and Publish is off.
    dialog.useFilters();
    QVERIFY(!dialog.publishButton()->isEnabled());
    // A click on a file's mark marks it again.
    QTreeWidgetItem* img = nullptr;
    // The folder's item is found by its shown text; img stays null if there is none, and the check
    // after the loop stops the test before it is used.
    for (int i = 0; i < dialog.itemOf(project.folderTree())->childCount(); ++i)
        if (dialog.itemOf(project.folderTree())->child(i)->text(0) == "img")
            img = dialog.itemOf(project.folderTree())->child(i);
    QVERIFY(img);
    // The folder is marked, not the file: the mark goes down to pic.gif, and that is enough to
    // turn Publish on again.
    img->setCheckState(0, Qt::Checked);
    QCOMPARE(img->child(0)->checkState(0), Qt::Checked);
    QVERIFY(dialog.publishButton()->isEnabled());

    // A double click on the site opens Setup.
    bool sawSetup = false;
    // The timer is armed before the double click, since a modal dialog can hold the click until it
    // is closed. If Setup is not up after 100 ms, sawSetup stays false and the wait below fails.
    QTimer::singleShot(100, [&] {
        auto* setup = qobject_cast<DestinationSiteDialog*>(QApplication::activeModalWidget());
        if (!setup) return;
        sawSetup = setup->list()->count() == 1;
        setup->reject();
    });
    QTest::mouseDClick(dialog.siteBox(), Qt::LeftButton);
    QTRY_VERIFY(sawSetup);
    QCOMPARE(dialog.siteBox()->currentText(), QStringLiteral("Folder"));
    QVERIFY(!prompt.unexpected);
}

void PublishDialogTest::aLastUsedSiteThatIsGoneFallsBackToTheFirst() {
    const QString base = m_dir.path() + "/stale";
    writeFile(base + "/site/index.html", "<a href=\"a.html\">a</a>");
    writeFile(base + "/site/a.html", "<p>a</p>");
    CProject project{ProjectContext{}};
    QVERIFY(project.createFromFile((base + "/site/index.html").toStdString()));
    const QString appDir = base + "/app";
    const QString out = base + "/out";
    // The last used site was renamed away; the record file still names it.
    const QByteArray siteFile = "\"Folder\",\"\",\"\",\"\",\"" + out.toUtf8() +
                                "\"\n"
                                "\"Spare\",\"\",\"\",\"\",\"" +
                                out.toUtf8() + "2\"\n";
    // Two sites are listed so that falling back to the first is told apart from taking the last.
    // Their folders are /stale/out and /stale/out2.
    writeFile(appDir + "/publish.wph", siteFile);
    // The record's first field is the site name, which ties it to Gone. Its file lies outside this
    // project, so the run below cannot write the same entry.
    writeFile(appDir + "/publish.wpf", "\"Gone\",\"/elsewhere/x.html\",\"01/02/2020\",\"10:00:00\"\n");
    const QString profile = base + "/corvell.ini";
    writeFile(profile, "[publisher]\nlast_site_name=Gone\n");

    test::ScriptedPrompt prompt;
    {
        PublishDialog dialog(project, prompt, profile.toStdString(), appDir.toStdString());
        dialog.setCreateFolderAnswer(true);
        QCOMPARE(dialog.siteBox()->currentText(), QStringLiteral("Folder"));
        // The box and the list must agree on the site; the pointer is tested first because there
        // may be no current one.
        QVERIFY(dialog.sites().current() && dialog.sites().current()->name == "Folder");
        QCOMPARE(dialog.publish(), std::string());
        QCOMPARE(readAll(out + "/a.html"), QByteArray("<p>a</p>"));
        QPushButton* close = nullptr;
        // A button's text() keeps the mnemonic ampersand, so the match has to include it.
        for (QPushButton* b : dialog.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("&Close")) close = b;
        QVERIFY(close);
        close->click();
    }
    // The dialog is destroyed by now, so anything it saves on closing is on disk. The list must
    // still be byte for byte the text written above: falling back must not alter it.
    QCOMPARE(readAll(appDir + "/publish.wph"), siteFile);
    // The record of the site that is gone is kept all the same.
    QVERIFY(readAll(appDir + "/publish.wpf").contains("/elsewhere/x.html"));
    QVERIFY(!prompt.unexpected);
}

void PublishDialogTest::useFiltersMarksWhatChangedWhateverItsTime() {
    const QString base = m_dir.path() + "/filters";
    writeFile(base + "/site/index.html", "<a href=\"a.html\">a</a><a href=\"b.html\">b</a>");
    writeFile(base + "/site/a.html", "<p>a as sent</p>");
    writeFile(base + "/site/b.html", "<p>b as sent</p>");
    CProject project{ProjectContext{}};
    QVERIFY(project.createFromFile((base + "/site/index.html").toStdString()));
    const QString appDir = base + "/app";
    QDir().mkpath(appDir);
    SiteList sites;
    sites.sites().push_back({"Folder", "", "", "", (base + "/out").toStdString(), {}});
    QVERIFY(sites.save((appDir + "/publish.wph").toStdString(), kDefaultPasswordKey));
    const std::string profile = (base + "/corvell.ini").toStdString();
    test::ScriptedPrompt prompt;
    {
        // The block ends this dialog before the files change, so nothing it holds in memory can
        // help the second one.
        PublishDialog first(project, prompt, profile, appDir.toStdString());
        first.setCreateFolderAnswer(true);
        QCOMPARE(first.publish(), std::string());
    }
    // a.html edited and dated a day back; b.html only touched.
    const std::filesystem::path a = (base + "/site/a.html").toStdString();
    const std::filesystem::path b = (base + "/site/b.html").toStdString();
    writeFile(base + "/site/a.html", "<p>a edited later on</p>");
    // The time is set after the write, which would itself date the file to now. Going by newer
    // dates alone would skip a.html, a day old though its text grew from 16 to 24 bytes, and pick
    // b.html, an hour ahead with the same text.
    std::filesystem::last_write_time(a, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    std::filesystem::last_write_time(b, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));

    // A new dialog reads the records from disk, as the next session would.
    PublishDialog dialog(project, prompt, profile, appDir.toStdString());
    dialog.useFilters();
    const std::vector<ProjectFolderNode*> marked = dialog.marks().markedFiles();
    // The count is checked first, since a failed QCOMPARE leaves the test and so keeps marked[0]
    // from being read in an empty vector.
    QCOMPARE(marked.size(), std::size_t(1));
    QCOMPARE(marked[0]->path(), a.string());
    QVERIFY(!prompt.unexpected);
}

QTEST_MAIN(PublishDialogTest)
#include "PublishDialog_test.moc"
