// The Summary command's dialogs on a real site in a temporary folder: the
// progress dialog with its worker, Cancel, the Project Summary list with its
// columns and header sorting, Help, and the CSV export read back.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/AppTestFiles.h"
#include "app/HelpManual.h"
#include "app/summary/SummaryDialogs.h"
#include "common/PrivateHome.h"
#include "project/CProject.h"
#include "project/ProjectSummary.h"
#include "project/ScriptedPrompt.h"

using namespace corvell;
using corvell::test::readAll;
using corvell::test::writeFile;

namespace {

// Runs act on the next modal dialog of type T once it is up.
template <class T>
void whenShown(std::function<void(T*)> act) {
    // The timer hangs on qApp because this function returns before the dialog is up. With interval
    // 0 it fires whenever an event loop is idle, also the loop a modal dialog runs, so whenShown
    // must be called before the call that opens the dialog.
    auto* timer = new QTimer(qApp);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        // A modal dialog of another type makes the cast null, and the polling simply goes on.
        if (!w || !w->isVisible()) return;
        // Stopped before act runs, or an event loop inside act could fire it a second time.
        // deleteLater is needed because the timer is still sending the signal being handled.
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

QStringList columnTexts(const QAbstractItemModel* model, int column) {
    QStringList out;
    // Rows are read in the model's present order, so after a sort the result shows that order.
    for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, column).data().toString();
    return out;
}

// A click on a header section, as the user makes it.
void clickHeader(QTreeView* list, int column) {
    QHeaderView* header = list->header();
    // Aims at the middle of the section, away from the edges where a press would resize it: a
    // section at 100 that is 80 wide is clicked at 140. The click goes to the viewport, the widget
    // that takes the header's mouse events.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

// The site written once by initTestCase serves every slot but the last, which makes its own.
// Projects and dialogs are made anew in each test.
class SummaryDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void progressRunsTheWorker();
    void cancelStops();
    void columnsAndAlignments();
    void headerSorts_data();
    void headerSorts();
    void exportWritesCsv();
    void commandShowsTheRows();
    void relativePathsAndDecodedTitles();

private:
    QString path(const QString& rel) const { return m_site.path() + "/" + rel; }
    std::unique_ptr<CProject> project();
    std::vector<SummaryRow> rows();

    test::PrivateHome m_home;
    QTemporaryDir m_site;
    test::ScriptedPrompt m_prompt;
};

void SummaryDialogTest::initTestCase() {
    QVERIFY(m_home.isValid());
    QVERIFY(m_site.isValid());
    // index links to a.html three times, to an image, a missing page and a
    // web address; b.html is big and links back.
    writeFile(path("index.html"),
              "<html><head><title>Home</title></head><body><a href=\"a.html\">1</a><a href=\"a.html#x\">2</a>"
              "<a href=\"a.html\">3</a><img src=\"pic.gif\"><a href=\"missing.html\">m</a>"
              "<a href=\"http://example.com/\">w</a><a href=\"b.html\">b</a></body></html>\n");
    writeFile(path("a.html"), "<title>about</title><a href=\"index.html\">home</a>");
    writeFile(path("b.html"), "<title>Big</title><a href=\"index.html\">h</a>" + QByteArray(5000, ' '));
    // The sizes are spread so that sorting has one right answer: a.html 49 bytes, index.html 231,
    // pic.gif 2048 and b.html 5044.
    writeFile(path("pic.gif"), QByteArray(2048, 'p'));
}

// Qt calls this before each test and each data row, so message counts start from nothing. The
// prompt is assigned over, which keeps its address.
void SummaryDialogTest::init() { m_prompt = test::ScriptedPrompt(); }

std::unique_ptr<CProject> SummaryDialogTest::project() {
    ProjectContext context;
    // The project and the dialogs share one prompt, so a message from either counts in the tests.
    context.prompt = &m_prompt;
    auto p = std::make_unique<CProject>(context);
    if (!p->createFromFile(path("index.html").toStdString())) return nullptr;
    return p;
}

std::vector<SummaryRow> SummaryDialogTest::rows() {
    auto p = project();
    // A project that could not be made gives no rows, which the callers notice by their row
    // counts.
    return p ? computeProjectSummary(*p).rows : std::vector<SummaryRow>{};
}

void SummaryDialogTest::progressRunsTheWorker() {
    auto p = project();
    QVERIFY(p);
    SummaryProgressDialog dialog(*p);
    QCOMPARE(dialog.windowTitle(), QString("Summary Progress"));
    // Read before show(), while no event has been handled that could move the status on.
    QCOMPARE(dialog.statusLabel()->text(), QString("Initializing..."));
    QCOMPARE(dialog.cancelButton()->text(), QString("Cancel"));
    dialog.show();
    // QTRY_VERIFY keeps the event loop running while it waits, which lets the worker's progress
    // reach the dialog.
    QTRY_VERIFY(dialog.isFinished());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.statusLabel()->text(), QString("Scanning documents..."));
    const int documents = static_cast<int>(p->scanner().getDocumentCount());
    QCOMPARE(dialog.progressBar()->maximum(), documents);
    QCOMPARE(dialog.progressBar()->value(), documents);

