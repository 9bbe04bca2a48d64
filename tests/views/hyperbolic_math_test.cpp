// The geometry of the hyperbolic tree: transforms, layout, projection, hit
// testing and culling, without a window.
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "views/hyperbolic/HyperbolicProjection.h"
#include "views/hyperbolic/Mobius.h"
#include "views/hyperbolic/TreeLayout.h"

using namespace corvell;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A laid-out tree with its projection, as the tree widget keeps them.
struct Scene {
    FlatTree tree;
    TreeLayout layout;
    HyperbolicProjection projection;

    explicit Scene(FlatTree t, double width = 800, double height = 600, LayoutParams params = {}) : tree(std::move(t)) {
        layout.compute(tree, params);
        projection.setTree(&tree, &layout);
        projection.setViewport(width, height, 1.0);
    }
};

FlatTree randomTree(int n, std::mt19937& rng, int maxFanout = 8) {
    // Each new node picks a parent among recent nodes, giving bushy trees of
    // mixed depth.
    std::vector<int> parents(n, -1);
    for (int i = 1; i < n; ++i) {
        std::uniform_int_distribution<int> pick(std::max(0, i - maxFanout * 4), i - 1);
        parents[i] = pick(rng);
    }
    return flatTreeFromParents(parents);
}

// A site-like tree: nodes in breadth-first order, each with between
// minFanout and maxFanout children (the root with one at least), until n
// nodes or until every branch has ended.
FlatTree bushyTree(int n, std::mt19937& rng, int minFanout, int maxFanout) {
    FlatTree t;
    if (n <= 0) return t;
    t.add(-1);
    std::uniform_int_distribution<int> fanout(minFanout, maxFanout);
    for (int p = 0; t.size() < n && p < t.size(); ++p)
        for (int k = std::max(fanout(rng), p == 0 ? 1 : 0); k > 0 && t.size() < n; --k) t.add(p);
    return t;
}

// A home page with `others` small links beside one page that links to
// `hubChildren` pages; returns the tree, the hub is node 1.
FlatTree homeWithHub(int others, int hubChildren) {
    FlatTree t;
    t.add(-1);
    t.add(0);
    for (int i = 0; i < others; ++i) t.add(0);
    for (int i = 0; i < hubChildren; ++i) t.add(1);
    return t;
}

FlatTree chain(int n) {
    std::vector<int> parents(n);
    for (int i = 0; i < n; ++i) parents[i] = i - 1;
    return flatTreeFromParents(parents);
}

FlatTree star(int children) {
    std::vector<int> parents(children + 1, 0);
    parents[0] = -1;
    return flatTreeFromParents(parents);
}

FlatTree fullTree(int fanout, int depth) {
    FlatTree t;
    t.add(-1);
    int levelStart = 0;
    for (int d = 0; d < depth; ++d) {
        const int levelEnd = t.size();
        for (int p = levelStart; p < levelEnd; ++p)
            for (int k = 0; k < fanout; ++k) t.add(p);
        levelStart = levelEnd;
    }
    return t;
}

Cx randomDiskPoint(std::mt19937& rng, double maxRadius = 0.95) {
    std::uniform_real_distribution<double> r(0.0, maxRadius);
    std::uniform_real_distribution<double> a(-kPi, kPi);
    return polar(r(rng), a(rng));
}

double hyperbolicDistance(Cx a, Cx b) { return distanceFromOrigin(Mobius::translation(-a).apply(b)); }

// The widest angle between neighbouring directions, going round: less than π
// when the directions do not all lie in one half-plane.
double widestGap(std::vector<double> angles) {
    std::sort(angles.begin(), angles.end());
    double widest = angles.front() + 2 * kPi - angles.back();
    for (std::size_t k = 1; k < angles.size(); ++k) widest = std::max(widest, angles[k] - angles[k - 1]);
    return widest;
}

// Angle of `dir` measured counter-clockwise from `start`, in [0, 2π).
double angleFrom(double start, double dir) {
    double a = std::fmod(dir - start, 2 * kPi);
    if (a < 0) a += 2 * kPi;
    return a;
}

}  // namespace

