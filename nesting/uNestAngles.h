#pragma once
// Which rotations a piece is tried at: the fixed lists of the angle modes and the
// quarter-degree search of the automatic mode.

#include <functional>
#include <vector>

namespace lumbrava::nesting {

// Index of the automatic mode in the angle-mode list.
inline constexpr int kModoAnguloAutomatico = 5;
// Index of the 180-degree mode (0 and 180 only: the grain of sheet goods is kept), the last
// entry of the list.
inline constexpr int kModoAngulo180 = 6;

// The angles (degrees) a fixed mode tries, in order: 0 every 10, 1 every 30, 2 every 45,
// 3 every 90, 4 only 0, 6 every 180; any other index (the automatic mode included) gives
// only 0.
std::vector<int> AngulosDoModo(int modeIndex);

// Cost of placing the piece at `angle` (0 <= angle < 360, a multiple of 0.25): lower is
// better, the largest double means no position was found. `bestCost` is the search's best
// so far, a bound the evaluator may stop at.
using TAngleCost = std::function<double(double angle, double bestCost)>;

struct AngleSearchResult {
    double bestAngle = 0;
    double bestCost = 0;
    int evaluations = 0; // distinct quarter degrees evaluated
};

// Tries the multiples of 45 degrees; when `wide` and nothing fits, the multiples of 30 and
// then of 10; after a fit refines around the best angle in steps of 5 and then 1 degree.
// Ties keep the angle evaluated first. No quarter degree is evaluated twice.
AngleSearchResult BuscarMelhorAngulo(const TAngleCost &cost, bool wide);

// Told, before each step of the search, the angles that step will hand to the cost function
// (normalised, not yet visited, in order) and the best cost at its start, which bounds every
// cost of the step: an evaluator may work them out ahead, together.
using TAnglePrefetch = std::function<void(const std::vector<double> &angles, double bestCost)>;

// As above; `prefetch` (may be empty) hears of every step first. The angles tried and the
// result are the same with or without it.
AngleSearchResult BuscarMelhorAngulo(const TAngleCost &cost, bool wide,
                                     const TAnglePrefetch &prefetch);

} // namespace lumbrava::nesting