    const SummaryResult& result = dialog.summary();
    QVERIFY(!result.aborted);
    // Computed again directly on the same project, and only after the worker is done, so the two
    // never use it at once.
    const std::vector<SummaryRow> want = computeProjectSummary(*p).rows;
    // Equal sizes are settled first, so that indexing both vectors in the loop stays in range.
    QCOMPARE(result.rows.size(), want.size());
    QCOMPARE(want.size(), std::size_t(4));  // index, a, b, pic: no missing page, no web address
    QStringList paths;
    for (std::size_t i = 0; i < want.size(); ++i) {
        QCOMPARE(result.rows[i].path, want[i].path);
        QCOMPARE(result.rows[i].linksTo, want[i].linksTo);
        paths << QString::fromStdString(want[i].path);
    }
    // The label keeps the last file reported. Which one that is depends on the scan order, so the
    // path of any row will do.
    QVERIFY2(paths.contains(dialog.fileLabel()->text()), qPrintable(dialog.fileLabel()->text()));
}

void SummaryDialogTest::cancelStops() {
    auto p = project();
    QVERIFY(p);
    {
        // Cancelled before it was shown: closes at once, nothing computed.
        SummaryProgressDialog dialog(*p);
        dialog.reject();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The result alone would not show this, since Rejected is also the value a new dialog
        // starts with.
        QVERIFY(dialog.wasCancelled());
    }
    SummaryProgressDialog dialog(*p);
    dialog.show();
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    QVERIFY(dialog.wasCancelled());
    // The button goes off at once though the dialog stays open, so Cancel cannot be pressed twice
    // while the worker winds down.
    QVERIFY(!dialog.cancelButton()->isEnabled());
    // The dialog waits for the worker's done flag, then closes as cancelled.
    QTRY_VERIFY(dialog.isFinished());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void SummaryDialogTest::columnsAndAlignments() {
    ProjectSummaryDialog dialog(rows(), m_prompt);
    // The tester checks the model now and again at each change it signals, and reports faults as
    // test failures. Declared after the dialog, it is destroyed before the model it watches.
    QAbstractItemModelTester tester(dialog.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("Project Summary"));
    const QAbstractItemModel* model = dialog.list()->model();
    QCOMPARE(model->columnCount(), 8);
    QCOMPARE(model->rowCount(), 4);
    const QStringList headers = {"Path", "Title", "Type", "Size", "Links From", "Links To", "Images", "Download time"};
    // Pixels added to the width of each header text. The widths are worked out from the list's own
    // font, so the test does not depend on which font is installed.
    const int extra[] = {160, 60, 70, 60, 15, 15, 15, 15};
    const QFontMetrics metrics = dialog.list()->fontMetrics();
    for (int c = 0; c < 8; ++c) {
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), headers[c]);
        // Path, Title and Type are text and go left; the five number columns go right.
        const Qt::Alignment horizontal = c < 3 ? Qt::AlignLeft : Qt::AlignRight;
        const auto cell = model->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        // The mask drops the vertical part of the alignment, which may be set as well.
        QCOMPARE(cell & Qt::AlignHorizontal_Mask, horizontal);
        const auto head = model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
        QCOMPARE(head & Qt::AlignHorizontal_Mask, horizontal);
        QCOMPARE(dialog.list()->columnWidth(c), metrics.horizontalAdvance(headers[c]) + extra[c]);
    }
    // The row of index.html, in the shown forms.
    const int home = static_cast<int>(columnTexts(model, 0).indexOf(path("index.html")));
    QVERIFY(home >= 0);
    const QFileInfo info(path("index.html"));
    // Links From counts each link, also the image, the missing page and the web address: 3 + 1 + 1
    // + 1 + 1 = 7. Links To is 2, from a.html and b.html. The download time covers the page and
    // its image, 231 + 2048 = 2279 bytes.
    const QStringList want = {
        path("index.html"),
        "Home",
        "text/html",
        QString::fromStdString(formatSummarySize(static_cast<std::uint64_t>(info.size()))),
        "7",
        "2",
        "1",
        QString::fromStdString(formatSummaryTime(downloadSeconds(static_cast<std::uint64_t>(info.size()) + 2048)))};
    for (int c = 0; c < 8; ++c) QCOMPARE(model->index(home, c).data().toString(), want[c]);
    const int a = static_cast<int>(columnTexts(model, 0).indexOf(path("a.html")));
    // Repeated links count each time, and the one with #x counts for the page itself.
    QCOMPARE(model->index(a, 5).data().toString(), QString("3"));

    // Help, with no browser to show the manual in, names where it lies.
    QTest::mouseClick(dialog.helpButton(), Qt::LeftButton);
    QCOMPARE(m_prompt.messages.size(), std::size_t(1));
    QCOMPARE(m_prompt.messages[0].text,
             manualNotShownText(manualPath(QCoreApplication::applicationDirPath().toStdString())));
}

