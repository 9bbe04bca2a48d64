// The Web View widget on a real mapped project: update hints, clicks and
// the shared selection, the kept home page position across a remap, the
// context menu's enabling and the persisted display options.
#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include "common/PrivateHome.h"
#include "project/SiteFile.h"
#include "support/IniFile.h"
#include "views/CHyperviewView.h"
#include "views/WebViewTestSite.h"

using namespace corvell;
using corvell::test::page;

namespace {

// The document of the test: records every hint and hands it to the view.
class Document : public ViewNotifier {
public:
    // The hint is stored before it is passed on, so the list keeps arrival order even if the view
    // sends another hint while handling this one.
    void updateAllViews(ViewHint hint, const HintArgument& argument) override {
        hints.emplace_back(hint, argument);
        // There is no view while init() maps the site, nor once cleanup() has detached it; hints
        // are then only recorded.
        if (view) view->onUpdate(hint, argument);
    }
    // init() empties this list once the view is attached, so a test can compare its size with the
    // number of announcements it caused.
    std::vector<std::pair<ViewHint, HintArgument>> hints;
    // Not owned. cleanup() sets it to null before the view is destroyed, so no hint is passed to a
    // dead widget.
    CHyperviewView* view = nullptr;
};

}  // namespace

// Qt Test runs init() and cleanup() around each test slot, so every test starts with a freshly
// written and mapped site, a new view and no stored options. Tests either call onUpdate()
// directly, or act on the project or the mouse and let the hints come back through the document.
class HyperviewViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_home.isValid()); }

    void init() {
        m_site = std::make_unique<test::Site>();
        // missing.html is never written, which gives the site a broken link. c.html is linked from
        // both a.html and b.html, which lets the tests see under which parent the tree puts it.
        m_site->write("index.html", page({"a.html", "b.html", "missing.html", "http://example.com/"}));
        m_site->write("a.html", page({"c.html"}));
        m_site->write("b.html", page({"c.html", "a.html"}));
        m_site->write("c.html", page({}));
        m_project = m_site->map();
        QVERIFY(m_project);
        m_project->setDocument(&m_document);
        m_profile = std::make_unique<IniFile>((m_home.path() + "/corvell.ini").toStdString());
        m_profile->writeString("Minimal Mime Types", "MimeType0", "text/html");
        WebViewHooks hooks;
        // Evaluated at each call, so a test can clear m_hasProject to make the project disappear
        // for the view while its records stay alive.
        hooks.project = [this] { return m_hasProject ? m_project.get() : nullptr; };
        // The window offers these; a command it does not offer is disabled.
        hooks.editFile = [] {};
        hooks.viewInBrowser = [] {};
        hooks.fixBrokenLink = [](SiteFile*) {};
        m_view = std::make_unique<CHyperviewView>(m_profile.get(), hooks);
        m_document.view = m_view.get();
        m_document.hints.clear();
        m_hasProject = true;
        // The tests count on this size: the expected centre and plane heights are worked out from
        // 640 by 480, and (5, 5) has to be free of nodes.
        m_view->resize(640, 480);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // Sent straight to the view rather than through the document, so it does not appear in the
        // recorded hints.
        m_view->onUpdate(ViewHint::ProjectOpened);
        QVERIFY(m_view->tree());
        m_view->grab();  // the first paint gives the nodes their sizes
    }
    void cleanup() {
        m_document.view = nullptr;
        // The view goes before the project, because its tree's nodes refer to records that the
        // project owns.
        m_view.reset();
        m_project.reset();
        m_site.reset();
        // Removed so that options written back by one view are not read by the view of the next
        // test.
        QFile::remove(m_home.path() + "/corvell.ini");
    }

    void buildsFromTheProjectAndEmptiesWithoutOne() {
        // treeText() writes children in brackets after their parent. Each page shows once here:
        // c.html sits under a.html, so b.html has no children although it links to c.html and
        // a.html.
        QCOMPARE(test::treeText(m_view->tree()->root()),
                 QString("index.html(a.html(c.html),b.html,missing.html,http://example.com/)"));
        QCOMPARE(m_view->tree()->GetOrientation(), HTRight);
        // The project object still exists, but the hook now returns null; a plain repaint hint is
        // enough to make the view drop its tree.
        m_hasProject = false;
        m_view->onUpdate(ViewHint::Repaint);
        QVERIFY(!m_view->tree());
    }

    // The External Links check marks a web address broken on its record
    // after the site was mapped; the repaint it asks for draws the node in
    // the broken colour, with no rebuild in between.
    void externalLinkMarkedBrokenIsDrawnBroken() {
        SiteFile* web = webRecord();
        QVERIFY(web);
        WebViewNode* webNode = node(web);
        QVERIFY(webNode);
        // Compared by address after the hint: the same tree object means there was no rebuild, and
        // it also keeps webNode valid for the later checks.
        const WebViewTree* built = m_view->tree();
        using Pair = std::pair<QColor, QColor>;
        const QColor white(255, 255, 255);
        // The first colour of the pair is the one the pixel at the node's centre must show.
        QCOMPARE(m_view->painter().coloursFor(*webNode), Pair(node_colour::kExternal, white));
        const QPoint centre = at(web);
        QCOMPARE(m_view->grab().toImage().pixelColor(centre), node_colour::kExternal);

        web->setBroken(true);
        m_project->notifyViews(ViewHint::Repaint);
        QCOMPARE(m_view->tree(), built);
        QCOMPARE(m_view->painter().coloursFor(*webNode), Pair(node_colour::kBroken, white));
        QCOMPARE(m_view->grab().toImage().pixelColor(centre), node_colour::kBroken);
        // Its label reads on the broken colour too.
        QVERIFY(m_view->tree()->Projection().hasLabel(m_view->tree()->IndexOf(webNode)));

        // A later check that finds it again clears the mark and the colour.
        web->setBroken(false);
        m_project->notifyViews(ViewHint::Repaint);
        QCOMPARE(m_view->grab().toImage().pixelColor(centre), node_colour::kExternal);
    }

    void clickSelectsTheRecordAndAnnouncesIt() {
        SiteFile* a = record("a.html");
        SiteFile* b = record("b.html");
        // Selecting b first shows that the click replaces the selection instead of adding to it.
        // This call announces nothing itself, since a single hint is expected after the click.
        m_project->select(b);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, at(a));
        QCOMPARE(m_project->selection(), std::vector<SiteFile*>{a});
        QVERIFY(!b->isSelected());
        QCOMPARE(m_document.hints.size(), size_t(1));
        QCOMPARE(m_document.hints[0].first, ViewHint::CurrentRecord);
        QCOMPARE(std::get<SiteFile*>(m_document.hints[0].second), a);
        // Our own announcement does not move the tree under the pointer.
        QCOMPARE(m_view->tree()->GetNodePosition(node(a)), at(a));
    }

    void controlClickTogglesAndPlainClickKeepsASelection() {
        SiteFile* a = record("a.html");
        SiteFile* c = record("c.html");
        SiteFile* home = m_view->tree()->root()->record();
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, at(a));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::ControlModifier, at(home));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::ControlModifier, at(c));
        // The selection keeps the order of the clicks: a, then home, then c. Taking home out later
        // leaves a and c in that order.
        QCOMPARE(m_project->selection(), (std::vector<SiteFile*>{a, home, c}));
        // A plain click on a selected node keeps the whole selection, to drag it.
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, at(home));
        QCOMPARE(m_project->selection().size(), size_t(3));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::ControlModifier, at(home));
        QCOMPARE(m_project->selection(), (std::vector<SiteFile*>{a, c}));
        QVERIFY(!home->isSelected());
        // Five clicks give five hints: the plain click that left the selection unchanged is
        // announced too.
        QCOMPARE(m_document.hints.size(), size_t(5));
    }

    void currentRecordHintAndDoubleClickCentre() {
        WebViewTree* tree = m_view->tree();
        // The plane takes the widget's height less the legend strip, so its centre lies above the
        // middle of the widget.
        const QPoint centre(640 / 2, (480 - CHyperviewView::kLegendHeight) / 2);
        SiteFile* c = record("c.html");
        // c.html must start well away from the centre, or the check after the hint would pass
        // without any movement.
        QVERIFY((at(c) - centre).manhattanLength() > 20);
        m_view->onUpdate(ViewHint::CurrentRecord, c);
        // The hint centres the node at once, with no transition to finish. Two pixels are allowed
        // for rounding to whole positions.
        QVERIFY2((at(c) - centre).manhattanLength() <= 2, qPrintable(QString("%1,%2").arg(at(c).x()).arg(at(c).y())));
        m_view->onUpdate(ViewHint::CurrentRecord, HintArgument{});  // no record: nothing moves
        QVERIFY((at(c) - centre).manhattanLength() <= 2);

        // Paint again after the move, so that b.html has its new size before the double click has
        // to hit it.
        m_view->grab();
        SiteFile* b = record("b.html");
        QTest::mouseDClick(m_view.get(), Qt::LeftButton, {}, at(b));
        // The double click moves the node by an animated transition; this runs it to its end
        // instead of waiting for the timer.
        tree->FinishTransition();
        QVERIFY((at(b) - centre).manhattanLength() <= 2);
    }

    void cursorFollowsThePointer() {
        const QPoint empty(5, 5);
        // Delivers a move with no button held directly to the widget, so the result does not
        // depend on where the real pointer is.
        const auto hover = [&](QPoint point) {
            QMouseEvent move(QEvent::MouseMove, point, m_view->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(m_view.get(), &move);
        };
        hover(at(record("a.html")));
        QCOMPARE(m_view->cursor().shape(), Qt::ArrowCursor);
        hover(empty);
        QCOMPARE(m_view->cursor().shape(), Qt::OpenHandCursor);
        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, empty);
        QCOMPARE(m_view->cursor().shape(), Qt::ClosedHandCursor);
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, empty);
        QCOMPARE(m_view->cursor().shape(), Qt::OpenHandCursor);
    }

    void remapKeepsTheHomePageWhereTheUserLeftIt() {
        WebViewTree* tree = m_view->tree();
        const QPoint before = tree->GetNodePosition(tree->root());
        // Drag the background to pan the plane.
        const QPoint empty(5, 5);
        // The press must miss every node, otherwise the drag would not be one of the background.
        QVERIFY(!tree->nodeAt(empty.x(), empty.y()));
        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, empty);
        QTest::mouseMove(m_view.get(), QPoint(60, 50));
        QTest::mouseMove(m_view.get(), QPoint(120, 100));
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, QPoint(120, 100));
        const QPoint panned = tree->GetNodePosition(tree->root());
        QVERIFY(panned != before);

        // This saves the home page's position and drops the tree, so the local `tree` pointer must
        // not be used from here on.
        m_view->onUpdate(ViewHint::RemapAboutToStart);
        QCOMPARE(m_view->savedRootPosition(), panned);
        // Until the rebuild the view shows nothing of the records the remap clears.
        QVERIFY(!m_view->tree());
        // A paint may arrive between the two hints, so drawing has to work without a tree.
        m_view->grab();
        m_view->onUpdate(ViewHint::LinkMapRebuilt);
        QVERIFY(m_view->tree() != nullptr);
        const QPoint after = m_view->tree()->GetNodePosition(m_view->tree()->root());
        QVERIFY2((after - panned).manhattanLength() <= 2, qPrintable(QString("%1,%2").arg(after.x()).arg(after.y())));

        // With no home node the position is (-1, -1) and the new tree keeps its own layout.
        m_project->setHomePage("file:///nowhere/index.html");
        m_view->onUpdate(ViewHint::RemapAboutToStart);
        QCOMPARE(m_view->savedRootPosition(), QPoint(-1, -1));
        m_view->onUpdate(ViewHint::LinkMapRebuilt);
        // A project without a home node gives an empty tree, whereas having no project gives no
        // tree at all.
        QCOMPARE(m_view->tree()->nodeCount(), 0);
    }

    void realRemapShowsNewLinksWithTheHomePageInPlace() {
        const QPoint before = m_view->tree()->GetNodePosition(m_view->tree()->root());
        m_site->write("c.html", page({"d.html"}));
        m_site->write("d.html", page({}));
        // No hint is sent by hand here: the remap itself has to make the view save the position
        // and rebuild.
        m_project->remap();
        QVERIFY(m_view->tree());
        QCOMPARE(test::treeText(m_view->tree()->root()),
                 QString("index.html(a.html(c.html(d.html)),b.html,missing.html,http://example.com/)"));
        QVERIFY((m_view->tree()->GetNodePosition(m_view->tree()->root()) - before).manhattanLength() <= 2);
        m_view->grab();
    }

    void switchHintsRebuild() {
        QVERIFY(m_view->showLegend());
        // The legend's strip is taken from the plane's height; turning the legend off gives the
        // plane the full 480 again.
        QCOMPARE(m_view->tree()->Projection().height(), 480 - CHyperviewView::kLegendHeight);
        m_view->onUpdate(ViewHint::Legend, false);
        QVERIFY(!m_view->showLegend());
        QCOMPARE(m_view->tree()->Projection().height(), 480);

        m_view->onUpdate(ViewHint::FullView, false);
        QVERIFY(!m_view->fullView());
        // Leaving the full view drops the web address but keeps the broken link to missing.html.
        QCOMPARE(test::treeText(m_view->tree()->root()), QString("index.html(a.html(c.html),b.html,missing.html)"));
    }

    void contextMenuFollowsTheNodeUnderThePoint() {
        // Lists the command numbers of the enabled entries in menu order, so the comparisons below
        // check both the enabling and the order. Entries for the node under the point come before
        // the common ones.
        const auto enabled = [&](QPoint point) {
            QStringList on;
            std::unique_ptr<QMenu> menu = m_view->contextMenu(point);
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator() && action->isEnabled()) on << QString::number(action->data().toInt());
            }
            return on.join(' ');
        };
        // Always: centre home page, right align, long text, file names, full
        // view, legend, font.
        const QString common = "32887 32833 32843 32835 32885 32873 32824";
        QCOMPARE(enabled(QPoint(5, 5)), common);
        QCOMPARE(enabled(at(record("missing.html"))), "32836 " + common);
        QCOMPARE(enabled(at(record("a.html"))), "32821 32822 32832 " + common);
        QCOMPARE(enabled(at(webRecord())), "32822 " + common);

        // These entries name what a click would do, not the present state: with the legend shown,
        // the text offers to hide it.
        std::unique_ptr<QMenu> menu = m_view->contextMenu(QPoint(5, 5));
        QStringList texts;
        for (QAction* action : menu->actions()) texts << action->text();
        QVERIFY(texts.contains("Sho&w Titles") && texts.contains("Minimal View") && texts.contains("Hide &Legend"));
    }

    void showAllLinksCommandActsOnTheLastClick() {
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, at(record("b.html")));
        // The command has no node argument and works on b.html, clicked just before. All its links
        // then appear below it: c.html moves there from a.html, and a.html shows twice.
        m_view->onCommand(webview_command::kShowAllLinks);
        QCOMPARE(test::treeText(m_view->tree()->root()),
                 QString("index.html(a.html,b.html(c.html,a.html),missing.html,http://example.com/)"));
        // Opening the project again discards the expansion and restores the first tree.
        m_view->onUpdate(ViewHint::ProjectOpened);
        QCOMPARE(test::treeText(m_view->tree()->root()),
                 QString("index.html(a.html(c.html),b.html,missing.html,http://example.com/)"));
    }

    void optionsAreReadAndWrittenBack() {
        // Destroying the view writes its options to the profile, which is why the default can be
        // read on the next line. The fallback of -1 tells a missing entry from a stored 0.
        m_view.reset();
        QCOMPARE(m_profile->getInt("hyperbolic-options", "right-align", -1), 1);
        m_profile->writeInt("hyperbolic-options", "right-align", 0);
        m_profile->writeInt("hyperbolic-options", "display-filenames", 0);
        // The constructor reads the options, so the values above have to be written while no view
        // exists.
        m_view = std::make_unique<CHyperviewView>(m_profile.get());
        QVERIFY(!m_view->rightAlign());
        QVERIFY(!m_view->displayFilenames());
        // Both commands are toggles: right-align goes from the stored 0 to 1, and longtext from
        // its default 1 to 0. The untouched display-filenames must come back as the 0 that was
        // read.
        m_view->onCommand(webview_command::kRightAlign);
        m_view->onCommand(webview_command::kLongText);
        m_view.reset();
        QCOMPARE(m_profile->getInt("hyperbolic-options", "right-align", -1), 1);
        QCOMPARE(m_profile->getInt("hyperbolic-options", "longtext", -1), 0);
        QCOMPARE(m_profile->getInt("hyperbolic-options", "display-filenames", -1), 0);
        QCOMPARE(m_profile->getInt("hyperbolic-options", "show-legend", -1), 1);
    }

private:
    SiteFile* record(const QString& rel) const { return m_project->recordForKey(m_site->path(rel)); }
    // Returns the first web address among the records; the test site links to just one.
    SiteFile* webRecord() const {
        for (const auto& [key, r] : m_project->records())
            if (r->isWebAddress()) return r.get();
        return nullptr;
    }
    WebViewNode* node(const SiteFile* r) const { return m_view->tree()->nodeFor(r); }
    // Reads the current tree at each call, so it has to be called again after anything that moves
    // or rebuilds the tree. A record without a node gives (-1, -1).
    QPoint at(const SiteFile* r) const {
        WebViewNode* n = node(r);
        return n ? m_view->tree()->GetNodePosition(n) : QPoint(-1, -1);
    }

    test::PrivateHome m_home;
    std::unique_ptr<test::Site> m_site;
    std::unique_ptr<CProject> m_project;
    // Declared before m_view and so destroyed after it: the view holds a plain pointer to the
    // profile and writes to it when destroyed.
    std::unique_ptr<IniFile> m_profile;
    std::unique_ptr<CHyperviewView> m_view;
    Document m_document;
    bool m_hasProject = true;
};

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(HyperviewViewTest)
#include "hyperview_view_test.moc"
