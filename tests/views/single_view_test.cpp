// The Single File View on small sites mapped into real projects: the
// columns, the labels, the layout numbers, a click that re-centres and a
// document announced while the view is hidden.
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QtTest>

#include "common/PrivateHome.h"
#include "support/IniFile.h"
#include "views/CSingleView.h"
#include "views/RepeatedNamesSite.h"
#include "views/WebViewTestSite.h"

using namespace corvell;

namespace {
// Asks the view for the text of each entry in column order and keeps repeats, so one comparison
// checks order, count and wording together. The text follows the label mode the view is in at the
// time of the call.
QStringList labels(const CSingleView& view, const std::vector<CSingleView::Entry>& column) {
    QStringList out;
    for (const CSingleView::Entry& e : column) out << view.labelOf(e);
    return out;
}
}  // namespace

class SingleViewTest : public QObject {
    Q_OBJECT
private slots:
    void layoutNumbers_data();
    void layoutNumbers();
    void columnsLabelsAndDuplicates();
    void repeatedNamesAndDecodedTitles();
    void aClickRecentresAndAHiddenViewFollowsLater();
    void filesDroppedOnAPageAskForLinks();

private:
    // One home serves the whole class, and both tests that use a profile open the same corvell.ini
    // in it.
    test::PrivateHome m_home;
};

void SingleViewTest::layoutNumbers_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");
    QTest::addColumn<QList<int>>("ys");
    // Two entries split the window's 300 pixels into three equal gaps, 300 / 3 = 100, so the
    // layout keeps the window's height.
    QTest::newRow("two entries") << 2 << 300 << QList<int>{100, 200};
    // Ten entries make eleven gaps of 45 pixels, 11 * 45 = 495. That is more than the window's
    // 300, so the layout grows past the window and the rows are not squeezed.
    QTest::newRow("ten entries") << 10 << 495 << QList<int>{45, 90, 135, 180, 225, 270, 315, 360, 405, 450};
}

void SingleViewTest::layoutNumbers() {
    QFETCH(int, count);
    QFETCH(int, height);
    QFETCH(QList<int>, ys);
    // A 13-pixel font in a window 300 pixels high.
    const SingleViewLayout l = layOutSingleView(800, 300, 0, count, 13);
    // The column is a quarter of the 800-pixel width and the connector is half a column. Neither
    // depends on the number of entries.
    QCOMPARE(l.unit, 200);
    QCOMPARE(l.connector, 100);
    QCOMPARE(l.height, height);
    QCOMPARE(QList<int>(l.outgoingY.begin(), l.outgoingY.end()), ys);
    // Whole-number division: a height of 495 puts the centre at 247.
    QCOMPARE(l.centreY, height / 2);
    // A narrow window keeps the minimum column of four icons.
    QCOMPARE(layOutSingleView(100, 300, 1, 1, 13).unit, 96);
    // The shorter column is centred on the taller one.
    const SingleViewLayout both = layOutSingleView(800, 300, 1, 10, 13);
    // The third argument counts incoming entries and the fourth outgoing ones. Ten outgoing rows
    // make the height 495, so the single incoming entry sits at 495 / 2 = 247 and not on the first
    // row at 45.
    QCOMPARE(both.incomingY, std::vector<int>{247});
}

