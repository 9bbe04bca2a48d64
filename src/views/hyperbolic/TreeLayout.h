#pragma once
// A tree flattened into arrays and its layout on the hyperbolic plane.
// No Qt: built from parent links, laid out once per installed tree.
#include <cstdint>
#include <vector>

#include "views/hyperbolic/Mobius.h"

namespace corvell {

// Nodes in breadth-first order: index 0 is the root, a node's children are
// contiguous and come after it.
struct FlatTree {
    std::vector<int> parent;      // -1 for the root
    std::vector<int> firstChild;  // index of the first child (meaningless when childCount is 0)
    std::vector<int> childCount;
    std::vector<int> depth;

    int size() const { return static_cast<int>(parent.size()); }
    void clear();
    // Appends a node; children must be added in breadth-first order, so that
    // every node's children follow one another. Returns the new index.
    int add(int parentIndex);
};

// Builds a breadth-first FlatTree from "parent of node i" (parents[i] < i is
// not required; -1 marks the root, which must be unique). Returns the tree and,
// in order, the original index of each flat node. Nodes not reachable from the
// root are left out.
FlatTree flatTreeFromParents(const std::vector<int>& parents, std::vector<int>* originalIndex = nullptr);

enum class LayoutDirection { Around, Right };

// The defaults put a node's children at about 0.45 of the disk radius and
// its grandchildren at about 0.7 when the node is at the centre, so that the
// focus's neighbourhood fills the middle of the disk and the rest of the
// tree is compressed towards the rim.
struct LayoutParams {
    double baseDistance = 0.95;   // hyperbolic length of an edge when siblings are few
    double minSiblingGap = 0.12;  // hyperbolic distance kept between neighbouring siblings
    // A child's own wedge may open beyond a half-plane, up to this width; the
    // rest of the turn, around the link back to its parent, stays clear.
    double maxChildWedge = 5.0 / 3.0 * 3.14159265358979323846;
    LayoutDirection direction = LayoutDirection::Around;
    // Growing to the right, the root's children stand in a half-plane and
    // their labels run sideways, one under another. From rightRootFewChildren
    // children to rightRootManyChildren, their directions go over from
    // evenly spread in angle to evenly spread in height: at even angles
    // they crowd together at the top and the bottom. They keep a wider gap
    // from each other than other siblings, and their edges stop at the
    // longest length below.
    int rightRootFewChildren = 7;
    int rightRootManyChildren = 12;
    double rightRootSiblingGap = 0.2;
    double rightRootMaxEdge = 2.0;
};

// 0 for `count` at most `few`, 1 for `count` at least `many`, linear between.
double busyness(int count, int few, int many);

// Each node's position in its parent's frame, and its wedge in its own frame.
// A node's frame is its parent's frame followed by translation(localPos): the
// node sits at the origin, looking away from its parent along arg(localPos).
struct TreeLayout {
    std::vector<Cx> localPos;        // root: 0
    std::vector<double> wedgeStart;  // radians, counter-clockwise from the x axis
    std::vector<double> wedgeWidth;  // radians, in (0, 2π]

    void compute(const FlatTree& tree, const LayoutParams& params);
};

}  // namespace corvell
