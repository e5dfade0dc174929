/*
 * Turns colour indices into RGB values by calculation and short tables, and finds an index by
 * trying the indices in turn. Indices 1 to 9 and 250 to 255 come from tables, those between from a
 * hue, saturation and brightness conversion. The reverse search calls the forward one, so the two
 * directions cannot disagree.
 */
#include "bindings/dxfdoc/DxfColours.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumbrava::dxfdoc {

namespace {

// Indices 10 to 249 run through 24 hues in steps of 15 degrees; within a hue, five
// brightness levels, each full and half saturated.
Rgb8 hueColour(int index) {
    constexpr std::array<double, 5> kLevels{255, 165, 127, 76, 38};
    const int hue = (index - 10) / 10;
    // Index 31 gives hue 2 and variant 1: v = 255, s = 0.5, h = 0.5, so sector 0 with p = 127.5
    // and t = 191.25, which rounds to (255, 191, 128).
    const int variant = (index - 10) % 10;
    const double v = kLevels[static_cast<std::size_t>(variant / 2)];
    const double s = variant % 2 ? 0.5 : 1.0;
    const double h = hue * 15.0 / 60.0;
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    switch (sector) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
    const auto c = [](double x) { return static_cast<int>(std::lround(std::floor(x + 0.5))); };
    return {c(r), c(g), c(b)};
}

} // namespace

Rgb8 aciColour(int index) {
    // Slot 0 is a filler that lets the index be used directly; the range test below keeps it from
    // being read.
    static constexpr std::array<Rgb8, 10> kFirst{{{0, 0, 0},
                                                  {255, 0, 0},
                                                  {255, 255, 0},
                                                  {0, 255, 0},
                                                  {0, 255, 255},
                                                  {0, 0, 255},
                                                  {255, 0, 255},
                                                  {0, 0, 0},
                                                  {128, 128, 128},
                                                  {192, 192, 192}}};
    static constexpr std::array<int, 6> kGreys{51, 91, 132, 173, 214, 255};
    if (index >= 1 && index <= 9)
        return kFirst[static_cast<std::size_t>(index)];
    if (index >= 10 && index <= 249)
        return hueColour(index);
    if (index >= 250 && index <= 255) {
        const int g = kGreys[static_cast<std::size_t>(index - 250)];
        return {g, g, g};
    }
    return {0, 0, 0};
}

int aciIndexOf(Rgb8 rgb) {
    // The lowest matching index wins: pure red gives 1 although index 10 has the same value, and
    // black gives 7.
    for (int i = 1; i <= 255; ++i)
        if (aciColour(i) == rgb)
            return i;
    return 0;
}

} // namespace lumbrava::dxfdoc