void SingleViewTest::columnsLabelsAndDuplicates() {
    test::Site site;
    site.write("index.html", test::page({"a.html", "a.html", "b.html#part"}, "Home"));
    site.write("a.html", test::page({"index.html"}, "Page A"));
    site.write("b.html", test::page({"index.html", "a.html"}, "Page B"));
    auto project = site.map();
    QVERIFY(project);
    IniFile profile(m_home.path().toStdString() + "/corvell.ini");
    WebViewHooks hooks;
    // The hook captures the variable and not the pointer in it, so the view sees the new project
    // once project is assigned again further down.
    hooks.project = [&] { return project.get(); };
    CSingleView view(&profile, hooks);
    view.resize(800, 300);
    view.onUpdate(ViewHint::ProjectOpened);
    QCOMPARE(view.centre(), project->recordForKey(site.path("index.html")));
    // Outgoing entries keep the order of the links in the page, a repeated link is listed twice,
    // and a file name keeps its fragment.
    QCOMPARE(labels(view, view.outgoing()), QStringList({"a.html", "a.html", "b.html#part"}));
    QCOMPARE(labels(view, view.incoming()), QStringList({"a.html", "b.html"}));
    view.onUpdate(ViewHint::DuplicateLinks, false);
    QCOMPARE(labels(view, view.outgoing()), QStringList({"a.html", "b.html#part"}));
    // Titles are shown without the fragment; file names come back at once.
    view.contextMenu({})->actions().at(5)->trigger();
    QVERIFY(!view.displayFilenames());
    // The duplicates switch is still off, so a.html gives one title here although the page links
    // to it twice.
    QCOMPARE(labels(view, view.outgoing()), QStringList({"Page A", "Page B"}));
    view.contextMenu({})->actions().at(5)->trigger();
    QCOMPARE(labels(view, view.outgoing()), QStringList({"a.html", "b.html#part"}));

    // A page nobody links to has an empty left column.
    site.write("index.html", test::page({"lone.html"}, "Home"));
    site.write("lone.html", test::page({}, "Lone"));
    auto other = site.map();
    QVERIFY(other);
    // The assignment destroys the first project and its records, so the view must be given a new
    // centre before its old one is used again.
    project = std::move(other);
    // A null record centres the view on the home page of the project the hook now returns, as the
    // lone.html entry below shows.
    view.centreOn(nullptr);
    QVERIFY(view.incoming().empty());
    QCOMPARE(labels(view, view.outgoing()), QStringList({"lone.html"}));
    view.centreOn(project->recordForKey(site.path("lone.html")));
    QCOMPARE(labels(view, view.incoming()), QStringList({"index.html"}));
    QVERIFY(view.outgoing().empty());
}

// Repeated names read as their title or folder, as in the Web View, titles
// as a person reads them, in both label modes.
void SingleViewTest::repeatedNamesAndDecodedTitles() {
    test::Site site;
    test::writeRepeatedNamesSite(site);
    auto project = site.map();
    QVERIFY(project);
    IniFile profile(m_home.path().toStdString() + "/corvell.ini");
    WebViewHooks hooks;
    hooks.project = [&] { return project.get(); };
    CSingleView view(&profile, hooks);
    view.resize(800, 300);
    view.onUpdate(ViewHint::ProjectOpened);
    const std::vector<test::LabelCase> cases = test::repeatedNamesLabels();
    for (const bool byName : {true, false}) {
        // The switch is triggered only when the mode differs, so the test does not depend on the
        // mode the shared profile starts the view in.
        if (view.displayFilenames() != byName) view.contextMenu({})->actions().at(5)->trigger();
        QCOMPARE(view.displayFilenames(), byName);
        QStringList want;
        // Case 0 describes the home page, which is the centre. The outgoing column starts at case
        // 1.
        for (std::size_t i = 1; i < cases.size(); ++i)
            want << QString::fromUtf8(byName ? cases[i].byName : cases[i].byTitle);
        // The centre is compared with its byName text in both passes, while the columns change
        // with the mode.
        QCOMPARE(view.labelOf(view.centreEntry()), QString::fromUtf8(cases[0].byName));
        QCOMPARE(labels(view, view.outgoing()), want);
    }
    // The centre reads apart too, and so does a page's left column.
    view.centreOn(project->recordForKey(site.path("docs/index.html")));
    QCOMPARE(view.labelOf(view.centreEntry()), QString("docs/"));
    // The last pass left the view showing titles, so the left column reads as a title while the
    // centre still reads as its folder.
    QCOMPARE(labels(view, view.incoming()), QStringList({QString::fromUtf8("Home & Garden")}));
}