class HyperbolicMathTest : public QObject {
    Q_OBJECT
private slots:
    void mobiusCompositionStaysAnIsometry() {
        std::mt19937 rng(7);
        Mobius acc;
        for (int i = 0; i < 20000; ++i) {
            const Mobius step(polar(1.0, std::uniform_real_distribution<double>(-kPi, kPi)(rng)),
                              randomDiskPoint(rng, 0.9));
            acc = step.compose(acc);
            // Pull back towards the centre now and then, as a user dragging
            // about a tree would, so that round trips stay measurable.
            if (abs(acc.p()) > 0.8) acc = Mobius::translation(acc.p() * -0.9).compose(acc);
            QVERIFY(std::abs(abs(acc.theta()) - 1.0) < 1e-12);
            QVERIFY(abs(acc.p()) < 1.0);
        }
        int checked = 0;
        for (int i = 0; i < 1000; ++i) {
            const Cx z = randomDiskPoint(rng, 0.999);
            QVERIFY(norm2(acc.apply(z)) < 1.0);
            // Round trips are exact to rounding where both ends are well inside.
            const Cx w = randomDiskPoint(rng, 0.9);
            const Cx back = acc.inverse().apply(w);
            QVERIFY(norm2(back) < 1.0);
            if (abs(back) > 0.99) continue;
            ++checked;
            QVERIFY(abs(acc.apply(back) - w) < 1e-9);
            // Hyperbolic distances are kept.
            const Cx v = Mobius::translation(back).apply(Cx{0.1, 0.0});
            QVERIFY(std::abs(hyperbolicDistance(acc.apply(back), acc.apply(v)) - hyperbolicDistance(back, v)) < 1e-6);
        }
        QVERIFY(checked > 10);
    }

    void dragsFollowTheMouseAndKeepTheViewAnIsometry() {
        std::mt19937 rng(11);
        Scene scene(randomTree(3000, rng));
        HyperbolicProjection& p = scene.projection;
        int followed = 0;
        for (int i = 0; i < 5000; ++i) {
            const Cx from = randomDiskPoint(rng, 0.6);
            const Cx to = randomDiskPoint(rng, 0.6);
            // What lies under `from` before the drag lies under `to` after it.
            const int anchorBefore = p.anchor();
            const Cx grabbedLocal = p.anchorFrame().inverse().apply(from);
            const Cx thetaBefore = p.anchorFrame().theta();
            const Cx pBefore = p.anchorFrame().p();
            p.drag(from, to);
            const Mobius& f = p.anchorFrame();
            QVERIFY(std::abs(abs(f.theta()) - 1.0) < 1e-12);
            QVERIFY(abs(f.p()) < 1.0);
            const bool refused = abs(f.p() - pBefore) == 0.0 && p.anchor() == anchorBefore;
            QVERIFY(abs(f.p()) <= 0.9);
            if (p.anchor() == anchorBefore && !refused) {
                ++followed;
                QVERIFY2(abs(f.apply(grabbedLocal) - to) < 1e-9,
                         qPrintable(QString("%1 err %2 from %3,%4 to %5,%6 p %7")
                                        .arg(i)
                                        .arg(abs(f.apply(grabbedLocal) - to))
                                        .arg(from.re)
                                        .arg(from.im)
                                        .arg(to.re)
                                        .arg(to.im)
                                        .arg(abs(f.p()))));
                // The anchor keeps its orientation.
                QVERIFY(abs(f.theta() - thetaBefore) < 1e-9);
            }
        }
        QVERIFY(followed > 1000);
        p.project();
        for (int node : p.reached()) {
            QVERIFY(std::isfinite(p.screenX(node)) && std::isfinite(p.screenY(node)));
            QVERIFY(p.scale(node) >= 0.0f && p.scale(node) <= 1.0f);
        }
    }

