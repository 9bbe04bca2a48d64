// The hyperbolic tree as a client window uses it: data install, painting
// through the display-info source, hit testing, positions, panning and
// animated centring.
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QtTest>

#include <memory>
#include <vector>

#include "views/hyperbolic/HyperbolicTree.h"
#include "views/hyperbolic/StandardDataNode.h"

using namespace corvell;

namespace {

// Owns the nodes of a test tree: root 0 with children 1..k, and so on.
struct Nodes {
    // Each node sits behind its own unique_ptr, so the raw pointers handed out by add() stay valid
    // when the vector grows. Nodes are stored in creation order, which the tests rely on when they
    // index into this list.
    std::vector<std::unique_ptr<StandardDataNode>> all;
    // A null parent makes a detached node, which is how the root is created. The result of
    // InsertChild is dropped, so a refused insertion would leave the node owned here but outside
    // the tree.
    StandardDataNode* add(const QString& name, StandardDataNode* parent) {
        all.push_back(std::make_unique<StandardDataNode>(name));
        if (parent) parent->InsertChild(all.back().get());
        return all.back().get();
    }
    // The root is simply the first node added, so add() must have run before; front() on an empty
    // vector is undefined.
    StandardDataNode* root() { return all.front().get(); }
};

// Expects an empty Nodes, or root() would still return an older node. Nodes are added depth first:
// with 5 children and 3 grandchildren, all[0] is the root, all[1] is page0.html, all[2] is
// page0-0.html, and the last of the 21 is page4-2.html.
void buildSite(Nodes& nodes, int children, int grandchildren) {
    StandardDataNode* root = nodes.add("index.html", nullptr);
    for (int i = 0; i < children; ++i) {
        StandardDataNode* c = nodes.add(QString("page%1.html").arg(i), root);
        for (int j = 0; j < grandchildren; ++j) nodes.add(QString("page%1-%2.html").arg(i).arg(j), c);
    }
}

// A client window that forwards its events to the tree and colours nodes.
class Client : public QWidget, public NodeDispInfoSource {
public:
    HyperbolicTree* tree = nullptr;
    // Compared by address only; while it is null, every node is painted black.
    GraphDataNode* red = nullptr;
    // Handed out by pointer, so it has to outlive the call. One object serves all nodes and its
    // text is overwritten for each of them.
    NodeDispInfo info;

    // Gives its answer in two ways: brush and pen go straight into the painter, while the label
    // text goes through the returned struct. Width and height keep whatever NodeDispInfo starts
    // with.
    const NodeDispInfo* GetNodeDispInfo(QPainter& painter, GraphDataNode& node) override {
        painter.setBrush(&node == red ? QColor(Qt::red) : QColor(Qt::black));
        painter.setPen(QColor(Qt::blue));
        info.text = node.GetName();
        return &info;
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        // The window can exist without a tree, as in the tests that use it only as a display-info
        // source, so each handler checks the pointer first.
        if (tree) tree->DispatchEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        if (tree) tree->DispatchEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (tree) tree->DispatchEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (tree) tree->DispatchEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (tree) tree->DispatchEvent(e);
    }
};

// A node type whose child list loops back on itself and whose only child is
// the root again: installing it must still end.
class LoopNode : public GraphDataNode {
public:
    LoopNode* child = nullptr;
    void SetName(const QString&) override {}
    QString GetName() const override { return "loop"; }
    void SetShortName(const QString&) override {}
    QString GetShortName() const override { return "loop"; }
    int ChildrenCount() const override { return 1; }
    GraphDataNode* FirstChild() const override { return child; }
    // Ignores its argument and hands back the same child each time, so a sibling walk that waits
    // for null would never finish.
    GraphDataNode* NextChild(const GraphDataNode*) const override { return child; }
    GraphDataNode* SearchParentNode() const override { return nullptr; }
    std::span<GraphDataNode* const> Extra() const override { return {}; }
};

// The hit tests depend on what was last drawn, so some callers use this only for its effect on the
// tree and discard the image. The default size matches the 400 by 300 trees.
QImage render(HyperbolicTree& tree, int w = 400, int h = 300) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    tree.Paint(painter);
    return image;
}

}  // namespace

