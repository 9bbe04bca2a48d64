// The External Links dialog on a real site whose pages link to a real
// server on 127.0.0.1 that the test starts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "app/AppTestFiles.h"
#include "app/doctor/FixBrokenLinksDialog.h"
#include "app/external/ExternalLinksDialog.h"
#include "common/PrivateHome.h"
#include "common/TestServer.h"
#include "project/CProject.h"
#include "project/Pocket.h"
#include "project/ScriptedPrompt.h"
#include "project/SiteFile.h"

using namespace corvell;
using corvell::test::writeFile;

namespace {

// Checks the external link dialog from search to repair, with real fetches against a local Python
// test server, so that statuses, reasons and timing come from actual answers. The server is
// started once and shared, while each test gets a new site folder and prompt. A test writes pages
// linking to chosen server paths, maps them into a project, shows the dialog and waits in the
// event loop until it has finished. It then reads the rows, the pockets, the project's records
// and, after a repair, the page on disk.
const std::vector<std::string> kServer = {"python3", CORVELL_SOURCE_DIR "/tests/weblib/http_test_server.py"};

// Reads the rows from top to bottom as they now stand, so the result also shows the sort order.
QStringList column(const QTreeWidget* list, int c) {
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(c);
    return out;
}

// The link doctor's fix dialog, as the window hands it to the dialog.
void openFixDialog(CProject& project, UserPrompt& prompt, QWidget* parent) {
    // exec() blocks until the dialog is closed. Its result is not passed on; the caller has to see
    // from the project what was changed.
    FixBrokenLinksDialog fix(project, prompt, false, parent);
    fix.exec();
}

}  // namespace

// The server outlives the single tests, so addresses are built from its base when a test needs
// them; the port is not known beforehand.
class ExternalLinksDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listsEachAddressWithItsAnswer();
    void stopKeepsTheRowsSeen();
    void siteWithoutAddresses();
    void doubleClickRepairsABrokenRow();
    void reasonsReferrersAndWidths();

private:
    // A project whose home page links to each of paths on the server.
    std::unique_ptr<CProject> project(const QStringList& paths);

    test::PrivateHome m_home;
    // Started in initTestCase() and stopped when the test object goes away.
    std::unique_ptr<test::TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_site;
    test::ScriptedPrompt m_prompt;
};

void ExternalLinksDialogTest::initTestCase() {
    QVERIFY(m_home.isValid());
    m_server = std::make_unique<test::TestServer>(kServer);
    QVERIFY(m_server->port() > 0);
}

void ExternalLinksDialogTest::init() {
    m_site = std::make_unique<QTemporaryDir>();
    m_prompt = test::ScriptedPrompt();
}

void ExternalLinksDialogTest::cleanup() { QVERIFY(!m_prompt.unexpected); }

// Besides the given server paths the site holds a local link and a mailto link. Neither counts as
// external: four paths give a total of 4, and an empty list gives 0.
std::unique_ptr<CProject> ExternalLinksDialogTest::project(const QStringList& paths) {
    QByteArray html = "<html><body>\n<a href=\"other.html\">local</a>\n";
    for (const QString& p : paths)
        html += "<a href=\"" + QByteArray::fromStdString(m_server->base()) + p.toUtf8() + "\">x</a>\n";
    writeFile(m_site->path() + "/index.html", html + "</body></html>\n");
    writeFile(m_site->path() + "/other.html", "<a href=\"mailto:me@example.com\">mail</a>");
    ProjectContext context;
    context.prompt = &m_prompt;
    auto p = std::make_unique<CProject>(context);
    if (!p->createFromFile((m_site->path() + "/index.html").toStdString())) return nullptr;
    return p;
}

