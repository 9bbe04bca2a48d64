// The Web View on a mapped site of a few hundred pages: the focus's
// neighbourhood fills the middle of the disk with labels that do not
// overlap, repeated file names are told apart, the keyboard and the wheel
// move the focus, and a drag near the rim cannot push the map into a corner.
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include "common/PrivateHome.h"
#include "project/FileOperations.h"
#include "project/ScriptedPrompt.h"
#include "project/SiteFile.h"
#include "support/IniFile.h"
#include "views/CHyperviewView.h"
#include "views/WebViewTestSite.h"

using namespace corvell;
using corvell::test::page;

namespace {

class Document : public ViewNotifier {
public:
    void updateAllViews(ViewHint hint, const HintArgument& argument) override {
        if (view) view->onUpdate(hint, argument);
    }
    CHyperviewView* view = nullptr;
};

// The boxes of the labels drawn in the last frame.
std::vector<QRectF> labelRects(HyperbolicTree& tree) {
    std::vector<QRectF> labels;
    for (int i = 0; i < tree.NodeCount(); ++i) {
        if (!tree.Projection().hasLabel(i)) continue;
        const float* r = tree.Projection().labelRect(i);
        labels.emplace_back(QPointF(r[0], r[1]), QPointF(r[2], r[3]));
    }
    return labels;
}

int overlappingLabelPairs(HyperbolicTree& tree) {
    const std::vector<QRectF> labels = labelRects(tree);
    int pairs = 0;
    for (std::size_t a = 0; a < labels.size(); ++a)
        for (std::size_t b = a + 1; b < labels.size(); ++b) pairs += labels[a].intersects(labels[b]) ? 1 : 0;
    return pairs;
}

// Six sections, each with an index page, twelve pages and three subsections
// of nine pages: 242 pages, 25 of them named index.html. Only the second
// section's index page has a title.
void writeSite(test::Site& site) {
    QStringList sections;
    for (int i = 0; i < 6; ++i) sections << QString("sec%1/index.html").arg(i);
    site.write("index.html", page(sections + QStringList{"about.html"}));
    site.write("about.html", page({"index.html"}));
    for (int i = 0; i < 6; ++i) {
        QStringList links;
        for (int j = 0; j < 12; ++j) {
            links << QString("p%1.html").arg(j);
            site.write(QString("sec%1/p%2.html").arg(i).arg(j), page({"../index.html"}));
        }
        for (int k = 0; k < 3; ++k) {
            links << QString("sub%1/index.html").arg(k);
            QStringList leaves;
            for (int l = 0; l < 8; ++l) {
                leaves << QString("q%1.html").arg(l);
                site.write(QString("sec%1/sub%2/q%3.html").arg(i).arg(k).arg(l), page({}));
            }
            site.write(QString("sec%1/sub%2/index.html").arg(i).arg(k), page(leaves));
        }
        site.write(QString("sec%1/index.html").arg(i), page(links, i == 2 ? "Second  Section" : ""));
    }
}

}  // namespace

class WebViewFocusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        writeSite(m_site);
        m_project = m_site.map();
        QVERIFY(m_project);
        m_project->setDocument(&m_document);
    }

    void init() {
        m_profile = std::make_unique<IniFile>((m_home.path() + "/corvell.ini").toStdString());
        WebViewHooks hooks;
        hooks.project = [this] { return m_project.get(); };
        hooks.editFile = [this] { m_edited = m_project->selection(); };
        m_view = std::make_unique<CHyperviewView>(m_profile.get(), hooks);
        m_document.view = m_view.get();
        m_view->resize(900, 700);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_view->onUpdate(ViewHint::ProjectOpened);
        QVERIFY(m_view->tree());
        QCOMPARE(m_view->tree()->nodeCount(), 242);
        m_view->grab();
        m_edited.clear();
    }
    void cleanup() {
        m_document.view = nullptr;
        m_view.reset();
        m_project->clearSelection();
        QFile::remove(m_home.path() + "/corvell.ini");
    }

    // Seen with the home page at the centre, its children lie inside half
    // the disk and its grandchildren well inside the rim; dozens of
    // labels show, none over another, the home page's and its children's
    // among them.
    void neighbourhoodFillsTheMiddleWithLabels_data() {
        QTest::addColumn<bool>("rightAlign");
        QTest::newRow("right align") << true;
        QTest::newRow("around the home page") << false;
    }
    void neighbourhoodFillsTheMiddleWithLabels() {
        QFETCH(bool, rightAlign);
        if (m_view->rightAlign() != rightAlign) m_view->onCommand(webview_command::kRightAlign);
        m_view->grab();
        WebViewTree* tree = m_view->tree();
        HyperbolicProjection& p = tree->Projection();
        const Mobius home = p.frameOf(0).inverse();
        double children = 0.0;
        double grandchildren = 0.0;
        for (int i = 1; i < tree->NodeCount(); ++i) {
            const double r = abs(home.apply(p.diskPosition(i)));
            const int depth = tree->Tree().depth[i];
            if (depth == 1) children = std::max(children, r);
            if (depth == 2) grandchildren = std::max(grandchildren, r);
        }
        QVERIFY2(children < 0.5, qPrintable(QString::number(children)));
        QVERIFY2(grandchildren < 0.82, qPrintable(QString::number(grandchildren)));

        QVERIFY2(labelRects(*tree).size() >= 40, qPrintable(QString::number(labelRects(*tree).size())));
        QCOMPARE(overlappingLabelPairs(*tree), 0);
        for (int i = 0; i < tree->NodeCount(); ++i)
            if (tree->Tree().depth[i] <= 1) QVERIFY2(p.hasLabel(i), qPrintable(QString::number(i)));
    }

    // A home page's own links are what the user looks for first. Growing
    // to the right, with 30 of them each linking to pages of its own, every
    // one is labelled as the view opens, and no label covers another.
    void everyLinkOfABusyHomePageIsLabelled_data() {
        QTest::addColumn<int>("links");
        QTest::newRow("12 links") << 12;
        QTest::newRow("20 links") << 20;
        QTest::newRow("30 links") << 30;
    }
    void everyLinkOfABusyHomePageIsLabelled() {
        QFETCH(int, links);
        test::Site site;
        QStringList names;
        for (int i = 0; i < links; ++i) {
            names << QString("section-%1.html").arg(i + 1);
            QStringList own;
            for (int j = 0; j < 3; ++j) {
                own << QString("page-%1-%2.html").arg(i + 1).arg(j + 1);
                site.write(own.back(), page({}));
            }
            site.write(names.back(), page(own));
        }
        site.write("index.html", page(names));
        std::unique_ptr<CProject> project = site.map();
        QVERIFY(project);
        WebViewHooks hooks;
        hooks.project = [&project] { return project.get(); };
        CHyperviewView view(m_profile.get(), hooks);
        QVERIFY(view.rightAlign());
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.onUpdate(ViewHint::ProjectOpened);
        QVERIFY(view.tree());
        QCOMPARE(view.tree()->nodeCount(), 1 + links * 4);
        view.grab();
        const HyperbolicProjection& p = view.tree()->Projection();
        QStringList unlabelled;
        for (int i = 0; i < view.tree()->NodeCount(); ++i)
            if (view.tree()->Tree().depth[i] <= 1 && !p.hasLabel(i)) unlabelled << view.tree()->NodeAt(i)->GetName();
        QVERIFY2(unlabelled.isEmpty(), qPrintable(unlabelled.join(' ')));
        QCOMPARE(overlappingLabelPairs(*view.tree()), 0);
    }

    // Broken links deep in the map, drawn too small for the label an
    // ordinary node of their size would get, are still named; their healthy
    // siblings of that size are not, and no label covers another. Each page
    // of a chain from the home page links to the next, to a missing page and
    // to a healthy leaf, so that some depth falls in that range of sizes
    // whatever the orientation.
    void deepBrokenNodeIsLabelled_data() {
        QTest::addColumn<bool>("rightAlign");
        QTest::newRow("right align") << true;
        QTest::newRow("around the home page") << false;
    }
    void deepBrokenNodeIsLabelled() {
        QFETCH(bool, rightAlign);
        constexpr int kChain = 8;
        test::Site site;
        for (int i = 0; i < kChain; ++i) {
            QStringList links{QString("gone%1.html").arg(i), QString("fine%1.html").arg(i)};
            if (i + 1 < kChain) links.prepend(QString("level%1.html").arg(i + 1));
            site.write(QString("level%1.html").arg(i), page(links));
            site.write(QString("fine%1.html").arg(i), page({}));
        }
        QStringList top{"level0.html"};
        for (int i = 0; i < 6; ++i) {
            top << QString("side%1.html").arg(i);
            site.write(top.back(), page({}));
        }
        site.write("index.html", page(top));
        std::unique_ptr<CProject> project = site.map();
        QVERIFY(project);
        WebViewHooks hooks;
        hooks.project = [&project] { return project.get(); };
        CHyperviewView view(m_profile.get(), hooks);
        if (view.rightAlign() != rightAlign) view.onCommand(webview_command::kRightAlign);
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.onUpdate(ViewHint::ProjectOpened);
        QVERIFY(view.tree());
        view.grab();
        WebViewTree* tree = view.tree();
        const HyperbolicProjection& p = tree->Projection();
        const auto index = [&](const QString& name) {
            return tree->IndexOf(tree->nodeFor(project->recordForKey(site.path(name))));
        };
        // Drawn, but too small for an ordinary label.
        const auto small = [&p](int i) { return p.isVisible(i) && p.radius(i) < StdPainter::kMinLabelNodeRadius; };
        QStringList deepBroken;
        QStringList unlabelled;
        for (int i = 0; i < kChain; ++i) {
            const QString gone = QString("gone%1.html").arg(i);
            const QString fine = QString("fine%1.html").arg(i);
            QVERIFY(project->recordForKey(site.path(gone))->isBroken());
            if (small(index(fine))) QVERIFY2(!p.hasLabel(index(fine)), qPrintable(fine));
            if (!small(index(gone))) continue;
            deepBroken << gone;
            if (!p.hasLabel(index(gone))) unlabelled << gone;
        }
        QVERIFY(!deepBroken.isEmpty());
        QVERIFY2(unlabelled.isEmpty(), qPrintable(unlabelled.join(' ')));
        QCOMPARE(overlappingLabelPairs(*tree), 0);
    }

    void repeatedNamesShowTheTitleOrTheFolder_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("label");
        QTest::newRow("index page without a title") << "sec1/index.html"
                                                    << "sec1/";
        QTest::newRow("index page with a title") << "sec2/index.html"
                                                 << "Second Section";
        QTest::newRow("nested index page") << "sec4/sub2/index.html"
                                           << "sub2/";
        QTest::newRow("unique name") << "about.html"
                                     << "about.html";
        QTest::newRow("name repeated in every section") << "sec3/p7.html"
                                                        << "sec3/p7.html";
    }
    void repeatedNamesShowTheTitleOrTheFolder() {
        QFETCH(QString, page);
        QFETCH(QString, label);
        WebViewNode* node = nodeOf(page);
        QVERIFY(node);
        QImage image(10, 10, QImage::Format_ARGB32);
        QPainter painter(&image);
        QCOMPARE(m_view->painter().GetNodeDispInfo(painter, *node)->text, label);
        // The tree keeps the file name itself.
        QCOMPARE(node->GetName(), page.mid(page.lastIndexOf('/') + 1));
    }

    // Each row: keys pressed from the opening view, then the page that must
    // be the focus and the selection; Enter then opens it.
    void keysMoveTheFocus_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("focus");
        // The home page's children fan out to its right, sec0 at the top,
        // sec3 straight right, about.html below it.
        QTest::newRow("right to the child in line") << "Right"
                                                    << "sec3/index.html";
        QTest::newRow("left back to the parent") << "Right Left"
                                                 << "index.html";
        QTest::newRow("up to the top child") << "Up"
                                             << "sec0/index.html";
        QTest::newRow("down to the bottom child") << "Down"
                                                  << "about.html";
        QTest::newRow("down to the sibling below") << "Right Down"
                                                   << "sec4/index.html";
        QTest::newRow("up to the sibling above") << "Right Up"
                                                 << "sec2/index.html";
        QTest::newRow("from a leaf to its sibling") << "Down Right"
                                                    << "sec5/index.html";
        QTest::newRow("two levels in") << "Right Right"
                                       << "sec3/p6.html";
        QTest::newRow("nothing that way stays") << "Right Right Right"
                                                << "sec3/p6.html";
        QTest::newRow("back out one level") << "Right Right Left"
                                            << "sec3/index.html";
        QTest::newRow("home from two levels in") << "Right Right Home"
                                                 << "index.html";
    }
    void keysMoveTheFocus() {
        QFETCH(QString, keys);
        QFETCH(QString, focus);
        const QPoint opening = m_view->tree()->GetNodePosition(m_view->tree()->root());
        for (const QString& key : keys.split(' ')) {
            const Qt::Key k = key == "Right"  ? Qt::Key_Right
                              : key == "Left" ? Qt::Key_Left
                              : key == "Down" ? Qt::Key_Down
                              : key == "Up"   ? Qt::Key_Up
                                              : Qt::Key_Home;
            QTest::keyClick(m_view.get(), k);
            m_view->grab();
        }
        QCOMPARE(QString::fromStdString(m_view->focusNode()->record()->fullPath()).mid(m_site.dir.path().size() + 1),
                 focus);
        WebViewNode* expected = nodeOf(focus);
        QVERIFY(expected);
        QCOMPARE(m_project->selection(), std::vector<SiteFile*>{expected->record()});
        const QPoint at = m_view->tree()->GetNodePosition(expected);
        // Home shows the home page where the view opened; every other move
        // brings the new focus to the centre.
        if (keys.endsWith("Home")) QCOMPARE(at, opening);
        else QVERIFY((at - centre()).manhattanLength() <= 2);

        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QCOMPARE(m_edited, std::vector<SiteFile*>{expected->record()});
    }

    // A wheel notch towards the user goes to the child nearest the pointer,
    // one away from the user back to the parent.
    void wheelMovesTheFocus() {
        WebViewNode* target = nodeOf("sec4/index.html");
        const QPoint at = m_view->tree()->GetNodePosition(target);
        const auto turn = [&](int delta, QPoint where) {
            QWheelEvent wheel(where, m_view->mapToGlobal(where), {}, QPoint(0, delta), Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(m_view.get(), &wheel);
        };
        turn(-120, at);
        QCOMPARE(m_view->focusNode(), target);
        turn(120, centre());
        QCOMPARE(m_view->focusNode(), m_view->tree()->root());
        // Half notches add up.
        turn(-60, at);
        QCOMPARE(m_view->focusNode(), m_view->tree()->root());
        turn(-60, at);
        QVERIFY(m_view->focusNode() != m_view->tree()->root());
    }

    // With Smooth Scroll on, Centre Home Page animates: it has not arrived
    // after the command, and arrives where the view opened.
    void centreHomePageAnimatesWithSmoothScroll() {
        WebViewTree* tree = m_view->tree();
        const QPoint opening = tree->GetNodePosition(tree->root());
        m_view->setSmoothScroll(true);
        QTest::keyClick(m_view.get(), Qt::Key_Right);
        QTest::keyClick(m_view.get(), Qt::Key_Right);
        tree->FinishTransition();
        m_view->onCommand(webview_command::kCentreHomePage);
        QVERIFY(tree->IsTransitionRunning());
        QVERIFY(tree->GetNodePosition(tree->root()) != opening);
        tree->FinishTransition();
        QCOMPARE(tree->GetNodePosition(tree->root()), opening);
        QCOMPARE(m_view->focusNode(), tree->root());
    }

    // Grabbing the empty plane near the rim and sweeping across the disk
    // used to throw the whole map into the far corner; now some node stays
    // near the middle and the home page stays in sight.
    // Every rebuild keeps the user's place: the node in focus stays where it
    // was in the disk, turned as it was.
    void placeIsKeptAcrossRebuilds_data() {
        QTest::addColumn<QString>("rebuild");
        for (const char* r : {"remap", "legend", "minimal view", "right align", "mark site files"})
            QTest::newRow(r) << r;
    }
    void placeIsKeptAcrossRebuilds() {
        QFETCH(QString, rebuild);
        WebViewTree* tree = m_view->tree();
        const SiteFile* record = m_project->recordForKey(m_site.path("sec3/sub1/index.html"));
        QVERIFY(record);
        WebViewNode* node = tree->nodeFor(record);
        QVERIFY(node);
        const Mobius placed(polar(1.0, 0.7), Cx{0.12, -0.08});
        tree->Projection().setView(tree->IndexOf(node), placed);
        QCOMPARE(m_view->focusKey(), record->key());

        if (rebuild == "remap") {
            m_project->remap();
        } else if (rebuild == "legend") {
            m_view->onUpdate(ViewHint::Legend, true);
        } else if (rebuild == "minimal view") {
            m_view->onCommand(webview_command::kFullView);
        } else if (rebuild == "right align") {
            m_view->onCommand(webview_command::kRightAlign);
        } else {
            m_view->onUpdate(ViewHint::RemapAboutToStart);
            m_view->onUpdate(ViewHint::MarkSiteFiles, true);
        }
        QVERIFY(m_view->tree());
        QCOMPARE(m_view->focusKey(), m_site.path("sec3/sub1/index.html"));
        const std::optional<Mobius> frame = m_view->focusFrame();
        QVERIFY(frame);
        QVERIFY(norm2(frame->p() - placed.p()) < 1e-18);
        QVERIFY(norm2(frame->theta() - placed.theta()) < 1e-18);
        // Back as it was for the next case.
        if (rebuild == "minimal view") m_view->onCommand(webview_command::kFullView);
        if (rebuild == "right align") m_view->onCommand(webview_command::kRightAlign);
    }

    // A file operation maps the site again. Moving another file keeps the
    // focus where it was; moving the focus itself leaves its page (the
    // nearest still drawn above it) in the focus's place, not the home page
    // pushed towards the rim.
    void placeIsKeptAcrossAMove_data() {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("focusAfter");
        QTest::newRow("another file") << "b.html"
                                      << "a/c.html";
        QTest::newRow("the focus") << "a/c.html"
                                   << "a/index.html";
    }
    void placeIsKeptAcrossAMove() {
        QFETCH(QString, moved);
        QFETCH(QString, focusAfter);
        test::Site site;
        site.write("index.html", page({"a/index.html", "b.html"}));
        site.write("a/index.html", page({"c.html", "d.html"}));
        site.write("a/c.html", page({}));
        site.write("a/d.html", page({}));
        site.write("b.html", page({}));
        QDir(site.dir.path()).mkdir("elsewhere");
        test::ScriptedPrompt prompt;
        ProjectContext context;
        context.prompt = &prompt;
        CProject project(context);
        QVERIFY(project.createFromFile(site.path("index.html")));
        Document document;
        project.setDocument(&document);
        WebViewHooks hooks;
        hooks.project = [&project] { return &project; };
        CHyperviewView view(nullptr, hooks);
        document.view = &view;
        view.resize(700, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.onUpdate(ViewHint::ProjectOpened);
        QVERIFY(view.tree());
        WebViewNode* focus = view.tree()->nodeFor(project.recordForKey(site.path("a/c.html")));
        QVERIFY(focus);
        const Mobius placed(polar(1.0, -0.4), Cx{-0.05, 0.1});
        view.tree()->Projection().setView(view.tree()->IndexOf(focus), placed);

        FileOperations operations(project, prompt);
        prompt.push(Answer::Yes);  // the links to it are updated
        const bool movedOk = operations.move({site.path(moved)}, site.path("elsewhere"));
        QVERIFY2(movedOk, prompt.messages.empty() ? "no message" : prompt.messages.back().text.c_str());
        QVERIFY(view.tree());
        QCOMPARE(view.focusKey(), site.path(focusAfter));
        const std::optional<Mobius> frame = view.focusFrame();
        QVERIFY(frame);
        QVERIFY(norm2(frame->p() - placed.p()) < 1e-18);
        QVERIFY(norm2(frame->theta() - placed.theta()) < 1e-18);
        QVERIFY(!prompt.unexpected);
    }

    void dragNearTheRimKeepsTheMapInTheMiddle_data() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::newRow("left rim to right rim") << QPoint(12, 340) << QPoint(888, 340);
        QTest::newRow("top left to bottom right") << QPoint(120, 30) << QPoint(860, 660);
        QTest::newRow("right rim to left rim") << QPoint(888, 340) << QPoint(12, 340);
    }
    void dragNearTheRimKeepsTheMapInTheMiddle() {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        WebViewTree* tree = m_view->tree();
        HyperbolicProjection& p = tree->Projection();
        QTest::mousePress(m_view.get(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 40; ++i) QTest::mouseMove(m_view.get(), from + (to - from) * i / 40);
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, to);
        m_view->grab();
        double nearest = 1.0;
        for (int i = 0; i < tree->NodeCount(); ++i) nearest = std::min(nearest, abs(p.diskPosition(i)));
        QVERIFY2(nearest <= 0.6, qPrintable(QString::number(nearest)));
        QVERIFY(p.isVisible(0));
    }

private:
    WebViewNode* nodeOf(const QString& relative) const {
        return m_view->tree()->nodeFor(m_project->recordForKey(m_site.path(relative)));
    }
    QPoint centre() const { return QPoint(900 / 2, (700 - CHyperviewView::kLegendHeight) / 2); }

    test::PrivateHome m_home;
    test::Site m_site;
    std::unique_ptr<CProject> m_project;
    std::unique_ptr<IniFile> m_profile;
    std::unique_ptr<CHyperviewView> m_view;
    Document m_document;
    std::vector<SiteFile*> m_edited;
};

QTEST_MAIN(WebViewFocusTest)
#include "webview_focus_test.moc"