void SummaryDialogTest::headerSorts_data() {
    // The header sections to click, in order. The column read back may be another one: paths tell
    // rows apart where the sorted values are equal.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("want");
    QTest::addColumn<bool>("ascending");
    // Titles: Home, about, Big, "" (pic.gif); sizes: b > pic > index > a;
    // links to: a 3, index 2, b and pic 1.
    QTest::newRow("title") << QList<int>{1} << 1 << QStringList{"", "about", "Big", "Home"} << true;
    // Case is ignored, or Big and Home would come before about. The second click on the same
    // column turns the order round, which puts the empty title last.
    QTest::newRow("title again") << QList<int>{1, 1} << 1 << QStringList{"Home", "Big", "about", ""} << false;
    // Both pic.gif and b.html have one link to them, so the earlier sort decides: the empty title
    // comes before Big. A new sort must therefore keep the order of equal rows.
    QTest::newRow("title, then links to")
        << QList<int>{1, 5} << 0 << QStringList{"pic.gif", "b.html", "index.html", "a.html"} << true;
    QTest::newRow("size") << QList<int>{3} << 0 << QStringList{"a.html", "index.html", "pic.gif", "b.html"} << true;
    QTest::newRow("size again") << QList<int>{3, 3} << 0 << QStringList{"b.html", "pic.gif", "index.html", "a.html"}
                                << false;
}

