// The Web View's tree build on real mapped sites: breadth-first spanning
// tree, Show All Links, Minimal View, node colours and label texts.
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "common/PrivateHome.h"
#include "project/SiteFile.h"
#include "support/IniFile.h"
#include "views/NodePainter.h"
#include "views/RepeatedNamesSite.h"
#include "views/WebViewTestSite.h"
#include "views/WebViewTree.h"

using namespace corvell;
using corvell::test::page;

// Checks how a link map turns into a Web View tree and how its nodes are labelled and coloured.
// The tree tests write a small site to disk, map it into a project, take the build input from that
// project and build a WebViewTree. They then compare the tree as text, where a node's children
// stand in brackets after its name in link order. The label and colour tests go one step further
// and ask a NodePainter about nodes found by their record. Nothing but the private home is shared
// between slots, so they can run in any order.
class WebViewTreeTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before the other slots, and a failure here stops them from running at all.
    void initTestCase() { QVERIFY(m_home.isValid()); }

    // index -> a, b; a -> index, a, c; b -> c, a, missing; c -> b, index.
    void firstDiscoveryWinsAndBackLinksAddNothing() {
        test::Site site;
        writeSite(site);
        auto project = site.map();
        QVERIFY(project);
        StdPainter std;
        WebViewTree tree(400, 300, &std);
        QStringList progress;
        WebViewBuild input = test::buildInput(*project);
        // The callback keeps a reference to progress, so the list has to be declared before input
        // and outlive it.
        input.progress = [&](const QString& text) { progress << text; };
        QVERIFY(tree.build(input));
        // The walk takes index first and places a and b. From a, only c is new, since index and a
        // itself are already shown. From b, c and a are already placed, which leaves missing.html.
        // Both links of c lead to shown pages, so c stays a leaf.
        QCOMPARE(test::treeText(tree.root()), QString("index.html(a.html(c.html),b.html(missing.html))"));
        // The target that does not exist on disk counts as a node too: index, a, b, c and missing
        // make five.
        QCOMPARE(tree.nodeCount(), 5);
        QCOMPARE(tree.NodeCount(), 5);
        QCOMPARE(tree.root()->kind(), 0);
        // c sits two levels below the root but has kind 1, so kind is not the depth.
        QCOMPARE(tree.nodeFor(project->recordForKey(site.path("c.html")))->kind(), 1);
        // One progress text is reported per node, beginning with the home page and giving its full
        // path.
        QCOMPARE(progress.size(), 5);
        QCOMPARE(progress.front(), "Building Web View: " + QString::fromStdString(site.path("index.html")));
    }

    void showAllLinksShowsEveryLinkOfThatPageOnce() {
        test::Site site;
        writeSite(site);
        auto project = site.map();
        QVERIFY(project);
        StdPainter std;
        WebViewTree tree(400, 300, &std);
        WebViewBuild input = test::buildInput(*project);
        // Expanding b in full gives six nodes for five records, because a stands both below index
        // and below b.
        input.showAllRecord = project->recordForKey(site.path("b.html"));
        QVERIFY(tree.build(input));
        // Every link of b appears under b, a and c although a was shown
        // already; c is now reached first below b.
        QCOMPARE(test::treeText(tree.root()), QString("index.html(a.html,b.html(c.html,a.html,missing.html))"));
        // The index keeps the first node of a record.
        QCOMPARE(tree.nodeFor(project->recordForKey(site.path("a.html")))->SearchParentNode(), tree.root());

        // The same tree object is built again, so this also shows that no second a node is left
        // over from the build before.
        input.showAllRecord = nullptr;
        QVERIFY(tree.build(input));
        QCOMPARE(test::treeText(tree.root()), QString("index.html(a.html(c.html),b.html(missing.html))"));
    }

    // Below the show-all page even its links to itself and to the home page
    // appear, once each, and the walk still ends.
    void showAllLinksOnAPageThatLinksToItself() {
        test::Site site;
        site.write("index.html", page({"x.html"}));
        site.write("x.html", page({"x.html", "index.html", "y.html"}));
        // y links back to x, which is shown by then, so y must stay a leaf.
        site.write("y.html", page({"x.html"}));
        auto project = site.map();
        QVERIFY(project);
        StdPainter std;
        WebViewTree tree(400, 300, &std);
        WebViewBuild input = test::buildInput(*project);
        input.showAllRecord = project->recordForKey(site.path("x.html"));
        QVERIFY(tree.build(input));
        // Three records give five nodes here. The second x and the second index get no children of
        // their own; expanding them again would lead back to x without end.
        QCOMPARE(test::treeText(tree.root()), QString("index.html(x.html(x.html,index.html,y.html))"));
        // Two nodes stand for x. The lookup must give the one below the root, not the copy whose
        // parent is x itself.
        QCOMPARE(tree.nodeFor(input.showAllRecord)->SearchParentNode(), tree.root());
    }

    // A tree rebuilt after the link map changed shows the map as it is now,
    // whether a page's links changed in place (an incremental remap) or the
    // whole map was made again (a full remap), and toggling back gives the
    // first tree again.
    void rebuildFollowsTheLinkMapAsItIsNow() {
        test::Site site;
        site.write("index.html", page({"a.html", "b.html"}));
        site.write("a.html", page({"c.html"}));
        site.write("b.html", page({}));
        site.write("c.html", page({}));
        auto project = site.map();
        QVERIFY(project);
        StdPainter std;
        WebViewTree tree(400, 300, &std);
        WebViewBuild input = test::buildInput(*project);
        const QString first = "index.html(a.html(c.html),b.html)";
        QVERIFY(tree.build(input));
        QCOMPARE(test::treeText(tree.root()), first);
        // The Minimal View tree is not compared here. What matters is that going there and back
        // leaves the first tree unchanged.
        input.fullView = false;
        QVERIFY(tree.build(input));
        input.fullView = true;
        QVERIFY(tree.build(input));
        QCOMPARE(test::treeText(tree.root()), first);

        // a's link moves to b, in place.
        const URL cURL = project->recordForKey(site.path("c.html"))->url();
        // The documents are edited directly in the scanner, and the tree is told nothing. Only the
        // next build can pick up the change, so a build that reused links it had read earlier
        // would fail below.
        WebDocumentPtr a = project->scanner().findDocument(project->recordForKey(site.path("a.html"))->url());
        WebDocumentPtr b = project->scanner().findDocument(project->recordForKey(site.path("b.html"))->url());
        QVERIFY(a && b);
        a->clearOutgoingLinks();
        QVERIFY(tree.build(input));
        // Only a linked to c, so with that link cleared c can no longer be reached and drops out
        // of the tree.
        QCOMPARE(test::treeText(tree.root()), QString("index.html(a.html,b.html)"));
        b->addOutgoingLink(cURL, 0);
        QVERIFY(tree.build(input));
        QCOMPARE(test::treeText(tree.root()), QString("index.html(a.html,b.html(c.html))"));

        // The pages change on disk and the site is mapped again: new
        // records, a new collection, perhaps where the old ones were.
        site.write("b.html", page({"d.html"}));
        site.write("d.html", page({"a.html"}));
        site.write("a.html", page({}));
        QVERIFY(project->fullRemap());
        // The input must be taken afresh after a full remap, because the old one was filled from
        // the records that the remap replaced.
        input = test::buildInput(*project);
        QVERIFY(tree.build(input));
        // c.html is still on disk but no page links to it now, so it is not shown. The link from d
        // back to a adds nothing, as a already stands below index.
        QCOMPARE(test::treeText(tree.root()), QString("index.html(a.html,b.html(d.html))"));
    }

    // Qt Test finds this table by the slot's name plus _data and runs the slot once for each row,
    // so the two names must change together.
    void minimalViewFiltersByMimeType_data() {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("expected");
        const QString all = "index.html(pic.gif,a.html(notes.txt))";
        // The list names only text/html, yet the picture and the text file stay: the full view
        // ignores the list.
        QTest::newRow("full view") << true << QStringList{"text/html"} << all;
        // An empty list means no filter, not that everything is filtered out.
        QTest::newRow("minimal, empty list") << false << QStringList{} << all;
        // Both pic.gif, directly below the home page, and notes.txt, one level further down, are
        // dropped.
        QTest::newRow("minimal, html only") << false << QStringList{"text/html"} << "index.html(a.html)";
        QTest::newRow("minimal, html and text")
            << false << QStringList{"text/html", "text/plain"} << "index.html(a.html(notes.txt))";
    }
    void minimalViewFiltersByMimeType() {
        // The names and types fetched here must match the columns added in the data function, or
        // the fetch fails at run time.
        QFETCH(bool, full);
        QFETCH(QStringList, types);
        QFETCH(QString, expected);
        test::Site site;
        site.write("index.html", page({"pic.gif", "a.html"}));
        site.write("a.html", page({"notes.txt"}));
        site.write("pic.gif", "GIF89a");
        site.write("notes.txt", "notes");
        auto project = site.map();
        QVERIFY(project);
        StdPainter std;
        WebViewTree tree(400, 300, &std);
        WebViewBuild input = test::buildInput(*project);
        input.fullView = full;
        for (const QString& t : types) input.minimalMimeTypes.push_back(t.toStdString());
        QVERIFY(tree.build(input));
        QCOMPARE(test::treeText(tree.root()), expected);
    }

    void noHomeRecordBuildsNothing() {
        test::Site site;
        site.write("index.html", page({}));
        auto project = site.map();
        QVERIFY(project);
        StdPainter std;
        WebViewTree tree(400, 300, &std);
        WebViewBuild input = test::buildInput(*project);
        // Two ways to have no home record: text that does not parse as a URL, and a proper file
        // URL for a page the site does not have. Either way build returns false and the tree has a
        // null root and no nodes.
        for (const std::string& url : {std::string("not a url"), std::string("file://") + site.path("nothere.html")}) {
            input.startURL = url;
            QVERIFY(!tree.build(input));
            QCOMPARE(tree.nodeCount(), 0);
            QVERIFY(!tree.root());
            QCOMPARE(tree.NodeCount(), 0);
        }
    }

    void displayUnescape_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the six codes") << "a%20b%21%23%2A%2F%3F"
                                       << "a b!#*/?";
        // The five characters %2525 become one percent sign, so what follows is the plain text "
        // off".
        QTest::newRow("%2525 is one percent") << "50%2525 off"
                                              << "50% off";
        // The codes are matched by case: %2F and %2A are decoded, %2f and %2a are not.
        QTest::newRow("lower case hex untouched") << "a%2fb%2a"
                                                  << "a%2fb%2a";
        // A single %25 stays as it is, as do a code outside the set and one cut short at the end
        // of the text.
        QTest::newRow("other codes untouched") << "%25%41%2"
                                               << "%25%41%2";
        QTest::newRow("percent at the end") << "100%"
                                            << "100%";
        // If %25 were decoded first, the result would hold %2F and could then turn into a slash.
        // The text must come through whole instead.
        QTest::newRow("no double decoding") << "%252F"
                                            << "%252F";
    }
    void displayUnescape() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The namespace is needed: inside this class the plain name would find the slot itself,
        // which hides the free function.
        QCOMPARE(corvell::displayUnescape(text), expected);
    }

    void labelsAreUnescapedFileNamesOrTitles() {
        test::Site site;
        site.write("index.html", page({"a.html"}, "Home"));
        // The title mixes three cases: %2525 becomes a percent sign, lower case %2f stays, and %3F
        // becomes a question mark.
        site.write("a.html", page({}, "50%2525 off %2f %3F"));
        auto project = site.map();
        QVERIFY(project);
        NodePainter painter;
        // The tree is given a pointer to the painter's own standard painter, so the NodePainter is
        // declared first and outlives the tree.
        WebViewTree tree(400, 300, &painter.standardPainter());
        QVERIFY(tree.build(test::buildInput(*project)));
        WebViewNode* a = tree.nodeFor(project->recordForKey(site.path("a.html")));
        QVERIFY(a);
        // GetNodeDispInfo needs an active QPainter, and that needs a device to paint on. The
        // image's pixels are not looked at, so its size does not matter.
        QImage image(10, 10, QImage::Format_ARGB32);
        QPainter p(&image);
        QCOMPARE(painter.GetNodeDispInfo(p, *a)->text, QString("a.html"));
        // Changing the mode is enough to change the label; the tree is not built again.
        painter.setDisplayFilenames(false);
        const NodeDispInfo* info = painter.GetNodeDispInfo(p, *a);
        QCOMPARE(info->text, QString("50% off %2f ?"));
        QCOMPARE(info->width, -1);
        QCOMPARE(info->height, -1);
        QCOMPARE(painter.GetNodeDispInfo(p, *tree.root())->growth, 2);
        QCOMPARE(painter.GetNodeDispInfo(p, *tree.root())->text, QString("Home"));
    }

    // Repeated names read as their title or folder, titles as a person
    // reads them, in both label modes.
    void repeatedNamesAndDecodedTitles() {
        test::Site site;
        test::writeRepeatedNamesSite(site);
        auto project = site.map();
        QVERIFY(project);
        NodePainter painter;
        WebViewTree tree(400, 300, &painter.standardPainter());
        QVERIFY(tree.build(test::buildInput(*project)));
        QImage image(10, 10, QImage::Format_ARGB32);
        QPainter p(&image);
        // Both modes run on one painter and one tree, so a label kept from file name mode would
        // show up as a wrong title in the second round.
        for (const bool byName : {true, false}) {
            painter.setDisplayFilenames(byName);
            for (const test::LabelCase& c : test::repeatedNamesLabels()) {
                WebViewNode* node = tree.nodeFor(project->recordForKey(site.path(c.file)));
                // The file name is the failure message, as the loop would otherwise not tell which
                // case went wrong.
                QVERIFY2(node, c.file);
                const QString want = QString::fromUtf8(byName ? c.byName : c.byTitle);
                QCOMPARE(painter.GetNodeDispInfo(p, *node)->text, want);
            }
        }
    }

    void titleModeFallsBackToNamesAndNodesGrowWithTheirLinks() {
        test::Site site;
        QStringList links;
        for (int i = 0; i < 40; ++i) links << QString("p%1.html").arg(i);
        // Forty pages and one picture give the home page 41 links. The pages are written without a
        // title, so title mode has to fall back to their file names.
        site.write("index.html", page(links + QStringList{"pic.gif"}, "Home"));
        for (int i = 0; i < 40; ++i) site.write(QString("p%1.html").arg(i), page({}));
        site.write("pic.gif", "GIF89a");
        auto project = site.map();
        QVERIFY(project);
        NodePainter painter;
        painter.setDisplayFilenames(false);
        WebViewTree tree(400, 300, &painter.standardPainter());
        QVERIFY(tree.build(test::buildInput(*project)));
        QImage image(10, 10, QImage::Format_ARGB32);
        QPainter p(&image);
        QCOMPARE(painter.GetNodeDispInfo(p, *tree.nodeFor(project->recordForKey(site.path("p3.html"))))->text,
                 QString("p3.html"));
        QCOMPARE(painter.GetNodeDispInfo(p, *tree.nodeFor(project->recordForKey(site.path("pic.gif"))))->text,
                 QString("pic.gif"));
        // 41 links: larger than any smaller page, never wrapped round to a leaf's size.
        QCOMPARE(painter.GetNodeDispInfo(p, *tree.root())->growth, 59);
    }

    // First match wins: selected (or drop target), home page, broken,
    // external, ordinary.
    void nodeColours() {
        test::Site site;
        // The last link climbs out of the site folder, so outside.html exists on disk but lies
        // outside the root folder set on the painter below. That makes it external rather than
        // broken.
        site.write("site/index.html", page({"a.html", "missing.html", "../outside.html"}));
        site.write("site/a.html", page({}));
        site.write("outside.html", page({}));
        // The project is created by hand because the home page lies in a subfolder of the test
        // site.
        auto project = std::make_unique<CProject>();
        QVERIFY(project->createFromFile(site.path("site/index.html")));
        NodePainter painter;
        painter.setRootFolder(site.path("site"));
        WebViewTree tree(400, 300, &painter.standardPainter());
        QVERIFY(tree.build(test::buildInput(*project)));
        const auto node = [&](const char* rel) { return tree.nodeFor(project->recordForKey(site.path(rel))); };
        // The lookups are checked for null first, since the comparisons below dereference them.
        QVERIFY(node("site/missing.html") && node("outside.html") && node("site/a.html"));
        const QColor white(255, 255, 255);
        const QColor black(0, 0, 0);
        using Pair = std::pair<QColor, QColor>;
        QCOMPARE(painter.coloursFor(*tree.root()), Pair(node_colour::kHome, black));
        QCOMPARE(painter.coloursFor(*node("site/missing.html")), Pair(node_colour::kBroken, white));
        QCOMPARE(painter.coloursFor(*node("outside.html")), Pair(node_colour::kExternal, white));
        // Ordinary nodes take the font's colour, white by default.
        QCOMPARE(painter.coloursFor(*node("site/a.html")), Pair(node_colour::kOrdinary, white));

        project->select(tree.root()->record());
        // The second select adds to the selection and does not replace it: both nodes are expected
        // in the selected colour, which outranks the home and broken colours checked above.
        project->select(node("site/missing.html")->record());
        QCOMPARE(painter.coloursFor(*tree.root()), Pair(node_colour::kSelected, black));
        QCOMPARE(painter.coloursFor(*node("site/missing.html")), Pair(node_colour::kSelected, black));
        // a.html is not selected in the project, so its colour here comes from the highlight alone
        // and goes back to ordinary when the highlight is cleared.
        tree.setHighlightedNode(node("site/a.html"));
        QCOMPARE(painter.coloursFor(*node("site/a.html")), Pair(node_colour::kSelected, black));
        tree.setHighlightedNode(nullptr);
        QCOMPARE(painter.coloursFor(*node("site/a.html")), Pair(node_colour::kOrdinary, white));

        // The brush and pen reach the painter the tree draws with.
        QImage image(10, 10, QImage::Format_ARGB32);
        QPainter p(&image);
        painter.GetNodeDispInfo(p, *tree.root());
        QCOMPARE(p.brush().color(), node_colour::kSelected);
        QCOMPARE(p.pen().color(), black);
    }

    void fontSectionSetsLabelFontAndColour() {
        IniFile profile((m_home.path() + "/font.ini").toStdString());
        // The height is stored as a negative number and read as a size in pixels, so -15 gives a
        // pixel size of 15.
        profile.writeInt("hyperbolic-font", "height", -15);
        profile.writeInt("hyperbolic-font", "weight", 700);
        profile.writeInt("hyperbolic-font", "colour_high", 0x12);
        // The colour is split into two numbers, together 0x123456, with blue in the highest byte
        // and red in the lowest. Read back, that is red 0x56, green 0x34 and blue 0x12.
        profile.writeInt("hyperbolic-font", "colour_low", 0x3456);
        NodePainter painter(&profile);
        QCOMPARE(painter.font().pixelSize(), 15);
        QCOMPARE(painter.font().weight(), QFont::Bold);
        QCOMPARE(painter.textColour(), QColor(0x56, 0x34, 0x12));
        painter.setFont(painter.font(), QColor(1, 2, 3), &profile);
        // Red 1, green 2, blue 3 packs to 0x030201, stored as 3 and 0x0201. The fallback of -1
        // would show that a key was not written.
        QCOMPARE(profile.getInt("hyperbolic-font", "colour_high", -1), 3);
        QCOMPARE(profile.getInt("hyperbolic-font", "colour_low", -1), 0x0201);
        // A new painter on the same profile reads the colour back, so writing and reading use the
        // same byte order.
        QCOMPARE(NodePainter(&profile).textColour(), QColor(1, 2, 3));
        // Without a profile the default depends on the section name: this one starts with black
        // text, while the default section starts with white.
        QCOMPARE(NodePainter(nullptr, "linktree-font").textColour(), QColor(0, 0, 0));
    }

private:
    // The shared site is full of cycles: a links to itself, a and c link back to index, and b and
    // c link to each other. missing.html is linked from b but deliberately not written.
    static void writeSite(test::Site& site) {
        site.write("index.html", page({"a.html", "b.html"}));
        site.write("a.html", page({"index.html", "a.html", "c.html"}));
        site.write("b.html", page({"c.html", "a.html", "missing.html"}));
        site.write("c.html", page({"b.html", "index.html"}));
    }

    test::PrivateHome m_home;
};

// The class has Q_OBJECT inside a .cpp file, so the moc output is included below it, where the
// full class definition is already known.
QTEST_MAIN(WebViewTreeTest)
#include "webview_tree_test.moc"
