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

    void TestarAngulo(double angle) {
        // Round half to even (the default floating-point rounding mode), then wrap.
        const auto quarters = static_cast<std::int64_t>(std::nearbyint(angle * 4));
        int index = static_cast<int>(quarters % kQuarterDegrees);
        if (index < 0)
            index += kQuarterDegrees;
        if (visited_[static_cast<std::size_t>(index)])
            return;
        visited_[static_cast<std::size_t>(index)] = true;
        ++result_.evaluations;
        const double a = index * 0.25;
        const double last = cost_(a, result_.bestCost);
        if (result_.bestCost > last) {
            result_.bestCost = last;
            result_.bestAngle = a;
        }
    }

    bool found() const { return result_.bestCost != kNoFit; }
    double bestAngle() const { return result_.bestAngle; }
    const AngleSearchResult &result() const { return result_; }

private:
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
    default: return {0};
    }
    std::vector<int> angles;
    for (int a = 0; a < 360; a += step)
        angles.push_back(a);
    return angles;
}

AngleSearchResult BuscarMelhorAngulo(const TAngleCost &cost, bool wide) {
    AngleSearch search(cost);
    for (int i = 0; i <= 7; ++i)
        search.TestarAngulo(i * 45.0);
    if (wide && !search.found())
        for (int i = 0; i <= 11; ++i)
            search.TestarAngulo(i * 30.0);
    if (wide && !search.found())
        for (int i = 0; i <= 35; ++i)
            search.TestarAngulo(i * 10.0);
    if (!search.found())
        return search.result();
    for (int step : {5, 1}) {
        const double b = search.bestAngle();
        for (int i = -2; i <= 2; ++i)
            search.TestarAngulo(b + step * i);
    }
    return search.result();
}

} // namespace lumbrava::nesting
