// The aliased scanline fill at pixel centres behind Graphics.

#include "bindings/gdiplus/ClipperBridge.h"

#include <algorithm>
#include <cmath>

namespace lumbrava::gdiplus::detail {

namespace {

struct Crossing {
    int row;
    double x;
    int winding;
};

// First integer i with i + 0.5 >= v, clamped into [lo, hi].
int firstCentreAtOrAfter(double v, int lo, int hi) {
    const double c = std::ceil(v - 0.5);
    if (c < lo) {
        return lo;
    }
    if (c > hi) {
        return hi;
    }
    return static_cast<int>(c);
}

void paint(std::uint8_t *px, const Color &color) {
    const unsigned sa = color.GetA();
    if (sa == 255) {
        px[0] = color.GetB();
        px[1] = color.GetG();
        px[2] = color.GetR();
        px[3] = 255;
        return;
    }
    // Source over, straight alpha.
    const double a = sa / 255.0;
    const double da = px[3] / 255.0;
    const double oa = a + da * (1.0 - a);
    const auto mix = [&](std::uint8_t src, std::uint8_t dst) {
        const double v = (src * a + dst * da * (1.0 - a)) / oa;
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    };
    px[0] = mix(color.GetB(), px[0]);
    px[1] = mix(color.GetG(), px[1]);
    px[2] = mix(color.GetR(), px[2]);
    px[3] = static_cast<std::uint8_t>(std::lround(oa * 255.0));
}

} // namespace

void fillPolygons(Bitmap &bitmap, const std::vector<DPolygon> &polygons, bool evenOdd,
                  const Color &color) {
    const int width = static_cast<int>(bitmap.GetWidth());
    const int height = static_cast<int>(bitmap.GetHeight());
    if (width <= 0 || height <= 0 || color.GetA() == 0) {
        return;
    }
    // A row's centre line y = row + 0.5 meets an edge from y0 to y1 when
    // min(y0, y1) <= y < max(y0, y1): a centre on a top edge is inside, on a bottom one not.
    std::vector<Crossing> crossings;
    for (const DPolygon &poly : polygons) {
        const std::size_t n = poly.size();
        if (n < 2) {
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const DPoint &a = poly[i];
            const DPoint &b = poly[(i + 1) % n];
            if (a.y == b.y) {
                continue;
            }
            const bool down = b.y > a.y;
            const DPoint &top = down ? a : b;
            const DPoint &bottom = down ? b : a;
            const int first = firstCentreAtOrAfter(top.y, 0, height);
            const int last = firstCentreAtOrAfter(bottom.y, 0, height); // exclusive
            const double slope = (bottom.x - top.x) / (bottom.y - top.y);
            for (int row = first; row < last; ++row) {
                const double yc = row + 0.5;
                crossings.push_back({row, top.x + (yc - top.y) * slope, down ? 1 : -1});
            }
        }
    }
    std::sort(crossings.begin(), crossings.end(), [](const Crossing &l, const Crossing &r) {
        return l.row != r.row ? l.row < r.row : l.x < r.x;
    });
    // Within a row, a centre x + 0.5 is inside on [xa, xb): a centre on a left edge counts.
    std::size_t i = 0;
    while (i < crossings.size()) {
        const int row = crossings[i].row;
        std::size_t end = i;
        while (end < crossings.size() && crossings[end].row == row) {
            ++end;
        }
        std::uint8_t *line = bitmap.row(row);
        int winding = 0;
        double spanStart = 0.0;
        for (std::size_t k = i; k < end; ++k) {
            const bool wasInside = evenOdd ? (winding % 2) != 0 : winding != 0;
            winding += evenOdd ? 1 : crossings[k].winding;
            const bool inside = evenOdd ? (winding % 2) != 0 : winding != 0;
            if (inside == wasInside) {
                continue;
            }
            if (inside) {
                spanStart = crossings[k].x;
                continue;
            }
            const int from = firstCentreAtOrAfter(spanStart, 0, width);
            const int to = firstCentreAtOrAfter(crossings[k].x, 0, width);
            for (int col = from; col < to; ++col) {
                paint(line + static_cast<std::ptrdiff_t>(col) * 4, color);
            }
        }
        i = end;
    }
}

} // namespace lumbrava::gdiplus::detail