void ExternalLinksDialogTest::listsEachAddressWithItsAnswer() {
    // One path for each kind of answer; three of them must end as Ok and /missing as Broken.
    auto p = project({"/ok", "/missing", "/chain/2", "/busy/0"});
    QVERIFY(p);
    ExternalLinksDialog dialog(*p, m_prompt, ExternalCheckSettings{}, openFixDialog);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("Zevo Vezaru - External Links"));
    QCOMPARE(dialog.list()->headerItem()->text(0), QString("External Link"));
    QCOMPARE(dialog.list()->headerItem()->text(1), QString("Status"));
    QCOMPARE(dialog.stopButton()->text(), QString("Stop"));
    // Nothing can be put in a pocket before the check is over.
    QVERIFY(!dialog.pocketAllButton()->isEnabled());
    QVERIFY(!dialog.pocketBrokenButton()->isEnabled());
    // The total is known before the first answer arrives, so the label starts at 0 / 4 and not at
    // 0 / 0.
    QCOMPARE(dialog.progressLabel()->text(), QString("Number of links checked: 0 / 4"));

    // A generous limit, because the busy address has to wait before its second try.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isFinished(), 20000);
    QCOMPARE(dialog.progressLabel()->text(), QString("Number of links checked: 4 / 4"));
    QCOMPARE(dialog.stopButton()->text(), QString("Close"));
    QVERIFY(dialog.pocketAllButton()->isEnabled());
    QVERIFY(dialog.pocketBrokenButton()->isEnabled());
    QCOMPARE(m_prompt.messages.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(m_prompt.messages[0].text), QString("The external link validation is finished."));
    QCOMPARE(QString::fromStdString(m_prompt.messages[0].title), QString("Zevo Vezaru"));

    // One row per address, whatever states it went through (the busy one
    // was asked to wait and tried again).
    const QString b = QString::fromStdString(m_server->base());
    // The first call sorts upwards and the second call on the same column turns the order round.
    // All addresses share the base, so the path decides: busy, chain, missing, ok.
    dialog.sortByColumn(0);
    QCOMPARE(column(dialog.list(), 0), QStringList({b + "/busy/0", b + "/chain/2", b + "/missing", b + "/ok"}));
    QCOMPARE(column(dialog.list(), 1), QStringList({"Ok", "Ok", "Broken", "Ok"}));
    dialog.sortByColumn(0);
    QCOMPARE(column(dialog.list(), 0), QStringList({b + "/ok", b + "/missing", b + "/chain/2", b + "/busy/0"}));
    // By status, then the same header again: the reverse order.
    dialog.list()->header()->sectionClicked(1);
    // Sorted as text, where Broken comes before Ok.
    QCOMPARE(column(dialog.list(), 1), QStringList({"Broken", "Ok", "Ok", "Ok"}));
    dialog.list()->header()->sectionClicked(1);
    QCOMPARE(column(dialog.list(), 1), QStringList({"Ok", "Ok", "Ok", "Broken"}));

    // The answers are in the records.
    SiteFile* missing = p->recordForKey((b + "/missing").toStdString());
    // The dialog writes its findings to the project, so the broken state can be read from there
    // without the dialog.
    QVERIFY(missing && missing->isBroken());
    QVERIFY(!p->recordForKey((b + "/ok").toStdString())->isBroken());

    QTest::mouseClick(dialog.pocketAllButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.pocketBrokenButton(), Qt::LeftButton);
    // Gathers the keys by pocket name, so the checks do not depend on the order in which the
    // pockets were made.
    std::map<std::string, std::vector<std::string>> pockets;
    for (const auto& pocket : p->pockets())
        for (const PocketEntry& e : pocket->entries()) pockets[pocket->name()].push_back(e.file->key());
    QCOMPARE(pockets["Broken External Links"], std::vector<std::string>{(b + "/missing").toStdString()});
    // The pocket for all links takes the broken one too.
    QCOMPARE(pockets["External Links"].size(), std::size_t(4));
    // The pocket was filled in the order the rows had at the click, which is the order left by the
    // last sort by status.
    QCOMPARE(QString::fromStdString(pockets["External Links"].front()), dialog.list()->topLevelItem(0)->text(0));

    QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void ExternalLinksDialogTest::stopKeepsTheRowsSeen() {
    // The five addresses differ in their query alone, and that is enough to make them separate
    // links.
    auto p = project({"/slow?1", "/slow?2", "/slow?3", "/slow?4", "/slow?5"});
    QVERIFY(p);
    ExternalLinksDialog dialog(*p, m_prompt, ExternalCheckSettings{}, openFixDialog);
    dialog.show();
    // Two fetches at once on one server: two rows start.
    QTRY_COMPARE(dialog.list()->topLevelItemCount(), 2);
    // Stopping is not immediate: the button is disabled and the dialog stays open until the
    // running fetches have ended.
    QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
    QVERIFY(!dialog.stopButton()->isEnabled());
    QVERIFY(dialog.isVisible());
    // The short limit is part of the test: stopping must cut the slow fetches off and not wait for
    // their answers.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isFinished(), 2000);
    QCOMPARE(dialog.list()->topLevelItemCount(), 2);
    // The two rows keep the state they had, and no rows are added for the three addresses that
    // were never begun.
    QCOMPARE(column(dialog.list(), 1), QStringList({"Starting", "Starting"}));
    QCOMPARE(dialog.stopButton()->text(), QString("Close"));
    QVERIFY(dialog.stopButton()->isEnabled());
    QVERIFY(dialog.pocketAllButton()->isEnabled());
    // No answer came in, so no link is known to be broken and this button stays off although the
    // other one is on.
    QVERIFY(!dialog.pocketBrokenButton()->isEnabled());
    QTest::mouseClick(dialog.pocketAllButton(), Qt::LeftButton);
    QCOMPARE(p->pockets().size(), std::size_t(1));
    // Two entries and not five: the pocket takes the rows seen, not all the addresses of the site.
    QCOMPARE(p->pockets().front()->count(), std::size_t(2));
}

