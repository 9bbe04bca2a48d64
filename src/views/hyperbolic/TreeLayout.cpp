#include "views/hyperbolic/TreeLayout.h"

#include <algorithm>
#include <cmath>

namespace corvell {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
}  // namespace

void FlatTree::clear() {
    parent.clear();
    firstChild.clear();
    childCount.clear();
    depth.clear();
}

int FlatTree::add(int parentIndex) {
    const int index = size();
    parent.push_back(parentIndex);
    firstChild.push_back(0);
    childCount.push_back(0);
    depth.push_back(parentIndex < 0 ? 0 : depth[parentIndex] + 1);
    if (parentIndex >= 0) {
        if (childCount[parentIndex] == 0) firstChild[parentIndex] = index;
        ++childCount[parentIndex];
    }
    return index;
}

FlatTree flatTreeFromParents(const std::vector<int>& parents, std::vector<int>* originalIndex) {
    const int n = static_cast<int>(parents.size());
    std::vector<int> childStart(n + 1, 0);
    int root = -1;
    for (int i = 0; i < n; ++i) {
        if (parents[i] < 0) {
            if (root < 0) root = i;
        } else if (parents[i] < n) {
            ++childStart[parents[i] + 1];
        }
    }
    for (int i = 0; i < n; ++i) childStart[i + 1] += childStart[i];
    std::vector<int> children(childStart[n]);
    std::vector<int> fill(childStart.begin(), childStart.end() - 1);
    for (int i = 0; i < n; ++i)
        if (parents[i] >= 0 && parents[i] < n) children[fill[parents[i]]++] = i;

    FlatTree tree;
    std::vector<int> order;
    if (root < 0) {
        if (originalIndex) originalIndex->clear();
        return tree;
    }
    order.push_back(root);
    tree.add(-1);
    // Breadth-first: queue position q is flat index q. A cycle cannot be
    // entered from the root because every node has one parent.
    for (std::size_t q = 0; q < order.size(); ++q) {
        const int orig = order[q];
        for (int k = childStart[orig]; k < childStart[orig + 1]; ++k) {
            order.push_back(children[k]);
            tree.add(static_cast<int>(q));
        }
    }
    if (originalIndex) *originalIndex = std::move(order);
    return tree;
}

namespace {

// Subtree sizes under a square root, which keeps big subtrees from starving
// their small siblings.
std::vector<double> subtreeWeights(const FlatTree& tree) {
    const int n = tree.size();
    std::vector<double> weight(n, 1.0);
    for (int i = n - 1; i > 0; --i) weight[tree.parent[i]] += weight[i];
    for (double& w : weight) w = std::sqrt(w);
    return weight;
}

// The edge length that keeps children `minGap` radians apart at least `gap`
// apart on the plane: siblings at distance d, angle a apart, are separated
// by acosh(1 + sinh²d (1 - cos a)).
double edgeLength(double minGap, double gap, double baseDistance) {
    const double oneMinusCos = 1.0 - std::cos(minGap);
    if (!(oneMinusCos > 0.0)) return baseDistance;
    return std::max(baseDistance, std::asinh(std::sqrt((std::cosh(gap) - 1.0) / oneMinusCos)));
}

// Half the width of the wedge a child at `pos` (direction `dir`) may use:
// its share `alpha` of the parent's wedge seen from the child. The ideal
// ends of the share's edges, moved into the child's frame, bound it, so the
// child's subtree stays inside its share however wide the wedge opens. The
// nearer the child stands to the far edge of its share, the nearer the half
// comes to π.
double childHalfWedge(Cx pos, double dir, double alpha) {
    if (alpha / 2.0 >= kPi - 1e-12) return kPi;
    const Cx edge = Mobius::translation(-pos).apply(polar(1.0, dir + alpha / 2.0));
    return std::abs(arg(edge * polar(1.0, -dir)));
}

// The edges of the children's shares of a parent's wedge, count + 1 angles
// from `start` to start + width: half of the wedge split equally, half by
// subtree weight. The narrowest share sets the edge length for all
// siblings, so a leaf beside a large subtree must not get a sliver, or it
// would push every sibling out towards the rim.
void weightShares(const FlatTree& tree, int parent, const std::vector<double>& weight, double start, double width,
                  std::vector<double>& bounds) {
    const int count = tree.childCount[parent];
    const int first = tree.firstChild[parent];
    double total = 0.0;
    for (int c = first; c < first + count; ++c) total += weight[c];
    const double even = 0.5 * width / count;
    const double scale = 0.5 * width / total;
    bounds.assign(1, start);
    for (int c = first; c < first + count; ++c) bounds.push_back(bounds.back() + even + weight[c] * scale);
}

// Moves the edges of shares of the half-plane from -π/2 to π/2 a fraction
// `t` of the way to edges whose sines are evenly spaced. Children on a
// circle around their parent then stand evenly spaced in height, where even
// angles crowd them together at the top and the bottom.
void blendHeightShares(double t, std::vector<double>& bounds) {
    if (!(t > 0.0)) return;
    const int count = static_cast<int>(bounds.size()) - 1;
    for (int k = 0; k <= count; ++k) {
        const double even = std::asin(std::clamp(-1.0 + 2.0 * k / count, -1.0, 1.0));
        bounds[k] += t * (even - bounds[k]);
    }
}

}  // namespace