class HyperbolicTreeTest : public QObject {
    Q_OBJECT
private slots:
    void installShowsEachReachableNodeOnce() {
        Nodes nodes;
        buildSite(nodes, 5, 3);
        StandardDataNode* root = nodes.root();
        // FirstChild returns the base type; the cast holds because buildSite creates nothing but
        // StandardDataNode objects.
        StandardDataNode* first = static_cast<StandardDataNode*>(root->FirstChild());
        // A node has one parent, and no node can be put under its own descendant.
        QVERIFY(!first->InsertChild(root));
        // The node is already a child of this root, so a duplicate insertion is refused as well.
        QVERIFY(!root->InsertChild(first));
        QVERIFY(!root->InsertChild(root));
        // The three refused insertions left the child list as it was.
        QCOMPARE(root->ChildrenCount(), 5);
        QCOMPARE(root->NextChild(first), root->NextChild(root->FirstChild()));
        QCOMPARE(first->SearchParentNode(), root);
        // The link points at page4-2.html, which is also reachable through its parent, so it must
        // not raise the node count below.
        root->AddExtraLink(nodes.all.back().get());

        StdPainter painter;
        HyperbolicTree tree(400, 300, &painter);
        QCOMPARE(tree.NodeCount(), 0);
        tree.InstallTreeData(root);
        QCOMPARE(tree.NodeCount(), 1 + 5 + 15);
        // Children keep their insertion order.
        QCOMPARE(tree.IndexOf(first), 1);
        tree.InstallTreeData(nullptr);
        QCOMPARE(tree.NodeCount(), 0);

        LoopNode a, b;
        // The two nodes form a cycle, a to b and back to a. Installation has to recognise nodes it
        // has already seen, which gives a count of 2.
        a.child = &b;
        b.child = &a;
        tree.InstallTreeData(&a);
        QCOMPARE(tree.NodeCount(), 2);
    }

    void emptyTreeIsHarmless() {
        StdPainter painter;
        painter.SetBackgroundBrush(QColor(10, 20, 30));
        HyperbolicTree tree(400, 300, &painter);
        // With no root installed, painting still fills the background, which the pixel check then
        // reads.
        const QImage image = render(tree);
        QCOMPARE(image.pixelColor(200, 150), QColor(10, 20, 30));
        QCOMPARE(tree.HitTest(200, 150), nullptr);
        // This node was never installed in the tree. Moving to it must do nothing, and asking for
        // its position gives (-1, -1) as the "not found" answer.
        StandardDataNode stranger("x");
        tree.MoveNodeToCenter(&stranger);
        tree.TransitionNodeToCenter(&stranger, 5);
        QCOMPARE(tree.GetNodePosition(&stranger), QPoint(-1, -1));
        // A null node gives 0.0, the same value as a node at the centre, so the distance alone
        // does not tell the two apart.
        QCOMPARE(tree.DistanceFromCenter(nullptr), 0.0);
    }

    void paintsWithTheClientsDisplayInfoAndHitsWhatItPainted() {
        Nodes nodes;
        buildSite(nodes, 6, 4);
        StdPainter painter;
        Client client;
        client.red = nodes.root();
        HyperbolicTree tree(400, 300, &painter, nodes.root());
        tree.SetNodeDispInfoSource(&client);
        const QImage image = render(tree);
        // The root sits at the centre, filled with the brush the client chose.
        QCOMPARE(tree.GetNodePosition(nodes.root()), QPoint(200, 150));
        QCOMPARE(image.pixelColor(200, 150), QColor(Qt::red));
        QCOMPARE(tree.HitTest(200, 150), nodes.root());
        // Its label is centred under it, in the client's pen, and hits too.
        bool blue = false;
        // Scans x from 180 to 219 and y from 156 to 174 instead of one pixel, because which pixels
        // the glyphs cover depends on the font.
        for (int y = 156; y < 175; ++y)
            for (int x = 180; x < 220; ++x) blue = blue || image.pixelColor(x, y).blue() > 200;
        QVERIFY(blue);
        QCOMPARE(tree.HitTest(200, 160), nodes.root());
        // Every child is hit at its own position.
        for (GraphDataNode* c = nodes.root()->FirstChild(); c; c = nodes.root()->NextChild(c)) {
            const QPoint at = tree.GetNodePosition(c);
            QCOMPARE(tree.HitTest(at.x(), at.y()), c);
        }
        QCOMPARE(tree.HitTest(2, 2), nullptr);
    }