void ExternalLinksDialogTest::siteWithoutAddresses() {
    auto p = project({});
    QVERIFY(p);
    ExternalLinksDialog dialog(*p, m_prompt, ExternalCheckSettings{}, openFixDialog);
    // Already counted by the constructor, before the dialog is shown.
    QCOMPARE(dialog.total(), std::size_t(0));
    dialog.show();
    QTRY_VERIFY(dialog.isFinished());
    QCOMPARE(m_prompt.messages.size(), std::size_t(1));
    // An empty search has its own message in place of the one about a finished validation.
    QCOMPARE(QString::fromStdString(m_prompt.messages[0].text), QString("There were no external links found."));
    QVERIFY(!dialog.pocketAllButton()->isEnabled());
    QVERIFY(!dialog.pocketBrokenButton()->isEnabled());
}

void ExternalLinksDialogTest::doubleClickRepairsABrokenRow() {
    auto p = project({"/missing"});
    QVERIFY(p);
    const QString b = QString::fromStdString(m_server->base());
    ExternalLinksDialog dialog(*p, m_prompt, ExternalCheckSettings{}, openFixDialog);
    dialog.show();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isFinished(), 10000);
    QTreeWidgetItem* row = dialog.list()->topLevelItem(0);
    QCOMPARE(row->text(1), QString("Broken"));
    row->setSelected(true);

    // The fix dialog runs modally; the new target is validated for real.
    m_prompt.push(Answer::Yes);
    bool sawFixDialog = false;
    // fixRow() blocks in the fix dialog, so the helper is queued before it and runs inside that
    // dialog's loop.
    QTimer::singleShot(0, [&] {
        auto* fix = qobject_cast<FixBrokenLinksDialog*>(QApplication::activeModalWidget());
        if (!fix) return;
        sawFixDialog = true;
        // The queued Yes agrees to validation, so this address is fetched from the test server
        // before the page is changed.
        fix->targetEdit()->setText(b + "/ok");
        fix->fix();
        if (fix->isVisible()) fix->reject();
    });
    dialog.fixRow(row);
    QVERIFY(sawFixDialog);
    QVERIFY(dialog.repaired());
    // The same item is updated in place with the new address and status; the row pointer taken
    // before the repair is still used here.
    QCOMPARE(row->text(0), b + "/ok");
    QCOMPARE(row->text(1), QString("Ok"));
    QVERIFY(test::readAll(m_site->path() + "/index.html").contains((b + "/ok").toUtf8()));

    // Close remaps: the map now knows the new address only.
    QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
    // The repair changed the page at once, but the map is checked after the dialog has been closed
    // with the button.
    QVERIFY(p->recordForKey((b + "/ok").toStdString()));
    QCOMPARE(p->recordForKey((b + "/missing").toStdString()), nullptr);
}

