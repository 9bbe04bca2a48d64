// The View Site dialog against a real server on 127.0.0.1 serving a site
// from a temporary folder; the settings file lives in a temporary folder too.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/AppTestFiles.h"

#include "app/external/ViewSiteDialog.h"
#include "common/PrivateHome.h"
#include "common/TestServer.h"
#include "project/ScriptedPrompt.h"
#include "support/IniFile.h"
#include "views/SiteMapWindow.h"
#include "weblib/HttpConnection.h"

using namespace corvell;
using corvell::test::writeFile;

namespace {

// Milliseconds. The waiting macros poll and return as soon as their condition holds, so this long
// limit costs time only when a test fails.
constexpr int kWait = 30000;

QByteArray page(const QStringList& links) {
    QByteArray html = "<html><head><title>t</title></head><body>\n";
    for (const QString& l : links) html += "<a href=\"" + l.toUtf8() + "\">x</a>\n";
    return html + "</body></html>\n";
}

}  // namespace

// One server and one site, set up in initTestCase(), serve all tests, and the dialogs share one
// settings file. Addresses remembered in one test are therefore offered in the next, and messages
// stay in m_prompt until cleared. Scans run while the event loop turns, so tests press a button
// and then wait on the status line or isMapping().
class ViewSiteDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void mapsAHostNameAndRemembersIt();
    void anInvalidAddressIsReported();
    void theSameAddressTwiceIsOneEntryAndTenAreKept();
    void stopShowsThePartialMap();

private:
    // The port is known only once the server runs, so addresses are put together here instead of
    // being constants.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()); }
    std::string settings() const { return (m_home.path() + "/corvell.ini").toStdString(); }
    std::unique_ptr<ViewSiteDialog> openDialog() {
        auto dialog = std::make_unique<ViewSiteDialog>(settings(), "", "", &m_prompt);
        dialog->show();
        return dialog;
    }
    // Types the address and presses Map Now; waits for the map.
    static void map(ViewSiteDialog& dialog, const QString& url) {
        dialog.siteBox()->lineEdit()->clear();
        QTest::keyClicks(dialog.siteBox()->lineEdit(), url);
        QTest::mouseClick(dialog.mapNowButton(), Qt::LeftButton);
        // A scan has started by the time the click returns, and even an invalid address passes
        // through this state. The wait below then turns the event loop until the scan is over.
        QVERIFY(dialog.isMapping());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isMapping(), kWait);
        QCOMPARE(dialog.statusLine()->text(), "Site Map Finished: " + url);
    }
    static QStringList entries(const QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    static WebDocument::State stateOf(const ViewSiteDialog& dialog, const QString& url) {
        // The result is used unchecked, so url must be an address the scan has met, fetched or
        // merely linked.
        return dialog.scanner()->findDocument(URL(url.toStdString()))->getState();
    }

    test::PrivateHome m_home;
    QTemporaryDir m_site;
    // Declared after m_site, so it is destroyed first and the server goes before the folder it
    // serves is deleted.
    std::unique_ptr<test::TestServer> m_server;
    test::ScriptedPrompt m_prompt;
};

void ViewSiteDialogTest::initTestCase() {
    QVERIFY(m_home.isValid());
    QVERIFY(m_site.isValid());
    const QString root = m_site.path();
    // Two links stay below /site/, one leads above it and one adds a query to a page already
    // linked. The last two are what the mapping test expects to find noted but not scanned.
    writeFile(root + "/site/index.html", page({"a.html", "b.html", "/elsewhere.html", "a.html?x=1"}));
    writeFile(root + "/site/a.html", page({"c.html"}));
    writeFile(root + "/site/b.html", page({}));
    writeFile(root + "/site/c.html", page({}));
    // A page whose fetch waits until the test lets it go.
    writeFile(root + "/slow/index.html", page({"a.html", "hold.html", "b.html"}));
    writeFile(root + "/slow/a.html", page({}));
    writeFile(root + "/slow/hold.html", page({}));
    writeFile(root + "/slow/hold.html.hold", "");
    writeFile(root + "/slow/b.html", page({}));
    m_server = std::make_unique<test::TestServer>(
        std::vector<std::string>{"python3", CORVELL_SOURCE_DIR "/tests/common/site_server.py", root.toStdString()});
    QVERIFY(m_server->port() > 0);
}