    void orientationAndLongTextChangeTheDrawing() {
        Nodes nodes;
        buildSite(nodes, 3, 0);
        nodes.root()->SetName("a-very-long-home-page-name-for-testing.html");
        StdPainter painter;
        Client client;
        HyperbolicTree tree(400, 300, &painter, nodes.root());
        tree.SetNodeDispInfoSource(&client);

        render(tree);
        // The point is 80 pixels right of the centre, so only a wide label can reach it; the name
        // has 43 characters.
        QCOMPARE(tree.HitTest(200 + 80, 160), nodes.root());  // long label, centred
        painter.SetLongText(false);
        // Painting again is needed before the next hit test, so that it works with the shortened
        // label.
        render(tree);
        QCOMPARE(tree.HitTest(200 + 80, 160), nullptr);  // cut short

        tree.SetOrientation(HTRight);
        QCOMPARE(tree.GetOrientation(), HTRight);
        // Read without painting first: positions follow the new orientation at once, while the
        // label hits below come after another render.
        const QPoint root = tree.GetNodePosition(nodes.root());
        QVERIFY(root.x() < 150);  // the tree grows to the right of its root
        for (GraphDataNode* c = nodes.root()->FirstChild(); c; c = nodes.root()->NextChild(c))
            QVERIFY(tree.GetNodePosition(c).x() > root.x());
        render(tree);
        QCOMPARE(tree.HitTest(root.x() + 20, root.y()), nodes.root());  // label to the right
        // In the centred layout the label lay just under the node; with the label at the side,
        // this spot is empty.
        QCOMPARE(tree.HitTest(root.x(), root.y() + 12), nullptr);
    }

    void nodeMovedToAPointReadFromItStaysThere() {
        Nodes nodes;
        buildSite(nodes, 8, 8);
        StdPainter painter;
        HyperbolicTree tree(640, 480, &painter, nodes.root());
        // The last of the 73 nodes (1 + 8 + 64), a grandchild, so it starts away from the centre.
        GraphDataNode* leaf = nodes.all.back().get();
        tree.MoveNodeToPoint(leaf, 123, 77);
        // Compared without tolerance: converting the pixel to a place in the plane and back must
        // return the same pixel.
        QCOMPARE(tree.GetNodePosition(leaf), QPoint(123, 77));
        const QPoint kept = tree.GetNodePosition(nodes.root());
        // A remap builds a new tree; the home page goes back where it was.
        Nodes again;
        buildSite(again, 8, 8);
        HyperbolicTree rebuilt(640, 480, &painter, again.root());
        rebuilt.MoveNodeToPoint(again.root(), kept.x(), kept.y());
        QCOMPARE(rebuilt.GetNodePosition(again.root()), kept);
        tree.MoveNodeToCenter(leaf);
        QCOMPARE(tree.GetNodePosition(leaf), QPoint(320, 240));
        QCOMPARE(tree.DistanceFromCenter(leaf), 0.0);
    }

