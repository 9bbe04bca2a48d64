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

void TreeLayout::compute(const FlatTree& tree, const LayoutParams& params) {
    const int n = tree.size();
    localPos.assign(n, Cx{});
    wedgeStart.assign(n, 0.0);
    wedgeWidth.assign(n, kTwoPi);
    if (n == 0) return;

    // Subtree sizes, children before parents (reverse breadth-first order).
    std::vector<double> weight(n, 1.0);
    for (int i = n - 1; i > 0; --i) weight[tree.parent[i]] += weight[i];
    // A square root keeps big subtrees from starving their small siblings.
    for (double& w : weight) w = std::sqrt(w);

    if (params.direction == LayoutDirection::Right) {
        wedgeStart[0] = -kPi / 2.0;
        wedgeWidth[0] = kPi;
    } else {
        wedgeStart[0] = 0.0;
        wedgeWidth[0] = kTwoPi;
    }

    const double coshGapMinus1 = std::cosh(params.minSiblingGap) - 1.0;
    for (int i = 0; i < n; ++i) {
        const int count = tree.childCount[i];
        if (count == 0) continue;
        const int first = tree.firstChild[i];
        double total = 0.0;
        for (int c = first; c < first + count; ++c) total += weight[c];
        // A child's share of the wedge: half of it split equally, half by
        // subtree weight. The narrowest share sets the edge length for all
        // siblings, so a leaf beside a large subtree must not get a sliver,
        // or it would push every sibling out towards the rim.
        const double even = 0.5 * wedgeWidth[i] / count;
        const double scale = 0.5 * wedgeWidth[i] / total;
        const auto share = [&](int c) { return even + weight[c] * scale; };

        // The narrowest angle between neighbouring children sets the edge
        // length: siblings at distance d, angle a apart, are separated by
        // acosh(1 + sinh²d (1 - cos a)).
        double minGap = kPi;
        if (count > 1) {
            for (int c = first; c + 1 < first + count; ++c)
                minGap = std::min(minGap, 0.5 * (share(c) + share(c + 1)));
            if (wedgeWidth[i] >= kTwoPi - 1e-9)
                minGap = std::min(minGap, 0.5 * (share(first) + share(first + count - 1)));
        }
        double d = params.baseDistance;
        const double oneMinusCos = 1.0 - std::cos(minGap);
        if (oneMinusCos > 0.0) d = std::max(d, std::asinh(std::sqrt(coshGapMinus1 / oneMinusCos)));
        const double r = diskRadiusAt(d);

        double start = wedgeStart[i];
        for (int c = first; c < first + count; ++c) {
            const double alpha = share(c);
            const double dir = start + alpha / 2.0;
            const Cx pos = polar(r, dir);
            localPos[c] = pos;
            // The child's wedge is its share of the parent's wedge seen from
            // the child: the ideal end of the share's edge, moved into the
            // child's frame, gives the half-width.
            double half = kPi;
            if (alpha / 2.0 < kPi - 1e-12) {
                const Cx edge = Mobius::translation(-pos).apply(polar(1.0, dir + alpha / 2.0));
                half = std::abs(arg(edge * polar(1.0, -dir)));
            }
            const double width = std::min(2.0 * half, params.maxChildWedge);
            wedgeStart[c] = dir - width / 2.0;
            wedgeWidth[c] = width;
            start += alpha;
        }
    }
}

}  // namespace corvell