    void layoutPlacesChildrenInTheirParentsWedge_data() {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("direction");
        QTest::newRow("random around") << 0 << 0;
        QTest::newRow("random right") << 0 << 1;
        QTest::newRow("full 4x5") << 1 << 0;
        QTest::newRow("star 300") << 2 << 0;
        QTest::newRow("chain 40") << 3 << 1;
    }
    void layoutPlacesChildrenInTheirParentsWedge() {
        QFETCH(int, shape);
        QFETCH(int, direction);
        std::mt19937 rng(3);
        const FlatTree tree = shape == 0   ? randomTree(1500, rng)
                              : shape == 1 ? fullTree(4, 5)
                              : shape == 2 ? star(300)
                                           : chain(40);
        LayoutParams params;
        params.direction = direction ? LayoutDirection::Right : LayoutDirection::Around;
        TreeLayout layout;
        layout.compute(tree, params);
        const int n = tree.size();
        for (int c = 1; c < n; ++c) {
            const int p = tree.parent[c];
            const double dir = arg(layout.localPos[c]);
            QVERIFY2(angleFrom(layout.wedgeStart[p], dir) <= layout.wedgeWidth[p] + 1e-9,
                     qPrintable(QString::number(c)));
            // The child's own wedge opens away from its parent.
            QVERIFY(std::abs(angleFrom(layout.wedgeStart[c], dir) - layout.wedgeWidth[c] / 2) < 1e-9);
            QVERIFY(layout.wedgeWidth[c] > 0 && layout.wedgeWidth[c] <= params.maxChildWedge + 1e-12);
            QVERIFY(distanceFromOrigin(layout.localPos[c]) >= params.baseDistance - 1e-9);
        }
        // Neighbouring siblings keep their distance.
        for (int p = 0; p < n; ++p)
            for (int c = tree.firstChild[p]; c + 1 < tree.firstChild[p] + tree.childCount[p]; ++c)
                QVERIFY(hyperbolicDistance(layout.localPos[c], layout.localPos[c + 1]) >= params.minSiblingGap - 1e-6);

        // Whole subtrees stay inside the wedge: every descendant, seen from an
        // ancestor's frame, lies in that ancestor's wedge.
        Scene scene(tree, 800, 600, params);
        for (int a = 0; a < n; a += std::max(1, n / 60)) {
            scene.projection.moveNodeToCenter(a);
            for (int d = a + 1; d < n; ++d) {
                int up = tree.parent[d];
                while (up > a) up = tree.parent[up];
                if (up != a) continue;
                const Mobius rel = scene.projection.anchorFrame().inverse().compose(scene.projection.frameOf(d));
                if (abs(rel.p()) > 1.0 - 1e-9) continue;  // beyond double precision
                QVERIFY2(angleFrom(layout.wedgeStart[a], arg(rel.p())) <= layout.wedgeWidth[a] + 1e-6,
                         qPrintable(QString("ancestor %1 node %2").arg(a).arg(d)));
            }
        }
    }

    // A node with many children, brought to the centre, has them all round
    // it rather than in the half-plane facing away from its parent; the
    // link back to the parent keeps a clear sector.
    void manyChildrenSpreadBeyondAHalfPlaneAroundTheFocus_data() {
        QTest::addColumn<int>("others");
        QTest::addColumn<int>("hubChildren");
        QTest::addColumn<int>("direction");
        QTest::newRow("only link of the home page, around") << 0 << 40 << 0;
        QTest::newRow("only link of the home page, right") << 0 << 40 << 1;
        QTest::newRow("one of three links, around") << 2 << 40 << 0;
        QTest::newRow("one of two links, right") << 1 << 25 << 1;
        QTest::newRow("a thousand children, around") << 1 << 1000 << 0;
    }
    void manyChildrenSpreadBeyondAHalfPlaneAroundTheFocus() {
        QFETCH(int, others);
        QFETCH(int, hubChildren);
        QFETCH(int, direction);
        LayoutParams params;
        params.direction = direction ? LayoutDirection::Right : LayoutDirection::Around;
        Scene scene(homeWithHub(others, hubChildren), 800, 600, params);
        HyperbolicProjection& p = scene.projection;
        p.moveNodeToCenter(1);
        std::vector<double> children;
        for (int c = scene.tree.firstChild[1]; c < scene.tree.firstChild[1] + hubChildren; ++c)
            children.push_back(arg(p.diskPosition(c)));
        QVERIFY2(widestGap(children) < kPi, qPrintable(QString::number(widestGap(children))));
        const double parent = arg(p.diskPosition(0));
        for (double a : children) {
            const double fromParent = std::abs(std::remainder(a - parent, 2 * kPi));
            QVERIFY2(fromParent > kPi / 6, qPrintable(QString::number(fromParent)));
        }
    }

