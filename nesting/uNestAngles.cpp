/*
 * Searches for the cheapest rotation from coarse to fine, in quarter-degree slots.
 * BuscarMelhorAngulo passes batches of angles to one AngleSearch, which announces each batch to
 * the prefetch hook and then costs its angles in order. The visited slots and the best result
 * carry over between batches, so a later batch costs only new slots, under the best cost so far.
 * AngulosDoModo stands apart and just lists fixed angles.
 */
#include "nesting/uNestAngles.h"

#include <bitset>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lumbrava::nesting {

namespace {

constexpr int kQuarterDegrees = 1440;
constexpr double kNoFit = std::numeric_limits<double>::max();

class AngleSearch {
public:
    explicit AngleSearch(const TAngleCost &cost) : cost_(cost) {}

    // Round half to even (the default floating-point rounding mode), then wrap.
    static int quarterIndex(double angle) {
        const auto quarters = static_cast<std::int64_t>(std::nearbyint(angle * 4));
        // The remainder keeps the sign: -10 degrees is -40 quarters, moved up to 1400 (350
        // degrees), while 360 degrees gives slot 0.
        int index = static_cast<int>(quarters % kQuarterDegrees);
        if (index < 0)
            index += kQuarterDegrees;
        return index;
    }

    // Tells the prefetch hook which of `angles` the next step will evaluate.
    void announce(const TAnglePrefetch &prefetch, const std::vector<double> &angles) const {
        if (!prefetch)
            return;
        std::vector<double> fresh;
        // A copy, so that repeats within the batch are dropped without marking slots as visited;
        // TestarAngulo would otherwise skip them.
        std::bitset<kQuarterDegrees> seen = visited_;
        for (double angle : angles) {
            const int index = quarterIndex(angle);
            if (seen[static_cast<std::size_t>(index)])
                continue;
            seen[static_cast<std::size_t>(index)] = true;
            fresh.push_back(index * 0.25);
        }
        if (!fresh.empty())
            prefetch(fresh, result_.bestCost);
    }

    void TestarAngulo(double angle) {
        const int index = quarterIndex(angle);
        if (visited_[static_cast<std::size_t>(index)])
            return;
        visited_[static_cast<std::size_t>(index)] = true;
        ++result_.evaluations;
        const double a = index * 0.25;
        const double last = cost_(a, result_.bestCost);
        // A cost equal to kNoFit, or a NaN, fails this test and leaves the result as it was.
        if (result_.bestCost > last) {
            result_.bestCost = last;
            result_.bestAngle = a;
        }
    }

    bool found() const { return result_.bestCost != kNoFit; }
    double bestAngle() const { return result_.bestAngle; }
    const AngleSearchResult &result() const { return result_; }

private:
    // Held by reference: the cost function must outlive the search.
    const TAngleCost &cost_;
    std::bitset<kQuarterDegrees> visited_;
    AngleSearchResult result_{0, kNoFit, 0};
};

} // namespace

std::vector<int> AngulosDoModo(int modeIndex) {
    int step = 0;
    switch (modeIndex) {
    case 0: step = 10; break;
    case 1: step = 30; break;
    case 2: step = 45; break;
    case 3: step = 90; break;
    case kModoAngulo180: step = 180; break;
    // Returns before the loop below, which would never end with a step of 0.
    default: return {0};
    }
    std::vector<int> angles;
    for (int a = 0; a < 360; a += step)
        angles.push_back(a);
    return angles;
}

AngleSearchResult BuscarMelhorAngulo(const TAngleCost &cost, bool wide) {
    return BuscarMelhorAngulo(cost, wide, {});
}

AngleSearchResult BuscarMelhorAngulo(const TAngleCost &cost, bool wide,
                                     const TAnglePrefetch &prefetch) {
    AngleSearch search(cost);
    const auto step = [&](std::vector<double> angles) {
        // Announced before any angle is costed, so the hook gets the bound from the start of the
        // batch.
        search.announce(prefetch, angles);
        for (double angle : angles)
            search.TestarAngulo(angle);
    };
    const auto multiples = [](int of, int count) {
        std::vector<double> angles;
        for (int i = 0; i < count; ++i)
            angles.push_back(i * static_cast<double>(of));
        return angles;
    };
    step(multiples(45, 8));
    // Slots shared with the 45-degree batch (0, 90, 180, 270) are skipped, which leaves 8 new
    // angles here.
    if (wide && !search.found())
        step(multiples(30, 12));
    if (wide && !search.found())
        step(multiples(10, 36));
    // Without a fit the result holds angle 0 and cost kNoFit, so callers must look at the cost.
    if (!search.found())
        return search.result();
    for (int by : {5, 1}) {
        // Read again for each step size: if 50 beats 45 in the first round (35..55), the second
        // tries 48..52. The centre itself is already visited and costs nothing.
        const double b = search.bestAngle();
        std::vector<double> around;
        for (int i = -2; i <= 2; ++i)
            around.push_back(b + by * i);
        step(around);
    }
    return search.result();
}

} // namespace lumbrava::nesting
