/*
 * Turns cut items into an index order in two stages: it first records which closed items wait for
 * which others, then repeatedly takes the unblocked item whose start is nearest the head. Each
 * item taken releases those waiting for it and moves the head to its end point. Comparing all
 * pairs and rescanning the list for each pick makes the cost quadratic in the number of items.
 */
#include "geometry/CutOrder.h"

#include <cmath>
#include <limits>

namespace lumbrava::geometry {

namespace {

constexpr double kBoxTolerance = 1e-6;

double areaOf(const TCutItem &a) {
    return (a.Right - a.Left) * (a.Top - a.Bottom);
}

bool boxWithin(const TCutItem &inner, const TCutItem &outer) {
    return inner.Left >= outer.Left - kBoxTolerance && inner.Right <= outer.Right + kBoxTolerance &&
           inner.Bottom >= outer.Bottom - kBoxTolerance && inner.Top <= outer.Top + kBoxTolerance;
}

// Whether `outer` (index o) must wait for `inner` (index i).
bool mustWaitFor(const std::vector<TCutItem> &items, std::size_t o, std::size_t i) {
    if (o == i || items[o].Open)
        return false;
    // Paint order decides before the boxes are looked at: in one group, painted item 3 waits for
    // painted items 0 to 2 even where their boxes lie apart.
    if (items[o].Painted && items[i].Painted && items[o].Group == items[i].Group)
        return i < o;
    if (!boxWithin(items[i], items[o]))
        return false;
    const double ai = areaOf(items[i]), ao = areaOf(items[o]);
    // Equal boxes would otherwise block each other, so the index breaks the tie: with identical
    // unpainted boxes at 0 and 1, item 0 waits for 1.
    return ai < ao || (ai == ao && boxWithin(items[o], items[i]) && i > o);
}

} // namespace

std::vector<std::size_t> CutOrder(const std::vector<TCutItem> &items, double FromX, double FromY) {
    const std::size_t n = items.size();
    // How many items each closed item still waits for, and who waits for whom.
    std::vector<std::size_t> pending(n, 0);
    std::vector<std::vector<std::size_t>> waiting(n);
    for (std::size_t o = 0; o < n; ++o)
        for (std::size_t i = 0; i < n; ++i)
            if (mustWaitFor(items, o, i)) {
                ++pending[o];
                waiting[i].push_back(o);
            }
    std::vector<bool> done(n, false);
    std::vector<std::size_t> order;
    order.reserve(n);
    double x = FromX, y = FromY;
    std::size_t openLeft = 0;
    for (const TCutItem &item : items)
        openLeft += item.Open ? 1 : 0;
    while (order.size() < n) {
        std::size_t best = n;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < n; ++k) {
            if (done[k] || pending[k] > 0 || (openLeft > 0 && !items[k].Open))
                continue;
            const double d = std::hypot(items[k].StartX - x, items[k].StartY - y);
            if (d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        if (best == n) // a NaN box or a ring of waits gets here: keep the rest in list order
            for (std::size_t k = 0; k < n && best == n; ++k)
                if (!done[k])
                    best = k;
        done[best] = true;
        order.push_back(best);
        if (items[best].Open)
            --openLeft;
        // Each recorded wait is released once, when its item is taken, so a count cannot drop
        // below zero even if an item was taken while still waiting.
        for (std::size_t o : waiting[best])
            --pending[o];
        x = items[best].EndX;
        y = items[best].EndY;
    }
    return order;
}

} // namespace lumbrava::geometry
