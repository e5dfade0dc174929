/*
 * Tests the angle list for each mode and the search for the cheapest rotation angle, which goes
 * from coarse steps to fine ones. A Recorder gives the search a made-up cost function and logs the
 * angles it asks for, so the tests can check the order of evaluation as well as the result. Later
 * steps depend on the costs of earlier ones, so each cost function decides which passes run.
 */
#include "nesting/uNestAngles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace lumbrava::nesting {
namespace {

// Stands for "does not fit". Any ordinary cost is lower, so the first angle that fits replaces it
// as the best.
constexpr double kNoFit = std::numeric_limits<double>::max();

// Records every angle asked for and answers with `f`.
struct Recorder {
    std::function<double(double)> f;
    std::vector<double> asked = {};
    // The returned callable keeps a pointer to this Recorder, so the Recorder must outlive it and
    // stay at the same address.
    TAngleCost cost() {
        return [this](double a, double) {
            asked.push_back(a);
            return f(a);
        };
    }
};

TEST(AngulosDoModo, FixedListsInOrder) {
    EXPECT_EQ(AngulosDoModo(0).size(), 36u);
    EXPECT_EQ(AngulosDoModo(0)[35], 350);
    EXPECT_EQ(AngulosDoModo(1).size(), 12u);
    EXPECT_EQ(AngulosDoModo(2), (std::vector<int>{0, 45, 90, 135, 180, 225, 270, 315}));
    EXPECT_EQ(AngulosDoModo(3), (std::vector<int>{0, 90, 180, 270}));
    EXPECT_EQ(AngulosDoModo(kModoAngulo180), (std::vector<int>{0, 180}));
    for (int mode : {4, 5, -1, 7})
        EXPECT_EQ(AngulosDoModo(mode), std::vector<int>{0}) << mode;
}

TEST(BuscarMelhorAngulo, PrefetchHearsOfEveryStepBeforeItRuns) {
    // Whatever the costs, the announced angles are exactly the ones then asked for, in order,
    // each step announced with the best cost at its start; the result is unchanged.
    const std::vector<std::function<double(double)>> costs = {
        [](double) { return kNoFit; },
        [](double a) { return (a >= 20 && a <= 40) ? 100 + std::abs(a - 34) : kNoFit; },
        [](double a) { return 500 - a; },
        [](double) { return 7.0; },
    };
    for (const auto &f : costs)
        for (bool wide : {false, true}) {
            Recorder plain{f};
            // This run without a prefetch callback gives the order and result that the announced
            // run must repeat.
            const auto expected = BuscarMelhorAngulo(plain.cost(), wide);
            Recorder r{f};
            std::vector<double> announced;
            double best = kNoFit;
            std::size_t stepsSeen = 0;
            const TAnglePrefetch prefetch = [&](const std::vector<double> &angles, double bound) {
                EXPECT_EQ(r.asked.size(), announced.size()) << "the previous step ran whole";
                // Before the first step no cost is known, so the bound is compared only from the
                // second step on.
                if (!r.asked.empty()) {
                    EXPECT_EQ(bound, best);
                }
                announced.insert(announced.end(), angles.begin(), angles.end());
                ++stepsSeen;
            };
            const TAngleCost cost = [&](double a, double bestCost) {
                const double c = r.cost()(a, bestCost);
                // Follows the lowest cost independently of the search, to compare with the bound
                // announced for the next step.
                best = std::min(best, c);
                return c;
            };
            const auto result = BuscarMelhorAngulo(cost, wide, prefetch);
            EXPECT_EQ(announced, plain.asked);
            EXPECT_EQ(r.asked, plain.asked);
            EXPECT_EQ(result.bestAngle, expected.bestAngle);
            EXPECT_EQ(result.bestCost, expected.bestCost);
            EXPECT_GE(stepsSeen, 1u);
        }
}

TEST(BuscarMelhorAngulo, NeverFitsCounts) {
    for (bool wide : {false, true}) {
        Recorder r{[](double) { return kNoFit; }};
        const auto result = BuscarMelhorAngulo(r.cost(), wide);
        // The coarse pass asks 8 angles and the 30 degree pass 8 new ones; the other 24 show that
        // a wide search goes on while nothing fits.
        EXPECT_EQ(r.asked.size(), wide ? 40u : 8u);
        EXPECT_EQ(result.evaluations, static_cast<int>(r.asked.size()));
        EXPECT_EQ(result.bestCost, kNoFit);
        // Angle 0 is also a valid answer, so only bestCost tells that nothing fitted.
        EXPECT_EQ(result.bestAngle, 0);
    }
}

TEST(BuscarMelhorAngulo, FitsOnlyAt30OnEmptySheet) {
    // Cost grows with the distance from 34 degrees, but only angles from 20 to 40 fit.
    Recorder r{[](double a) { return (a >= 20 && a <= 40) ? 100 + std::abs(a - 34) : kNoFit; }};
    const auto result = BuscarMelhorAngulo(r.cost(), true);
    // At 30 the cost is 104. The first refinement finds 101 at 35, and the second finds 100 at 34.
    const std::vector<double> expected = {
        0,   45,  90,  135, 180, 225, 270, 315,      // coarse pass
        30,  60,  120, 150, 210, 240, 300, 330,      // the 30 degree pass finds 30
        20,  25,  35,  40,                           // first refinement around 30
        33,  34,  36,  37};                          // second refinement around 35
    EXPECT_EQ(r.asked, expected);
    EXPECT_EQ(result.bestAngle, 34);
}

TEST(BuscarMelhorAngulo, NarrowSearchSkipsTheWidePasses) {
    // The one angle that fits is not a multiple of 45, so the coarse pass misses it.
    Recorder r{[](double a) { return a == 30 ? 1.0 : kNoFit; }};
    const auto result = BuscarMelhorAngulo(r.cost(), false);
    EXPECT_EQ(r.asked.size(), 8u);
    EXPECT_EQ(result.bestCost, kNoFit);
}

TEST(BuscarMelhorAngulo, EqualCostsKeepZeroAndWrapNegativeAngles) {
    Recorder r{[](double) { return 5.0; }};
    const auto result = BuscarMelhorAngulo(r.cost(), true);
    // A coarse angle fits, so even the wide search skips the 30 degree pass. Around 0, -10 becomes
    // 350 and -1 becomes 359. Ties do not replace the best, so both refinements stay centred on 0.
    const std::vector<double> expected = {0,   45,  90, 135, 180, 225, 270, 315,
                                          350, 355, 5,  10,  358, 359, 1,   2};
    EXPECT_EQ(r.asked, expected);
    EXPECT_EQ(result.bestAngle, 0);
    EXPECT_EQ(result.bestCost, 5.0);
}

TEST(BuscarMelhorAngulo, PassesItsBestCostAsTheBound) {
    std::vector<double> bounds;
    TAngleCost cost = [&](double a, double best) {
        bounds.push_back(best);
        return a == 90 ? 7.0 : 9.0;
    };
    BuscarMelhorAngulo(cost, false);
    ASSERT_GE(bounds.size(), 4u);
    EXPECT_EQ(bounds[0], kNoFit);
    EXPECT_EQ(bounds[1], 9.0); // after 0 degrees
    // Index 2 is the bound given to 90 degrees itself, so its cost of 7 first shows at index 3.
    EXPECT_EQ(bounds[3], 7.0); // after 90 degrees
}

TEST(BuscarMelhorAngulo, RefinementSkipsVisitedAngles) {
    // Both refinements around 0 pass over 0 again; it is evaluated once.
    Recorder r{[](double a) { return a; }};
    BuscarMelhorAngulo(r.cost(), false);
    int zeros = 0;
    for (double a : r.asked)
        zeros += (a == 0);
    EXPECT_EQ(zeros, 1);
}

} // namespace
} // namespace lumbrava::nesting