void SummaryDialogTest::headerSorts() {
    QFETCH(QList<int>, clicks);
    QFETCH(int, column);
    QFETCH(QStringList, want);
    QFETCH(bool, ascending);
    ProjectSummaryDialog dialog(rows(), m_prompt);
    QAbstractItemModelTester tester(dialog.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    dialog.show();
    // The header needs its final geometry before a click can be aimed at a section.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QList<int> widths;
    for (int c = 0; c < 8; ++c) widths << dialog.list()->columnWidth(c);
    for (int c : clicks) clickHeader(dialog.list(), c);
    // Sorting keeps the columns' widths.
    for (int c = 0; c < 8; ++c) QCOMPARE(dialog.list()->columnWidth(c), widths[c]);
    QStringList shown = columnTexts(dialog.list()->model(), column);
    if (column == 0)
        for (QString& s : shown) s = s.mid(m_site.path().size() + 1);
    QCOMPARE(shown, want);
    QCOMPARE(dialog.model()->sortOrder().ascending(), ascending);
    // The arrow belongs on the section clicked last, which need not be the column compared above.
    QCOMPARE(dialog.list()->header()->sortIndicatorSection(), clicks.back());
    QCOMPARE(dialog.list()->header()->sortIndicatorOrder(), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void SummaryDialogTest::exportWritesCsv() {
    ProjectSummaryDialog dialog(rows(), m_prompt);
    // The export follows the list's order, so this puts b.html, the largest file, in the last row,
    // where lines[4] finds it.
    dialog.sortByColumn(3);  // by size, ascending
    QTemporaryDir out;
    const QString file = out.path() + "/summary.csv";
    QVERIFY(dialog.exportTo(file));
    const QByteArray csv = readAll(file);
    QCOMPARE(csv.toStdString(), summaryCsv(dialog.model()->rows()));
    const QList<QByteArray> lines = csv.split('\n');
    // Splitting a text that ends in a line end leaves an empty last piece: 1 + 4 + 1 = 6.
    QCOMPARE(lines.size(), 6);  // header, four rows, nothing after the last line end
    QCOMPARE(lines[0], QByteArray("Path,Title,Type,Size,Links From,Links To,Images,Download time,URL"));
    QVERIFY(lines[5].isEmpty());
    // Raw numbers: b.html's size in bytes, not "6KB".
    const QList<QByteArray> big = lines[4].split(',');
    // The eight columns of the list and the URL. A plain split will do, as neither the title nor
    // the numbers hold a comma.
    QCOMPARE(big.size(), 9);
    QCOMPARE(QString::fromUtf8(big[0]), path("b.html"));
    QCOMPARE(big[3].toLongLong(), QFileInfo(path("b.html")).size());
    QCOMPARE(big[5], QByteArray("1"));
    // This page has no images, so its time comes from its own 5044 bytes alone.
    QCOMPARE(big[7].toULongLong(),
             static_cast<qulonglong>(downloadSeconds(static_cast<std::uint64_t>(QFileInfo(path("b.html")).size()))));
    QCOMPARE(QString::fromUtf8(big[8]), "file://" + path("b.html"));

    // A folder that does not exist: refused with a message, nothing written.
    QVERIFY(!dialog.exportTo(out.path() + "/none/summary.csv"));
    QCOMPARE(m_prompt.messages.size(), std::size_t(1));
    // Only the start is compared, since the path in the message changes with each temporary
    // folder.
    QVERIFY(m_prompt.messages[0].text.starts_with("Could not write the file \""));
    QVERIFY(!QFileInfo::exists(out.path() + "/none"));
}

void SummaryDialogTest::commandShowsTheRows() {
    auto p = project();
    QVERIFY(p);
    // Starts at -1 so that a dialog that never came up cannot pass for a count of rows.
    int shown = -1;
    // Set up before the command runs, because the command holds this test until the list is
    // closed; accept() is what lets it return.
    whenShown<ProjectSummaryDialog>([&](ProjectSummaryDialog* dialog) {
        shown = dialog->model()->rowCount();
        dialog->accept();
    });
    runSummaryCommand(*p, m_prompt);
    QCOMPARE(shown, 4);
}

// Paths read from the project's folder (the full path in the tooltip),
// elided in the middle when cut; titles as a person reads them, in the list
// and in the CSV.
void SummaryDialogTest::relativePathsAndDecodedTitles() {
    QTemporaryDir site;
    QVERIFY(site.isValid());
    const QString folder = site.path();
    // The line break and the spaces after it must shrink to one space. Decimal 8212, hexadecimal
    // 2014 and the name mdash, used across the two titles, all mean the same dash.
    writeFile(folder + "/index.html",
              "<title>About these documents &#8212;\n  Python &amp; C</title><a href=\"docs/deep/guide.html\">g</a>");
    writeFile(folder + "/docs/deep/guide.html", "<title>Caf&eacute; &#x2014; &mdash; guide</title>");
    ProjectContext context;
    context.prompt = &m_prompt;
    CProject p(context);
    QVERIFY(p.createFromFile((folder + "/index.html").toStdString()));
    QCOMPARE(QString::fromStdString(p.rootFolder()), folder);

    // Passing the folder is what shortens the paths; the other constructor, used at the end, has
    // none to cut off.
    ProjectSummaryDialog dialog(computeProjectSummary(p).rows, QString::fromStdString(p.rootFolder()), m_prompt);
    QAbstractItemModelTester tester(dialog.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    dialog.show();
    QCOMPARE(dialog.list()->textElideMode(), Qt::ElideMiddle);
    const QAbstractItemModel* model = dialog.list()->model();
    struct Want {
        const char* shown;
        const char* full;
        const char* title;
    };
    const Want wants[] = {
        {"index.html", "/index.html", "About these documents \xE2\x80\x94 Python & C"},
        {"docs/deep/guide.html", "/docs/deep/guide.html", "Caf\xC3\xA9 \xE2\x80\x94 \xE2\x80\x94 guide"},
    };
    const QStringList shown = columnTexts(model, 0);
    QCOMPARE(shown.size(), 2);
    for (const Want& w : wants) {
        // The row is looked up by its path, so the test does not depend on the order of the scan.
        const int row = static_cast<int>(shown.indexOf(QString::fromUtf8(w.shown)));
        QVERIFY2(row >= 0, w.shown);
        QCOMPARE(model->index(row, 0).data(Qt::ToolTipRole).toString(), folder + w.full);
        QCOMPARE(model->index(row, 1).data().toString(), QString::fromUtf8(w.title));
    }
    // The CSV keeps full paths, with the titles decoded.
    const QString csv = QString::fromStdString(summaryCsv(dialog.model()->rows()));
    QVERIFY2(csv.contains(folder + "/docs/deep/guide.html,"), qPrintable(csv));
    QVERIFY(csv.contains(QString::fromUtf8(wants[0].title)));
    QVERIFY(csv.contains(QString::fromUtf8(wants[1].title)));
    // No entity may be left in any of the spellings used: the first check covers the decimal and
    // hexadecimal forms, the second the named one.
    QVERIFY(!csv.contains("&#"));
    QVERIFY(!csv.contains("&mdash;"));

    // Without a folder (or for a path outside it) the full path stands.
    ProjectSummaryDialog full(computeProjectSummary(p).rows, m_prompt);
    QVERIFY(columnTexts(full.list()->model(), 0).contains(folder + "/index.html"));
}

QTEST_MAIN(SummaryDialogTest)
#include "SummaryDialog_test.moc"