// Each row says why it ended so, as a person reads it, and which pages link
// to it; the columns fit their content at the dialog's first size.
void ExternalLinksDialogTest::reasonsReferrersAndWidths() {
    // A port nobody listens on: taken and let go again.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // Zeroed, so the port is 0 and bind() lets the system choose a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // getsockname() reads the buffer size from this variable and then fills in the address with
    // the port that was chosen. After close() nothing listens there, so a connection is refused.
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    // The port is stored in network byte order and has to be converted before it is printed.
    const QString closed = QString("http://127.0.0.1:%1/gone.html").arg(ntohs(address.sin_port));
    const QString b = QString::fromStdString(m_server->base());
    const QString folder = m_site->path();
    writeFile(folder + "/index.html", "<a href=\"docs/page.html\">p</a><a href=\"" + (b + "/ok").toUtf8() +
                                          "\">o</a><a href=\"" + (b + "/missing").toUtf8() + "\">m</a><a href=\"" +
                                          (b + "/silent").toUtf8() + "\">s</a><a href=\"" + closed.toUtf8() +
                                          "\">c</a>");
    // A second page with the same broken address, so that its row must name two referring pages.
    writeFile(folder + "/docs/page.html", "<a href=\"" + (b + "/missing").toUtf8() + "\">again</a>");
    ProjectContext context;
    context.prompt = &m_prompt;
    CProject p(context);
    QVERIFY(p.createFromFile((folder + "/index.html").toStdString()));

    ExternalCheckSettings settings;
    settings.deadlineSeconds = 2;  // the silent address: timed out within it
    // A single try each, so the failing addresses end with their first result and are not tried
    // again.
    settings.maxAttempts = 1;
    ExternalLinksDialog dialog(p, m_prompt, settings, openFixDialog);
    dialog.show();
    // The column widths checked at the end depend on the real layout, which exists once the window
    // is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.list()->textElideMode(), Qt::ElideMiddle);
    const QStringList headers = {"External Link", "Status", "Reason", "Referring Pages"};
    for (int c = 0; c < headers.size(); ++c) QCOMPARE(dialog.list()->headerItem()->text(c), headers[c]);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isFinished(), 20000);

    // What one row should show. Rows are found by address, so the order of the table below does
    // not have to match the list.
    struct Want {
        QString url;
        QString status;
        QString reason;
        QStringList referrers;  // from the project's folder
    };
    const Want wants[] = {
        {b + "/ok", "Ok", "", {"index.html"}},
        {b + "/missing", "Broken", "404 Not Found", {"docs/page.html", "index.html"}},
        {b + "/silent", "Broken", "Timed out", {"index.html"}},
        {closed, "Broken", "Connection refused", {"index.html"}},
    };
    const QTreeWidget* list = dialog.list();
    QCOMPARE(list->topLevelItemCount(), 4);
    for (const Want& w : wants) {
        // indexOf() gives -1 for an address that is not listed; the next line catches that before
        // it is used as a row number.
        const int at = static_cast<int>(column(list, 0).indexOf(w.url));
        QVERIFY2(at >= 0, qPrintable(w.url));
        const QTreeWidgetItem* row = list->topLevelItem(at);
        QCOMPARE(row->text(ExternalLinksDialog::kStatusColumn), w.status);
        QCOMPARE(row->text(ExternalLinksDialog::kReasonColumn), w.reason);
        // The cell shows paths relative to the site, joined by commas, as in "docs/page.html,
        // index.html". The tooltip holds the full paths, one to a line.
        QCOMPARE(row->text(ExternalLinksDialog::kReferrersColumn), w.referrers.join(", "));
        QStringList full;
        for (const QString& page : w.referrers) full << folder + "/" + page;
        QCOMPARE(row->toolTip(ExternalLinksDialog::kReferrersColumn), full.join('\n'));
        // Long addresses can be shortened in the middle, so the tooltip has to carry the whole
        // text.
        QCOMPARE(row->toolTip(ExternalLinksDialog::kAddressColumn), w.url);
    }

    // Every column as wide as its widest text at the first size: nothing
    // is cut, and the columns together fill the list.
    const QFontMetrics metrics = list->fontMetrics();
    int sum = 0;
    for (int c = 0; c < ExternalLinksDialog::kColumnCount; ++c) {
        int widest = 0;
        // Measured with the list's own font, as the needed width depends on it.
        for (const QString& text : column(list, c)) widest = std::max(widest, metrics.horizontalAdvance(text));
        QVERIFY2(list->columnWidth(c) >= widest, qPrintable(headers[c]));
        sum += list->columnWidth(c);
    }
    // The columns together may exceed the visible area by one pixel at most, so widening them to
    // fit must not push the last one out of view.
    QVERIFY(sum <= list->viewport()->width() + 1);
    QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
}

QTEST_MAIN(ExternalLinksDialogTest)
#include "ExternalLinksDialog_test.moc"
