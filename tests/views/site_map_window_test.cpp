// The site map of the import and external-site dialogs: a tree of a
// collection and records that belong to no project.
#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include "common/PrivateHome.h"
#include "project/SiteFile.h"
#include "views/SiteMapWindow.h"
#include "views/WebViewTestSite.h"

using namespace corvell;
using corvell::test::page;

// The one test runs in a fixed order: the clicks rely on the selection left by the first build,
// and the last build replaces that tree.
class SiteMapWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_home.isValid()); }

    void buildsSelectsAndOffersTheBrowser() {
        test::Site site;
        site.write("index.html", page({"a.html", "b.html", "missing.html"}));
        // The link back to the home page closes a cycle, and b.html is linked twice; the tree
        // still shows each page once.
        site.write("a.html", page({"b.html", "index.html"}));
        site.write("b.html", page({}));
        auto project = site.map();
        QVERIFY(project);
        int changes = 0;
        // Declared after the project, so it is destroyed before the records its tree refers to.
        // The callback counts selection changes.
        SiteMapWindow map([&] { ++changes; }, true);
        map.resize(400, 300);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));

        map.build(project->records(), project->scanner(), project->homePage(), true);
        QCOMPARE(test::treeText(map.tree()->root()), QString("index.html(a.html,b.html,missing.html)"));
        QCOMPARE(map.tree()->GetOrientation(), HTRight);
        // This build selects every record without calling the callback, as the count is still 1
        // after the first click.
        for (const auto& [key, record] : project->records()) QVERIFY(record->isSelected());
        // Painted once before the clicks, which have to hit drawn nodes.
        map.grab();

        const auto at = [&](const char* rel) {
            return map.tree()->GetNodePosition(map.tree()->nodeFor(project->recordForKey(site.path(rel))));
        };
        SiteFile* a = project->recordForKey(site.path("a.html"));
        SiteFile* b = project->recordForKey(site.path("b.html"));
        QTest::mouseClick(&map, Qt::LeftButton, {}, at("a.html"));
        QCOMPARE(changes, 1);
        QVERIFY(a->isSelected());
        QVERIFY(!b->isSelected());
        QTest::mouseClick(&map, Qt::LeftButton, Qt::ControlModifier, at("b.html"));
        QTest::mouseClick(&map, Qt::LeftButton, Qt::ControlModifier, at("a.html"));
        // Three clicks, three calls: the plain click leaves only a.html, the next adds b.html, the
        // last takes a.html out again.
        QCOMPARE(changes, 3);
        QVERIFY(!a->isSelected());
        QVERIFY(b->isSelected());

        // The browser command is the first action. Its state is read before the temporary menu is
        // destroyed.
        const auto browseEnabled = [&](QPoint point) { return map.contextMenu(point)->actions().front()->isEnabled(); };
        QVERIFY(browseEnabled(at("a.html")));
        QVERIFY(!browseEnabled(at("missing.html")));
        QVERIFY(!browseEnabled(QPoint(2, 2)));

        map.build(project->records(), project->scanner(), "file:///nowhere/index.html", false);
        // An unknown start page gives an empty tree, not a null one, and the context menu still
        // has to work on it.
        QCOMPARE(map.tree()->nodeCount(), 0);
        QVERIFY(!map.contextMenu(QPoint(2, 2))->actions().front()->isEnabled());
    }

private:
    test::PrivateHome m_home;
};

QTEST_MAIN(SiteMapWindowTest)
#include "site_map_window_test.moc"