void ViewSiteDialogTest::mapsAHostNameAndRemembersIt() {
    auto dialog = openDialog();
    QCOMPARE(dialog->closeButton()->text(), QString("&Close"));
    const QString typed = base().mid(7) + "/site/";
    dialog->siteBox()->lineEdit()->clear();
    QTest::keyClicks(dialog->siteBox()->lineEdit(), typed);
    QTest::mouseClick(dialog->mapNowButton(), Qt::LeftButton);
    // The steps of map() are spelled out here because the buttons have to be checked while the
    // scan is still running.
    QVERIFY(dialog->isMapping());
    QCOMPARE(dialog->closeButton()->text(), QString("&Stop"));
    QVERIFY(!dialog->mapNowButton()->isEnabled());
    QVERIFY(!dialog->helpButton()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(dialog->statusLine()->text(), "Site Map Finished: " + typed, kWait);

    // The start page, a.html, b.html and c.html. The two unscanned addresses have documents in the
    // scanner but do not count as mapped.
    QCOMPARE(dialog->countLine()->text(), QString("Total pages mapped: 4"));
    QCOMPARE(dialog->closeButton()->text(), QString("&Close"));
    QVERIFY(dialog->mapNowButton()->isEnabled() && dialog->helpButton()->isEnabled());
    for (const char* path : {"/site/", "/site/a.html", "/site/b.html", "/site/c.html"})
        QCOMPARE(stateOf(*dialog, base() + path), WebDocument::State::Scanned);
    QCOMPARE(stateOf(*dialog, base() + "/elsewhere.html"), WebDocument::State::Unscanned);
    QCOMPARE(stateOf(*dialog, base() + "/site/a.html?x=1"), WebDocument::State::Unscanned);
    QCOMPARE(dialog->records().size(), dialog->scanner()->getDocumentCount());

    // The map sits between the explanation and the status line.
    SiteMapWindow* map = dialog->siteMap();
    QVERIFY(map && map->isVisible());
    QVERIFY(map->tree() && map->tree()->nodeCount() >= 4);
    QVERIFY(map->geometry().bottom() < dialog->statusLine()->geometry().top());
    QCOMPARE(map->geometry().left(), 10);
    // QRect::right() is left plus width minus 1, hence the extra 1. In a dialog 500 wide, a map at
    // 10 with width 480 has right() 489, and 500 - 489 - 1 leaves a margin of 10.
    QCOMPARE(dialog->width() - map->geometry().right() - 1, 10);

    // The address is stored as typed, without the scheme the scan had to add.
    QCOMPARE(IniFile(settings()).getString("View External Site", "Site0", ""), typed.toStdString());
    QVERIFY(m_prompt.messages.empty());
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
}

void ViewSiteDialogTest::anInvalidAddressIsReported() {
    auto dialog = openDialog();
    // The prompt is shared by all tests of the class, so earlier messages must go before one is
    // counted.
    m_prompt.messages.clear();
    map(*dialog, "bad host name");
    QCOMPARE(m_prompt.messages.size(), size_t(1));
    QCOMPARE(m_prompt.messages.front().text,
             std::string("The Site URL: http://bad host name is not valid. \n\n Please enter a valid URL."));
    // The map window exists even though nothing could be mapped; it just has no tree.
    QVERIFY(dialog->siteMap());
    QVERIFY(!dialog->siteMap()->tree());
    QVERIFY(dialog->records().empty());
}

void ViewSiteDialogTest::theSameAddressTwiceIsOneEntryAndTenAreKept() {
    auto dialog = openDialog();
    while (dialog->siteBox()->count() > 0) dialog->siteBox()->removeItem(0);
    const QString site = base() + "/site/";
    map(*dialog, site);
    map(*dialog, site);
    QCOMPARE(entries(dialog->siteBox()), QStringList{site});

    QStringList mapped;
    for (int i = 1; i <= 11; ++i) {
        const QString url = base() + QStringLiteral("/site/gone%1.html").arg(i);
        map(*dialog, url);
        // Newest first, the order in which both the list and the file hold the addresses. None of
        // these pages exists on the server, so a failed fetch is remembered as well.
        mapped.prepend(url);
    }
    // The site and the eleven pages: the open dialog's list is not cut to ten, only what the file
    // keeps. There Site0 is gone11 and Site9 is gone2, while gone1 and the site have dropped out.
    QCOMPARE(dialog->siteBox()->count(), 12);
    const IniFile ini(settings());
    for (int i = 0; i < 10; ++i)
        QCOMPARE(QString::fromStdString(ini.getString("View External Site", "Site" + std::to_string(i), "")),
                 mapped[i]);
    QVERIFY(!ini.hasKey("View External Site", "Site10"));

    // A new dialog offers the ten in the same order.
    auto again = openDialog();
    QCOMPARE(entries(again->siteBox()), mapped.mid(0, 10));
}

void ViewSiteDialogTest::stopShowsThePartialMap() {
    auto dialog = openDialog();
    const QString site = base() + "/slow/";
    dialog->siteBox()->lineEdit()->clear();
    QTest::keyClicks(dialog->siteBox()->lineEdit(), site);
    QTest::mouseClick(dialog->mapNowButton(), Qt::LeftButton);
    // By link order a.html is done at this moment and b.html not begun, which gives the partial
    // map checked at the end a known content.
    QTRY_COMPARE_WITH_TIMEOUT(dialog->statusLine()->text(), "Now mapping: " + site + "hold.html", kWait);

    // The same button reads Stop during a scan, so this click asks the scan to end and leaves the
    // dialog open.
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QCOMPARE(dialog->statusLine()->text(), QString("Now stopping the site map, please wait...."));
    QVERIFY(!dialog->closeButton()->isEnabled());
    QVERIFY(dialog->isVisible());
    // Escape does not close the dialog while the scan runs.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    // The held page is answered; the scan ends at its next step.
    HttpConnection release{URL((base() + "/release").toStdString())};
    // A second connection, made by the test itself while the scan still waits for hold.html, so
    // the server has to answer both at once.
    QCOMPARE(release.connect("", ""), WebConnection::kConnected);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->statusLine()->text(), "Site Map Finished: " + site, kWait);

    QCOMPARE(stateOf(*dialog, site), WebDocument::State::Scanned);
    QCOMPARE(stateOf(*dialog, site + "a.html"), WebDocument::State::Scanned);
    // Known from the start page's links but not fetched: the stop took effect before the scan
    // reached it.
    QCOMPARE(stateOf(*dialog, site + "b.html"), WebDocument::State::Unscanned);
    QVERIFY(dialog->siteMap()->tree() && dialog->siteMap()->tree()->nodeCount() > 0);
    QVERIFY(dialog->closeButton()->isEnabled());
    QCOMPARE(dialog->closeButton()->text(), QString("&Close"));
}

QTEST_MAIN(ViewSiteDialogTest)
#include "ViewSiteDialog_test.moc"