double busyness(int count, int few, int many) {
    if (many <= few) return count > few ? 1.0 : 0.0;
    return std::clamp(static_cast<double>(count - few) / (many - few), 0.0, 1.0);
}

void TreeLayout::compute(const FlatTree& tree, const LayoutParams& params) {
    const int n = tree.size();
    localPos.assign(n, Cx{});
    wedgeStart.assign(n, 0.0);
    wedgeWidth.assign(n, kTwoPi);
    if (n == 0) return;

    const std::vector<double> weight = subtreeWeights(tree);
    const bool right = params.direction == LayoutDirection::Right;
    if (right) {
        wedgeStart[0] = -kPi / 2.0;
        wedgeWidth[0] = kPi;
    }

    std::vector<double> bounds;
    for (int i = 0; i < n; ++i) {
        const int count = tree.childCount[i];
        if (count == 0) continue;
        const int first = tree.firstChild[i];
        const bool rightRoot = right && i == 0;
        weightShares(tree, i, weight, wedgeStart[i], wedgeWidth[i], bounds);
        if (rightRoot)
            blendHeightShares(busyness(count, params.rightRootFewChildren, params.rightRootManyChildren), bounds);

        // The narrowest angle between neighbouring children sets the edge
        // length for all of them.
        double minGap = kPi;
        for (int k = 0; k + 2 <= count; ++k) minGap = std::min(minGap, 0.5 * (bounds[k + 2] - bounds[k]));
        if (count > 1 && wedgeWidth[i] >= kTwoPi - 1e-9)
            minGap = std::min(minGap, 0.5 * (bounds[1] - bounds[0] + bounds[count] - bounds[count - 1]));
        double d = edgeLength(minGap, params.minSiblingGap, params.baseDistance);
        // The root's wider gap gives way at the longest edge, never the
        // gap every row of siblings keeps.
        if (rightRoot)
            d = std::max(d, std::min(edgeLength(minGap, params.rightRootSiblingGap, params.baseDistance),
                                     params.rightRootMaxEdge));
        const double r = diskRadiusAt(d);

        for (int k = 0; k < count; ++k) {
            const int c = first + k;
            const double alpha = bounds[k + 1] - bounds[k];
            const double dir = bounds[k] + alpha / 2.0;
            const Cx pos = polar(r, dir);
            localPos[c] = pos;
            const double width = std::min(2.0 * childHalfWedge(pos, dir, alpha), params.maxChildWedge);
            wedgeStart[c] = dir - width / 2.0;
            wedgeWidth[c] = width;
        }
    }
}

}  // namespace corvell