void SingleViewTest::aClickRecentresAndAHiddenViewFollowsLater() {
    test::Site site;
    site.write("index.html", test::page({"a.html", "b.html"}, "Home"));
    site.write("a.html", test::page({"b.html"}, "A"));
    site.write("b.html", test::page({}, "B"));
    auto project = site.map();
    QVERIFY(project);
    test::RecordingViews views;
    project->setDocument(&views);
    WebViewHooks hooks;
    hooks.project = [&] { return project.get(); };
    CSingleView view(nullptr, hooks);
    view.resize(800, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.onUpdate(ViewHint::ProjectOpened);
    QCOMPARE(view.outgoing().size(), std::size_t(2));
    // Icon rectangles are in the coordinates of the whole layout, and a mouse event needs those of
    // the viewport, so the scroll offsets are taken off.
    const QPoint at = view.outgoing()[0].icon.center() -
                      QPoint(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    SiteFile* a = project->recordForKey(site.path("a.html"));
    QCOMPARE(view.centre(), a);
    QCOMPARE(project->selection(), std::vector<SiteFile*>{a});
    QVERIFY(!views.hints.empty());
    QCOMPARE(views.hints.back().first, ViewHint::CurrentRecord);

    // Announced while hidden: shown on the next draw.
    view.hide();
    SiteFile* b = project->recordForKey(site.path("b.html"));
    view.onUpdate(ViewHint::CurrentRecord, b);
    // A hidden view does not move its centre when the hint arrives. The change waits for a paint,
    // which comes through the event loop, hence the retrying comparison after show().
    QCOMPARE(view.centre(), a);
    view.show();
    QTRY_COMPARE(view.centre(), b);

    // A remap lets go of the records and comes back to the same page.
    view.onUpdate(ViewHint::RemapAboutToStart);
    // The centre has to be dropped before fullRemap() replaces the records. The pointers a and b
    // are not used after it either; the page is looked up again by its key.
    QCOMPARE(view.centre(), nullptr);
    QVERIFY(project->fullRemap());
    view.onUpdate(ViewHint::LinkMapRebuilt);
    QCOMPARE(view.centre(), project->recordForKey(site.path("b.html")));
}

void SingleViewTest::filesDroppedOnAPageAskForLinks() {
    test::Site site;
    site.write("index.html", test::page({"a.html", "pic.gif", "gone.html"}, "Home"));
    site.write("a.html", test::page({}, "A"));
    site.write("pic.gif", "GIF89a");
    auto project = site.map();
    QVERIFY(project);
    WebViewHooks hooks;
    hooks.project = [&] { return project.get(); };
    CSingleView view(nullptr, hooks);
    std::vector<std::pair<SiteFile*, std::vector<std::string>>> drops;
    view.setDropFiles([&](SiteFile* page, const std::vector<std::string>& files) { drops.emplace_back(page, files); });
    view.resize(800, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.onUpdate(ViewHint::ProjectOpened);
    QCOMPARE(view.outgoing().size(), std::size_t(3));
    // Read once, after the hint has laid the columns out, and used for each drop below.
    const QPoint scroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    // The drag events hold only a pointer to this object, so it has to outlive the three events
    // sent for a drop.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(site.path("pic.gif")))});
    // Plays a whole drag over an entry: enter, move, drop. sendEvent() delivers at once, so drops
    // can be checked straight after the call.
    const auto drop = [&](const CSingleView::Entry& e) {
        const QPoint at = e.icon.center() - scroll;
        QDragEnterEvent enter(at, Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &enter);
        QDragMoveEvent move(at, Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &move);
        QDropEvent event(QPointF(at), Qt::LinkAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &event);
    };
    // A page takes them; a picture and a broken target do not.
    drop(view.outgoing()[1]);
    drop(view.outgoing()[2]);
    QVERIFY(drops.empty());
    QVERIFY(view.dropTargetAt(view.outgoing()[0].icon.center() - scroll));
    drop(view.outgoing()[0]);
    QCOMPARE(drops.size(), std::size_t(1));
    QCOMPARE(drops[0].first, project->recordForKey(site.path("a.html")));
    // The file URL in the drag data reaches the callback as a plain local path.
    QCOMPARE(drops[0].second, std::vector<std::string>{site.path("pic.gif")});
}

QTEST_MAIN(SingleViewTest)
#include "single_view_test.moc"