    // Whatever the size and shape, every position and wedge is a number, and
    // each child's wedge, seen from its parent, ends at ideal points inside
    // its own share: siblings' subtrees cannot overlap.
    void layoutStaysSoundFromOneNodeToFiftyThousand_data() {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("direction");
        for (int direction : {0, 1}) {
            const char* dir = direction ? "right" : "around";
            for (int n : {1, 2, 3, 50, 3000, 50000})
                QTest::newRow(qPrintable(QString("site-like %1 %2").arg(n).arg(dir))) << 0 << n << direction;
            QTest::newRow(qPrintable(QString("star 50000 %1").arg(dir))) << 1 << 50000 << direction;
            QTest::newRow(qPrintable(QString("chain 3000 %1").arg(dir))) << 2 << 3000 << direction;
            QTest::newRow(qPrintable(QString("home with a hub %1").arg(dir))) << 3 << 50000 << direction;
        }
    }
    void layoutStaysSoundFromOneNodeToFiftyThousand() {
        QFETCH(int, shape);
        QFETCH(int, n);
        QFETCH(int, direction);
        std::mt19937 rng(n);
        const FlatTree tree = shape == 0   ? bushyTree(n, rng, 0, 14)
                              : shape == 1 ? star(n - 1)
                              : shape == 2 ? chain(n)
                                           : homeWithHub(1, n - 3);
        QCOMPARE(tree.size(), n);
        LayoutParams params;
        params.direction = direction ? LayoutDirection::Right : LayoutDirection::Around;
        TreeLayout layout;
        layout.compute(tree, params);
        int failures = 0;
        for (int i = 0; i < n && failures < 5; ++i) {
            const bool finite = std::isfinite(layout.localPos[i].re) && std::isfinite(layout.localPos[i].im) &&
                                std::isfinite(layout.wedgeStart[i]) && std::isfinite(layout.wedgeWidth[i]);
            const bool fits = norm2(layout.localPos[i]) < 1.0 && layout.wedgeWidth[i] > 0.0 &&
                              layout.wedgeWidth[i] <= 2 * kPi + 1e-12;
            if (!finite || !fits) {
                ++failures;
                qWarning("node %d: position or wedge out of range", i);
            }
            const int count = tree.childCount[i];
            // Ideal ends of each child's wedge, as angles in the parent's
            // frame measured from the start of the parent's wedge.
            double last = 0.0;
            for (int c = tree.firstChild[i]; c < tree.firstChild[i] + count; ++c) {
                const Mobius toParent = Mobius::translation(layout.localPos[c]);
                double a = angleFrom(layout.wedgeStart[i], arg(toParent.apply(polar(1.0, layout.wedgeStart[c]))));
                const double dir = angleFrom(layout.wedgeStart[i], arg(layout.localPos[c]));
                double b = angleFrom(layout.wedgeStart[i],
                                     arg(toParent.apply(polar(1.0, layout.wedgeStart[c] + layout.wedgeWidth[c]))));
                // An end on the parent's own edge may round to either side of it.
                if (a > 2 * kPi - 1e-9) a -= 2 * kPi;
                if (b < dir) b += 2 * kPi;
                // Beyond double precision a far child's wedge ends round onto its direction.
                const double slack = 1e-9 + 1e-6 * (1.0 - abs(layout.localPos[c]) < 1e-6);
                if (!(a >= last - slack && a <= dir + slack && dir <= b + slack && b <= layout.wedgeWidth[i] + slack)) {
                    ++failures;
                    qWarning("parent %d child %d: wedge ends %.12f %.12f around %.12f after %.12f", i, c, a, b, dir,
                             last);
                }
                last = b;
            }
        }
        QCOMPARE(failures, 0);
    }