    void draggingTheBackgroundPansThePlane() {
        Nodes nodes;
        buildSite(nodes, 6, 6);
        StdPainter painter;
        Client client;
        client.resize(400, 300);
        HyperbolicTree tree(400, 300, &painter, nodes.root());
        // The link is needed both ways: the window forwards its events through this pointer, and
        // the tree learns its window from SetClientWindow.
        client.tree = &tree;
        tree.SetClientWindow(&client);
        client.show();
        QVERIFY(QTest::qWaitForWindowExposed(&client));
        const QPoint before = tree.GetNodePosition(nodes.root());
        // sendEvent delivers synchronously, so positions can be read right after each call. button
        // is the one that changed and buttons are those still held: a move passes NoButton with
        // LeftButton held, and a release passes LeftButton with none held.
        auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, client.mapToGlobal(at), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(&client, &e);
        };
        send(QEvent::MouseButtonPress, QPointF(150, 150), Qt::LeftButton, Qt::LeftButton);
        // Ten moves of 5 pixels, from 155 to 200, drag the plane 50 pixels to the right in total.
        for (int x = 155; x <= 200; x += 5) send(QEvent::MouseMove, QPointF(x, 150), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPointF(200, 150), Qt::LeftButton, Qt::NoButton);
        const QPoint after = tree.GetNodePosition(nodes.root());
        // Asks for more than 20 pixels and not the full 50, since a pan of the hyperbolic plane
        // shifts points by different amounts depending on where they are.
        QVERIFY2(after.x() > before.x() + 20, qPrintable(QString("%1 -> %2").arg(before.x()).arg(after.x())));
        // The drag is purely horizontal; one pixel is allowed for rounding.
        QVERIFY(std::abs(after.y() - before.y()) <= 1);
        // Moves without the button pressed do not pan.
        send(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton);
        QCOMPARE(tree.GetNodePosition(nodes.root()), after);
    }

    void animatedCentringEndsAtTheCentre() {
        Nodes nodes;
        buildSite(nodes, 6, 6);
        StdPainter painter;
        Client client;
        client.resize(400, 300);
        HyperbolicTree tree(400, 300, &painter, nodes.root());
        client.tree = &tree;
        tree.SetClientWindow(&client);
        client.show();
        GraphDataNode* leaf = nodes.all.back().get();
        const double distance = tree.DistanceFromCenter(leaf);
        // Guards the test itself: a leaf already near the centre would leave nothing to animate.
        QVERIFY(distance > 1.0);
        const int steps = tree.EstimateSteps(distance);
        QVERIFY(steps > 1);
        tree.TransitionNodeToCenter(leaf, steps);
        // The call returns while the animation is still under way.
        QVERIFY(tree.IsTransitionRunning());
        // QTRY_VERIFY keeps the event loop running while it waits, which lets the animation
        // advance; a plain check here would fail.
        QTRY_VERIFY(!tree.IsTransitionRunning());
        QCOMPARE(tree.GetNodePosition(leaf), QPoint(200, 150));
        // The fuzzy comparison of doubles is relative, so against 0.0 it demands an exact zero:
        // the last step must land on the centre and not merely close to it.
        QCOMPARE(tree.DistanceFromCenter(leaf), 0.0);
        // Without a window the transition completes at once.
        HyperbolicTree bare(400, 300, &painter, nodes.root());
        bare.TransitionNodeToCenter(leaf, 12);
        QVERIFY(!bare.IsTransitionRunning());
        QCOMPARE(bare.DistanceFromCenter(leaf), 0.0);
    }

    void extraLinksAreDrawnBetweenTheirEnds() {
        Nodes nodes;
        StandardDataNode* root = nodes.add("index.html", nullptr);
        StandardDataNode* a = nodes.add("a", root);
        nodes.add("b", root);
        nodes.add("c", root);
        StandardDataNode* a1 = nodes.add("a1", a);
        // Children keep insertion order, so the sibling after a is the node named "b". The linked
        // leaves thus sit in different branches, and no parent-child edge joins them directly.
        StandardDataNode* b1 = nodes.add("b1", static_cast<StandardDataNode*>(root->NextChild(a)));
        a1->AddExtraLink(b1);
        a1->AddExtraLink(a1);  // a link to itself is not drawn
        StdPainter painter;
        painter.SetExtraLinkPen(QPen(Qt::red, 3));
        HyperbolicTree tree(400, 300, &painter, root);
        const QImage image = render(tree);
        const QPointF mid = (QPointF(tree.GetNodePosition(a1)) + QPointF(tree.GetNodePosition(b1))) / 2;
        bool red = false;
        // Searches the 25 pixels around the midpoint, because node positions are rounded and the
        // line may pass slightly beside it.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QColor c = image.pixelColor(mid.toPoint() + QPoint(dx, dy));
                // Green is tested too, since a white pixel also has a high red value.
                red = red || (c.red() > 200 && c.green() < 80);
            }
        QVERIFY(red);
    }

    void hugeLabelsStillDrawAndHit() {
        Nodes nodes;
        buildSite(nodes, 3, 3);
        // A million characters make a label far wider than the window; the hit below, 150 pixels
        // from the centre, must still find it.
        nodes.root()->SetName(QString(1000000, QChar('w')));
        StdPainter painter;
        Client client;
        HyperbolicTree tree(400, 300, &painter, nodes.root());
        tree.SetNodeDispInfoSource(&client);
        render(tree);
        QCOMPARE(tree.HitTest(200 + 150, 160), nodes.root());
    }

    void nodeSizesFromTheClientDecideWhatShows() {
        // Children of a wide star sit near the rim, below a pixel at the
        // default size. Sizes are learnt as nodes are drawn: a node once drawn
        // big keeps showing (and hitting) near the rim; a node drawn tiny
        // stops showing and hitting.
        Nodes nodes;
        StandardDataNode* root = nodes.add("index.html", nullptr);
        for (int i = 0; i < 2000; ++i) nodes.add(QString("p%1").arg(i), root);
        // The root is all[0], so index 700 is the child named "p699".
        GraphDataNode* big = nodes.all[700].get();
        class Sizes : public NodeDispInfoSource {
        public:
            GraphDataNode* big = nullptr;
            GraphDataNode* tiny = nullptr;
            NodeDispInfo info;
            const NodeDispInfo* GetNodeDispInfo(QPainter&, GraphDataNode& node) override {
                // Sets width and height to the same value: 4000 for the big node, 0 for the tiny
                // one, and -1 for the rest, which leaves them at the default size. While tiny is
                // null, no node matches it.
                info.width = info.height = &node == big ? 4000 : &node == tiny ? 0 : -1;
                return &info;
            }
        } sizes;
        sizes.big = big;
        StdPainter painter;
        HyperbolicTree tree(400, 300, &painter, root);
        tree.SetNodeDispInfoSource(&sizes);
        // Taken while the root is centred; it is used again for the hit test once the root is back
        // in the centre.
        const QPoint at = tree.GetNodePosition(big);
        render(tree);
        // The node was too small to be drawn in this pass, so its size of 4000 has not been asked
        // for yet.
        QVERIFY(!tree.Projection().isVisible(tree.IndexOf(big)));
        // At the centre the node is large enough to be drawn, and that render learns its size. The
        // root then goes back to the centre, and the next render uses the learnt size near the
        // rim.
        tree.MoveNodeToCenter(big);
        render(tree);
        tree.MoveNodeToCenter(root);
        render(tree);
        QVERIFY(tree.Projection().isVisible(tree.IndexOf(big)));
        QCOMPARE(tree.HitTest(at.x(), at.y()), big);

        sizes.tiny = root;
        // Still hit, because the new size of 0 takes effect only when the root is next drawn.
        QCOMPARE(tree.HitTest(200, 150), root);
        render(tree);
        QVERIFY(!tree.Projection().isVisible(0));
        QCOMPARE(tree.HitTest(200, 150), nullptr);
    }

    void bringToFrontAndSendToBackChangeOnlyTheOrder() {
        Nodes nodes;
        buildSite(nodes, 4, 0);
        StdPainter painter;
        HyperbolicTree tree(400, 300, &painter, nodes.root());
        GraphDataNode* a = nodes.all[1].get();
        const QPoint at = tree.GetNodePosition(a);
        tree.SendToBack(nodes.root());
        tree.BringToFront(a);
        // Brings the paint order up to date before it is read, as nothing has been rendered in
        // this test.
        tree.Projection().project();
        const std::vector<int>& order = tree.Projection().paintOrder();
        // The order runs from back to front, so the node painted last, on top of the others, is at
        // the end.
        QCOMPARE(order.back(), tree.IndexOf(a));
        QCOMPARE(order.front(), tree.IndexOf(nodes.root()));
        QCOMPARE(tree.GetNodePosition(a), at);
    }
};

QTEST_MAIN(HyperbolicTreeTest)
#include "hyperbolic_tree_test.moc"