    // Brought to the centre, any node of a site-like tree has every sibling
    // within a bounded distance, however large the tree: wider wedges must
    // not push a page's neighbours out towards the rim. The bound is two
    // edges of the longest length a row of up to 30 siblings gets.
    void siblingsOfTheFocusStayWithinABoundedDistance_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("maxFanout");
        QTest::addColumn<int>("direction");
        QTest::newRow("3,000 pages, up to 12 links, right") << 3000 << 12 << 1;
        QTest::newRow("3,000 pages, up to 12 links, around") << 3000 << 12 << 0;
        QTest::newRow("50,000 pages, up to 12 links, around") << 50000 << 12 << 0;
        QTest::newRow("50,000 pages, up to 30 links, right") << 50000 << 30 << 1;
        QTest::newRow("50,000 pages, up to 30 links, around") << 50000 << 30 << 0;
    }
    void siblingsOfTheFocusStayWithinABoundedDistance() {
        QFETCH(int, n);
        QFETCH(int, maxFanout);
        QFETCH(int, direction);
        std::mt19937 rng(n + maxFanout);
        LayoutParams params;
        params.direction = direction ? LayoutDirection::Right : LayoutDirection::Around;
        Scene scene(bushyTree(n, rng, 0, maxFanout), 800, 600, params);
        const FlatTree& t = scene.tree;
        QCOMPARE(t.size(), n);
        double farthest = 0.0;
        for (int p = 0; p < t.size(); ++p) {
            const int count = t.childCount[p];
            if (count < 2) continue;
            const int first = t.firstChild[p];
            const std::vector<Cx>& pos = scene.layout.localPos;
            for (int a = first; a < first + count; ++a)
                for (int b = a + 1; b < first + count; ++b)
                    farthest = std::max(farthest, hyperbolicDistance(pos[a], pos[b]));
        }
        QVERIFY2(farthest < 4.0, qPrintable(QString::number(farthest)));
    }

    void layoutKeepsNodesApart() {
        std::mt19937 rng(5);
        const FlatTree tree = randomTree(1200, rng);
        Scene scene(tree);
        const int n = tree.size();
        std::vector<Cx> pos(n);
        for (int i = 0; i < n; ++i) pos[i] = scene.projection.diskPosition(i);
        // Nodes are drawn about 10 pixels wide at the focus of a 600 pixel disk,
        // some 0.07 apart on the plane: count the pairs closer than that.
        int close = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (abs(pos[i]) < 0.999 && abs(pos[j]) < 0.999 && hyperbolicDistance(pos[i], pos[j]) < 0.07) ++close;
        QVERIFY2(close <= n / 100, qPrintable(QString::number(close)));
    }

    void nodeMovedToTheCentreIsAtTheCentre() {
        std::mt19937 rng(9);
        Scene scene(randomTree(2000, rng));
        HyperbolicProjection& p = scene.projection;
        for (int i = 0; i < 200; ++i) {
            p.drag(randomDiskPoint(rng), randomDiskPoint(rng));
            const int node = std::uniform_int_distribution<int>(0, p.size() - 1)(rng);
            p.moveNodeToCenter(node);
            QCOMPARE(p.diskPosition(node).re, 0.0);
            QCOMPARE(p.diskPosition(node).im, 0.0);
            QCOMPARE(p.distanceFromCenter(node), 0.0);
            p.project();
            QCOMPARE(p.screenX(node), 400.0f);
            QCOMPARE(p.screenY(node), 300.0f);
        }
    }

    void nodeMovedToAPointStaysThere() {
        std::mt19937 rng(13);
        Scene scene(randomTree(500, rng));
        HyperbolicProjection& p = scene.projection;
        for (int i = 0; i < 100; ++i) {
            const int node = std::uniform_int_distribution<int>(0, p.size() - 1)(rng);
            const Cx z = randomDiskPoint(rng, 0.9);
            p.moveNodeToDiskPoint(node, z);
            QVERIFY(abs(p.diskPosition(node) - z) < 1e-12);
        }
    }

    void animatedTransitionEndsExactlyAtTheTarget() {
        std::mt19937 rng(17);
        Scene scene(randomTree(2000, rng));
        HyperbolicProjection& p = scene.projection;
        for (int i = 0; i < 50; ++i) {
            p.drag(randomDiskPoint(rng), randomDiskPoint(rng));
            const int node = std::uniform_int_distribution<int>(0, p.size() - 1)(rng);
            const double distance = p.distanceFromCenter(node);
            const int steps = HyperbolicProjection::estimateSteps(distance);
            QVERIFY(steps >= 1 && steps <= HyperbolicProjection::kMaxSteps);
            p.startTransition(node, steps);
            int taken = 1;
            double last = distance;
            while (p.stepTransition()) {
                ++taken;
                const double now = p.distanceFromCenter(node);
                // Beyond about 28 units the disk radius rounds to 1.
                if (distance < 25)
                    QVERIFY2(
                        now < last + 1e-9,
                        qPrintable(QString("%1 -> %2 start %3 steps %4").arg(last).arg(now).arg(distance).arg(steps)));
                last = now;
            }
            QCOMPARE(taken, steps);
            QVERIFY(!p.transitionRunning());
            QCOMPARE(p.diskPosition(node).re, 0.0);
            QCOMPARE(p.diskPosition(node).im, 0.0);
        }
        QVERIFY(HyperbolicProjection::estimateSteps(0.1) <= HyperbolicProjection::estimateSteps(3.0));
    }

    void hitTestFindsTheNodeDrawnAtAPointAfterAnyDrags() {
        std::mt19937 rng(19);
        Scene scene(randomTree(4000, rng));
        HyperbolicProjection& p = scene.projection;
        for (int round = 0; round < 20; ++round) {
            const int drags = std::uniform_int_distribution<int>(1, 200)(rng);
            for (int i = 0; i < drags; ++i) p.drag(randomDiskPoint(rng, 0.7), randomDiskPoint(rng, 0.7));
            p.project();
            const std::vector<int>& order = p.paintOrder();
            std::vector<int> rank(p.size(), -1);
            for (std::size_t k = 0; k < order.size(); ++k) rank[order[k]] = static_cast<int>(k);
            int exact = 0;
            for (int node : order) {
                const double x = p.screenX(node), y = p.screenY(node);
                const int hit = p.hitTest(x, y);
                QVERIFY(hit >= 0);
                if (hit == node) {
                    ++exact;
                    continue;
                }
                // Otherwise a node drawn above covers this one's centre.
                QVERIFY(rank[hit] > rank[node]);
                const double r = std::max(p.radius(hit), 2.0f) + 1.0;
                QVERIFY(std::hypot(x - p.screenX(hit), y - p.screenY(hit)) <= r);
            }
            QVERIFY2(exact >= static_cast<int>(order.size()) * 9 / 10,
                     qPrintable(QString("%1 of %2").arg(exact).arg(order.size())));
        }
        QCOMPARE(p.hitTest(-100, -100), -1);
    }

    void cullingHidesSubPixelNodes() {
        Scene scene(star(50000));
        HyperbolicProjection& p = scene.projection;
        p.project();
        int visible = 0;
        for (int node : p.reached()) {
            if (p.isVisible(node)) {
                ++visible;
                QVERIFY(p.radius(node) >= HyperbolicProjection::kMinVisibleRadius);
            } else {
                QVERIFY(p.radius(node) < HyperbolicProjection::kMinVisibleRadius);
                QVERIFY(p.hitTest(p.screenX(node), p.screenY(node)) != node);
            }
        }
        QCOMPARE(static_cast<int>(p.paintOrder().size()), visible);
        QVERIFY(visible < 50001);
        // Subtrees whose wedge shrinks below a pixel are not even visited.
        Scene deep(fullTree(3, 9));
        deep.projection.project();
        QVERIFY(deep.projection.reached().size() < static_cast<std::size_t>(deep.tree.size()));
        QVERIFY(!deep.projection.paintOrder().empty());
    }

    void extremeShapes() {
        // One node.
        Scene one(chain(1));
        one.projection.project();
        QCOMPARE(static_cast<int>(one.projection.paintOrder().size()), 1);
        QCOMPARE(one.projection.hitTest(400, 300), 0);
        one.projection.drag(Cx{0.1, 0.1}, Cx{-0.3, 0.2});
        one.projection.startTransition(0, 5);
        while (one.projection.stepTransition()) {}
        QCOMPARE(one.projection.diskPosition(0).re, 0.0);

        // A chain of 5,000: projection and paths walk it without recursion,
        // and the far end can be brought to the centre exactly.
        Scene deep(chain(5000));
        HyperbolicProjection& p = deep.projection;
        p.project();
        QVERIFY(p.isVisible(0));
        p.moveNodeToCenter(4999);
        QCOMPARE(p.diskPosition(4999).re, 0.0);
        p.project();
        QVERIFY(p.isVisible(4999) && p.isVisible(4998));
        QVERIFY(!p.isReached(0));  // far beyond the last pixel
        p.startTransition(0, HyperbolicProjection::estimateSteps(p.distanceFromCenter(0)));
        while (p.stepTransition()) p.project();
        QCOMPARE(p.diskPosition(0).re, 0.0);
        QCOMPARE(p.diskPosition(0).im, 0.0);
        // Pull the chain through the centre, far along it.
        for (int i = 0; i < 2000; ++i) {
            const Cx next = p.diskPosition(std::min(p.anchor() + 1, 4999));
            const Cx u = next * (1.0 / abs(next));
            p.drag(u * 0.5, u * -0.5);
        }
        p.project();
        QVERIFY(p.anchor() > 1000);
        QVERIFY(abs(p.anchorFrame().p()) < 0.9);
        // Dragging across it, away from every node, stops short of empty plane.
        for (int i = 0; i < 100; ++i) p.drag(Cx{0.0, -0.5}, Cx{0.0, 0.5});
        QVERIFY(abs(p.anchorFrame().p()) <= 0.9);
        QVERIFY(!p.paintOrder().empty());

        // A star of 50,000.
        Scene wide(star(50000));
        wide.projection.moveNodeToCenter(31337);
        wide.projection.project();
        QVERIFY(wide.projection.isVisible(31337));
        QCOMPARE(wide.projection.hitTest(400, 300), 31337);
    }

    // A transition to a frame (where the home page goes back to, for one)
    // closes in on it at every step, turns evenly and ends exactly on it,
    // wherever the node starts and however the view was dragged before.
    void transitionToAFrameEndsExactlyThere() {
        std::mt19937 rng(5);
        Scene scene(randomTree(2000, rng));
        HyperbolicProjection& p = scene.projection;
        std::uniform_int_distribution<int> pickNode(0, scene.tree.size() - 1);
        std::uniform_real_distribution<double> angle(-kPi, kPi);
        for (int round = 0; round < 200; ++round) {
            for (int i = 0; i < 5; ++i) p.drag(randomDiskPoint(rng, 0.7), randomDiskPoint(rng, 0.7));
            const int node = pickNode(rng);
            const Mobius target(polar(1.0, angle(rng)), randomDiskPoint(rng, 0.8));
            p.startTransitionTo(node, target, 12);
            QCOMPARE(p.focus(), node);
            double left = hyperbolicDistance(p.diskPosition(node), target.p());
            int steps = 0;
            while (p.stepTransition()) {
                ++steps;
                const double now = hyperbolicDistance(p.diskPosition(node), target.p());
                QVERIFY2(now <= left + 1e-9, qPrintable(QString("round %1 step %2").arg(round).arg(steps)));
                left = now;
            }
            QCOMPARE(steps, 11);
            const Mobius f = p.frameOf(node);
            QVERIFY(abs(f.p() - target.p()) < 1e-9);
            QVERIFY(abs(f.theta() - target.theta()) < 1e-9);
            QVERIFY(!p.transitionRunning());
        }
    }

    void drawingOrderFollowsFrontAndBack() {
        Scene scene(fullTree(3, 3));
        HyperbolicProjection& p = scene.projection;
        p.bringToFront(5);
        p.bringToFront(2);
        p.sendToBack(7);
        p.sendToBack(1);
        p.project();
        const std::vector<int>& order = p.paintOrder();
        QCOMPARE(order.back(), 2);
        QCOMPARE(order[order.size() - 2], 5);
        QCOMPARE(order.front(), 1);
        QCOMPARE(order[1], 7);
    }
};

QTEST_APPLESS_MAIN(HyperbolicMathTest)
#include "hyperbolic_math_test.moc"
