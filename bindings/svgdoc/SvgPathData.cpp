/*
 * Turns SVG path and transform text into plain geometry, maps or measures that geometry, and
 * writes it back as text. parsePathData gives the text to a one-shot PathParser, which repeatedly
 * picks a command and lets step read one group of its arguments and append to the open subpath.
 * Quadratics and arcs become cubics while being read, so formatting, mapping and bounds deal with
 * just two segment shapes. The parser carries the current point, the subpath start and the last
 * control point from group to group, so groups must be applied in text order. Numbers in paths and
 * transforms alike go through detail::scanNumber.
 */
#include "bindings/svgdoc/SvgPathData.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <system_error>

namespace lumbrava::svgdoc {

namespace detail {

void skipSpace(std::string_view text, std::size_t &pos) {
    while (pos < text.size()) {
        const char ch = text[pos];
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n' && ch != '\f')
            break;
        ++pos;
    }
}

// Works in two passes: the hand-written scan finds how far the SVG number reaches, then from_chars
// converts exactly that range. `pos` and `value` are written only at the very end, so a caller can
// treat false as "nothing consumed". For "-.5x" the scan stops at index 3 and the value is -0.5.
bool scanNumber(std::string_view text, std::size_t &pos, double &value) {
    const auto isDigit = [&](std::size_t i) {
        return i < text.size() && text[i] >= '0' && text[i] <= '9';
    };
    std::size_t i = pos;
    std::size_t first = pos; // where from_chars starts: it takes '-' but not '+'
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '+')
            first = i + 1;
        ++i;
    }
    bool digits = false;
    while (isDigit(i)) {
        ++i;
        digits = true;
    }
    // A point needs a digit on at least one side: "5." and ".5" are numbers, a lone "." is not and
    // stays unread.
    if (i < text.size() && text[i] == '.' && (digits || isDigit(i + 1))) {
        ++i;
        while (isDigit(i)) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return false;
    // An exponent only when digits follow, so "1em" stays a number and a unit.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (isDigit(j)) {
            while (isDigit(j))
                ++j;
            i = j;
        }
    }
    double parsed = 0;
    const char *begin = text.data() + first;
    const char *end = text.data() + i;
    const auto [ptr, ec] = std::from_chars(begin, end, parsed);
    // The conversion must use up the whole scanned range. A value too large for a double, such as
    // 1e999, is reported as a failure here and never reaches the geometry as infinity.
    if (ec != std::errc() || ptr != end || !std::isfinite(parsed))
        return false;
    value = parsed;
    pos = i;
    return true;
}

} // namespace detail

namespace {

using detail::scanNumber;
using detail::skipSpace;

constexpr double kPi = std::numbers::pi;

// Exact sine and cosine for multiples of 90 degrees, so rotate(90) maps axes onto axes.
std::pair<double, double> sinCosDegrees(double degrees) {
    const double turns = degrees / 90.0;
    // Only whole quarter turns take the table; the size limit keeps the count well within what a
    // double holds exactly. NaN and infinity fall through to sin and cos, which return NaN for
    // them.
    if (std::isfinite(turns) && turns == std::round(turns) && std::fabs(turns) < 1e15) {
        // Adding 4 before the integer remainder makes negative turns land in 0 to 3. For -90
        // degrees, turns is -1, fmod gives -1, the sum is 3, and entry 3 holds sine -1 and cosine
        // 0.
        const long long quarter = static_cast<long long>(std::fmod(turns, 4.0) + 4.0) % 4;
        constexpr std::array<std::pair<double, double>, 4> kQuarters{
            {{0.0, 1.0}, {1.0, 0.0}, {0.0, -1.0}, {-1.0, 0.0}}};
        return kQuarters[static_cast<std::size_t>(quarter)];
    }
    const double radians = degrees * kPi / 180.0;
    return {std::sin(radians), std::cos(radians)};
}

// Accepts at most one comma, with white space on either side. In "1,,2" the second comma is left
// in place, so the number scan that follows fails.
void skipCommaSpace(std::string_view text, std::size_t &pos) {
    skipSpace(text, pos);
    if (pos < text.size() && text[pos] == ',') {
        ++pos;
        skipSpace(text, pos);
    }
}

bool isFinitePoint(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Appends an elliptical arc from p0 to p as cubics by the endpoint-to-centre conversion:
// radii too small for the chord are scaled up, a zero radius gives a straight line.
void appendArc(std::vector<PathSegment> &segments, Point p0, double rx, double ry,
               double rotationDegrees, bool largeArc, bool sweep, Point p) {
    if (p0 == p)
        return; // an arc to its own start point is omitted
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0 || ry == 0) {
        segments.push_back({false, {}, {}, p});
        return;
    }
    // Plain variables, not a structured binding: the lambdas below capture them, which
    // clang before 16 refuses for bindings.
    const std::pair<double, double> phi = sinCosDegrees(std::fmod(rotationDegrees, 360.0));
    const double sinPhi = phi.first, cosPhi = phi.second;
    const double dx2 = (p0.x - p.x) / 2;
    const double dy2 = (p0.y - p.y) / 2;
    // Half the chord from p to p0, turned into the frame where the ellipse axes lie along x and y.
    // The centre is found in that frame and turned back afterwards.
    const double x1 = cosPhi * dx2 + sinPhi * dy2;
    const double y1 = -sinPhi * dx2 + cosPhi * dy2;

    // A value above 1 means that no ellipse with these radii can reach both ends. For a chord from
    // (0,0) to (10,0) with both radii 4, lambda is 25/16, so the radii grow by 1.25 to 5 and the
    // chord becomes a diameter.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    const double numerator = rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1;
    const double denominator = rx2 * y1 * y1 + ry2 * x1 * x1;
    // After the scaling above the numerator should be zero but may round to slightly less; the
    // clamp keeps sqrt from returning NaN. A denominator that underflows to zero puts the centre
    // at the middle of the chord.
    double coef = denominator > 0 ? std::sqrt(std::max(0.0, numerator / denominator)) : 0;
    // Two ellipses pass through both ends, with centres on opposite sides of the chord. The sign
    // of coef picks the one whose arc fits both flags.
    if (largeArc == sweep)
        coef = -coef;
    const double cxp = coef * rx * y1 / ry;
    const double cyp = -coef * ry * x1 / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (p0.x + p.x) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (p0.y + p.y) / 2;

    const double ux = (x1 - cxp) / rx;
    const double uy = (y1 - cyp) / ry;
    const double vx = (-x1 - cxp) / rx;
    const double vy = (-y1 - cyp) / ry;
    const double theta1 = std::atan2(uy, ux);
    // The signed angle from the start direction to the end direction, taken from cross and dot
    // product, lies within half a turn. The sweep flag then fixes its sign: a delta of +90 degrees
    // without sweep becomes -270, the other way round the same ellipse.
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!sweep && delta > 0)
        delta -= 2 * kPi;
    else if (sweep && delta < 0)
        delta += 2 * kPi;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) ||
        !std::isfinite(delta)) {
        segments.push_back({false, {}, {}, p});
        return;
    }

    // One cubic for each started quarter turn. The small subtraction keeps a quarter that rounds
    // to 1.0000000001 from being split in two; the lower limit of 1 guards against a division by
    // zero in step.
    const int count =
        std::clamp(static_cast<int>(std::ceil(std::fabs(delta) / (kPi / 2) - 1e-9)), 1, 4);
    const double step = delta / count;
    // The handle length that fits a cubic to an arc of this angle, about 0.5523 of the radius for
    // 90 degrees. It takes the sign of step, so for a negative sweep the handles point backwards
    // along the tangents, as they must.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto pointAt = [&](double t) {
        const double ex = rx * std::cos(t);
        const double ey = ry * std::sin(t);
        return Point{cx + cosPhi * ex - sinPhi * ey, cy + sinPhi * ex + cosPhi * ey};
    };
    const auto tangentAt = [&](double t) {
        const double dx = -rx * std::sin(t);
        const double dy = ry * std::cos(t);
        return Point{cosPhi * dx - sinPhi * dy, sinPhi * dx + cosPhi * dy};
    };
    // Remembers where this arc begins, so that the overflow check below can remove its cubics
    // without touching earlier segments.
    const std::size_t first = segments.size();
    Point from = p0;
    for (int i = 0; i < count; ++i) {
        const double t1 = theta1 + step * i;
        const double t2 = t1 + step;
        const Point d1 = tangentAt(t1);
        const Point d2 = tangentAt(t2);
        // The last piece ends on the given point itself, not on a computed one, so rounding leaves
        // no gap before the next segment.
        const Point to = i + 1 == count ? p : pointAt(t2);
        segments.push_back(
            {true, {from.x + k * d1.x, from.y + k * d1.y}, {to.x - k * d2.x, to.y - k * d2.y}, to});
        from = to;
    }
    // Radii near the limits of double can overflow on the way; such an arc is drawn straight.
    for (std::size_t i = first; i < segments.size(); ++i) {
        if (!isFinitePoint(segments[i].c1) || !isFinitePoint(segments[i].c2) ||
            !isFinitePoint(segments[i].end)) {
            segments.resize(first);
            segments.push_back({false, {}, {}, p});
            return;
        }
    }
}

bool isCommand(char ch) {
    return std::string_view("MmLlHhVvCcSsQqTtAaZz").find(ch) != std::string_view::npos;
}

class PathParser {
public:
    explicit PathParser(std::string_view d) : d_(d) {}

    // Each pass of the loop applies one argument group. `command` outlives the pass, so a group
    // without a letter repeats the previous command: in "M0 0 5 5 9 0" the first pair moves and
    // the other two draw lines. On an error the loop ends and the subpaths built so far are
    // returned.
    PathData run(std::string *error) {
        std::string message;
        char command = 0;
        skipSpace(d_, pos_);
        while (pos_ < d_.size()) {
            const char ch = d_[pos_];
            if (out_.empty() && ch != 'M' && ch != 'm') {
                message = describe("path data must begin with a moveto");
                break;
            }
            if (isCommand(ch)) {
                command = ch;
                ++pos_;
            } else if (command == 'Z' || command == 'z') {
                // Closepath takes no arguments. Without this stop, step would accept the repeated
                // Z without reading a character, and the loop would never end on data such as "M0
                // 0Z5".
                message = describe("unexpected character");
                break;
            } else if (command == 'M') {
                command = 'L'; // further pairs after a moveto are linetos
            } else if (command == 'm') {
                command = 'l';
            }
            if (!step(command)) {
                message = describe("expected a number or flag");
                break;
            }
            skipCommaSpace(d_, pos_);
        }
        if (error)
            *error = message;
        // Moves the result out, so a parser object is good for one run.
        return std::move(out_);
    }

private:
    std::string describe(const char *what) const {
        return std::string(what) + " at offset " + std::to_string(pos_);
    }

    bool number(double &value) {
        skipCommaSpace(d_, pos_);
        return scanNumber(d_, pos_, value);
    }

    // Reads a single character, because flags may be written without separators. In the arc
    // arguments "0110 20" the flags are 0 and 1 and the end point is (10, 20); scanNumber would
    // swallow "0110" as one number.
    bool flag(bool &value) {
        skipCommaSpace(d_, pos_);
        if (pos_ < d_.size() && (d_[pos_] == '0' || d_[pos_] == '1')) {
            value = d_[pos_] == '1';
            ++pos_;
            return true;
        }
        return false;
    }

    // All relative points of a group are offsets from the same current_, which changes only once
    // the group is applied. The sum is checked because two finite numbers can still overflow when
    // added.
    bool point(bool relative, Point &p) {
        double x = 0;
        double y = 0;
        if (!number(x) || !number(y))
            return false;
        p = relative ? Point{current_.x + x, current_.y + y} : Point{x, y};
        return isFinitePoint(p);
    }

    // After a closepath no subpath is open, and drawing on starts a new one at the point where the
    // last one began. Creating it only on demand means that a Z at the end of the data leaves no
    // empty subpath behind. The reference points into out_, so use it before out_ grows again.
    std::vector<PathSegment> &segments() {
        if (!open_) {
            out_.push_back({current_, {}, false});
            open_ = true;
        }
        return out_.back().segments;
    }

    void lineTo(Point p) {
        // Must come before current_ is updated, since segments() may use current_ as the start of
        // a new subpath.
        segments().push_back({false, {}, {}, p});
        current_ = p;
        lastKind_ = 0;
    }

    void cubicTo(Point c1, Point c2, Point p) {
        segments().push_back({true, c1, c2, p});
        current_ = p;
        lastControl_ = c2;
        lastKind_ = 'C';
    }

    // Raises the quadratic to an equal cubic by placing each control point two thirds of the way
    // from an end to q. From (0,0) with q (3,3) to (6,0) this gives (2,2) and (4,2). lastControl_
    // keeps q rather than c2, because T mirrors the quadratic's own control point.
    void quadTo(Point q, Point p) {
        const Point p0 = current_;
        const Point c1{p0.x + 2.0 / 3.0 * (q.x - p0.x), p0.y + 2.0 / 3.0 * (q.y - p0.y)};
        const Point c2{p.x + 2.0 / 3.0 * (q.x - p.x), p.y + 2.0 / 3.0 * (q.y - p.y)};
        segments().push_back({true, c1, c2, p});
        current_ = p;
        lastControl_ = q;
        lastKind_ = 'Q';
    }

    // Mirrors the last control point through the current point: with current_ (10,0) and a control
    // point at (8,3) the result is (12,-3). After a command of another family there is nothing to
    // mirror, and the control point falls on current_.
    Point reflected(char kind) const {
        if (lastKind_ != kind)
            return current_;
        return {2 * current_.x - lastControl_.x, 2 * current_.y - lastControl_.y};
    }

    // Reads and applies one argument group of `command`; false on malformed arguments,
    // in which case nothing of this group has been applied.
    bool step(char command) {
        const bool relative = command >= 'a' && command <= 'z';
        switch (command) {
        case 'M':
        case 'm': {
            Point p;
            if (!point(relative, p))
                return false;
            // A relative moveto at the start of the data is in effect absolute, since current_
            // begins at (0,0). Later ones count from the end of the previous drawing.
            out_.push_back({p, {}, false});
            open_ = true;
            current_ = p;
            subpathStart_ = p;
            lastKind_ = 0;
            return true;
        }
        case 'L':
        case 'l': {
            Point p;
            if (!point(relative, p))
                return false;
            lineTo(p);
            return true;
        }
        case 'H':
        case 'h':
        case 'V':
        case 'v': {
            double v = 0;
            if (!number(v))
                return false;
            const bool horizontal = command == 'H' || command == 'h';
            Point p = current_;
            // Refers into the copy p, so only the chosen coordinate changes and current_ is
            // untouched if the check below fails.
            double &axis = horizontal ? p.x : p.y;
            axis = relative ? axis + v : v;
            if (!isFinitePoint(p))
                return false;
            lineTo(p);
            return true;
        }
        case 'C':
        case 'c': {
            Point c1, c2, p;
            if (!point(relative, c1) || !point(relative, c2) || !point(relative, p))
                return false;
            cubicTo(c1, c2, p);
            return true;
        }
        case 'S':
        case 's': {
            Point c2, p;
            if (!point(relative, c2) || !point(relative, p))
                return false;
            cubicTo(reflected('C'), c2, p);
            return true;
        }
        case 'Q':
        case 'q': {
            Point q, p;
            if (!point(relative, q) || !point(relative, p))
                return false;
            quadTo(q, p);
            return true;
        }
        case 'T':
        case 't': {
            Point p;
            if (!point(relative, p))
                return false;
            quadTo(reflected('Q'), p);
            return true;
        }
        case 'A':
        case 'a': {
            double rx = 0, ry = 0, rotation = 0;
            bool largeArc = false, sweep = false;
            Point p;
            if (!number(rx) || !number(ry) || !number(rotation) || !flag(largeArc) ||
                !flag(sweep) || !point(relative, p))
                return false;
            // All seven arguments have been read by now, so a malformed arc adds nothing.
            // appendArc may add no segment at all, which is why current_ is set here and not
            // derived from the last segment.
            appendArc(segments(), current_, rx, ry, rotation, largeArc, sweep, p);
            current_ = p;
            lastKind_ = 0;
            return true;
        }
        case 'Z':
        case 'z':
            // With no subpath open, as for the second Z in "ZZ", there is nothing to mark.
            if (open_)
                out_.back().closed = true;
            open_ = false;
            // The pen returns to the subpath's start, so a relative command after Z counts from
            // there.
            current_ = subpathStart_;
            lastKind_ = 0;
            return true;
        default:
            return false;
        }
    }

    std::string_view d_;
    std::size_t pos_ = 0;
    PathData out_;
    bool open_ = false; // out_.back() takes further segments
    Point current_;
    Point subpathStart_;
    // Meaningful only while lastKind_ is not 0.
    Point lastControl_;
    char lastKind_ = 0; // 'C' after C/S, 'Q' after Q/T, for the S/T reflection
};

// Extends [lo, hi] by the extrema of one coordinate of a cubic (roots of its derivative).
void cubicExtrema(double p0, double p1, double p2, double p3, double &lo, double &hi) {
    // a, b and c are the coefficients of the derivative divided by 3, which has the same roots.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    const auto consider = [&](double t) {
        // The ends are left out because the caller adds them itself. Written as a negation so that
        // a NaN root is rejected too.
        if (!(t > 0 && t < 1))
            return;
        const double mt = 1 - t;
        const double v =
            mt * mt * mt * p0 + 3 * mt * mt * t * p1 + 3 * mt * t * t * p2 + t * t * t * p3;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    const double scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
    if (scale == 0)
        return;
    // When the quadratic term is negligible beside the others, dividing by it would ruin the
    // roots, so the equation is solved as linear. For the values 0, 1, 1, 0, a is 0, b is -2 and c
    // is 1; t is 0.5 and the extremum is 0.75.
    if (std::fabs(a) <= 1e-12 * scale) {
        if (b != 0)
            consider(-c / b);
        return;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0)
        return;
    const double root = std::sqrt(disc);
    // The numerically stable pair of roots.
    const double q = -0.5 * (b + std::copysign(root, b));
    consider(q / a);
    if (q != 0)
        consider(c / q);
}

void appendNumber(std::string &out, double value) {
    out += formatNumber(value);
}

void appendPoint(std::string &out, Point p) {
    appendNumber(out, p.x);
    out += ' ';
    appendNumber(out, p.y);
}

} // namespace

Affine Affine::inverted() const {
    const double det = determinant();
    if (det == 0 || !std::isfinite(det))
        return {};
    // The translation part undoes the offset after the inverse linear part: for a scale of 2 with
    // e = 6, det is 4 and the new e is -12/4 = -3. A tiny determinant can still overflow these
    // quotients, hence the second check.
    const Affine inv{
        d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
    if (!std::isfinite(inv.a) || !std::isfinite(inv.b) || !std::isfinite(inv.c) ||
        !std::isfinite(inv.d) || !std::isfinite(inv.e) || !std::isfinite(inv.f))
        return {};
    return inv;
}

Affine Affine::rotate(double degrees, double cx, double cy) {
    const auto [s, c] = sinCosDegrees(degrees);
    const Affine r{c, s, -s, c, 0, 0};
    if (cx == 0 && cy == 0)
        return r;
    // Read from the right: move the centre to the origin, turn, move back. rotate(90, 10, 0) takes
    // (11,0) to (1,0), then (0,1), then (10,1).
    return translate(cx, cy) * r * translate(-cx, -cy);
}

Affine Affine::skewX(double degrees) {
    return {1, 0, std::tan(degrees * kPi / 180.0), 1, 0, 0};
}

Affine Affine::skewY(double degrees) {
    return {1, std::tan(degrees * kPi / 180.0), 0, 1, 0, 0};
}

PathData parsePathData(std::string_view d, std::string *error) {
    return PathParser(d).run(error);
}

std::string formatNumber(double value) {
    // The comparison with zero also catches negative zero, so "-0" is never written.
    if (!std::isfinite(value) || value == 0)
        return "0";
    std::array<char, 128> buffer{};
    const double magnitude = std::fabs(value);
    // Fixed notation within these limits stays far below the buffer size. Beyond them to_chars
    // picks the shorter form, which may have an exponent, such as "1e+20"; scanNumber reads that
    // back.
    const auto result = magnitude >= 1e-6 && magnitude < 1e16
                            ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed)
                            : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string formatPathData(const PathData &path) {
    std::string out;
    for (const SubPath &sub : path) {
        if (!out.empty())
            out += ' ';
        out += 'M';
        appendPoint(out, sub.start);
        for (const PathSegment &seg : sub.segments) {
            if (seg.cubic) {
                out += " C";
                appendPoint(out, seg.c1);
                out += ' ';
                appendPoint(out, seg.c2);
                out += ' ';
            } else {
                out += " L";
            }
            appendPoint(out, seg.end);
        }
        if (sub.closed)
            out += " Z";
    }
    return out;
}

std::optional<Affine> parseTransform(std::string_view text) {
    Affine result;
    std::size_t pos = 0;
    // Between functions a run of several commas is accepted, unlike between arguments, where
    // skipCommaSpace takes only one.
    const auto skipSeparators = [&] {
        skipSpace(text, pos);
        while (pos < text.size() && text[pos] == ',') {
            ++pos;
            skipSpace(text, pos);
        }
    };
    skipSeparators();
    while (pos < text.size()) {
        const std::size_t nameStart = pos;
        while (pos < text.size() &&
               ((text[pos] >= 'a' && text[pos] <= 'z') || (text[pos] >= 'A' && text[pos] <= 'Z')))
            ++pos;
        const std::string_view name = text.substr(nameStart, pos - nameStart);
        skipSpace(text, pos);
        if (name.empty() || pos >= text.size() || text[pos] != '(')
            return std::nullopt;
        ++pos;
        std::array<double, 6> args{};
        std::size_t count = 0;
        skipSpace(text, pos);
        while (pos < text.size() && text[pos] != ')') {
            // Not done before the first argument, so "scale(,2)" fails. A comma before the closing
            // parenthesis fails as well, because a number must follow it.
            if (count > 0)
                skipCommaSpace(text, pos);
            // The count is tested first, so a seventh argument is refused before args is indexed
            // past its end.
            if (count == args.size() || !scanNumber(text, pos, args[count]))
                return std::nullopt;
            ++count;
            skipSpace(text, pos);
        }
        if (pos >= text.size())
            return std::nullopt;
        ++pos; // ')'

        Affine m;
        // Names are compared with their case, so "skewx" is refused. Arguments that were not given
        // are still 0 in args, which makes rotate with one argument turn about the origin.
        if (name == "matrix" && count == 6)
            m = {args[0], args[1], args[2], args[3], args[4], args[5]};
        else if (name == "translate" && (count == 1 || count == 2))
            m = Affine::translate(args[0], count == 2 ? args[1] : 0);
        else if (name == "scale" && (count == 1 || count == 2))
            m = Affine::scale(args[0], count == 2 ? args[1] : args[0]);
        else if (name == "rotate" && (count == 1 || count == 3))
            m = Affine::rotate(args[0], args[1], args[2]);
        else if (name == "skewX" && count == 1)
            m = Affine::skewX(args[0]);
        else if (name == "skewY" && count == 1)
            m = Affine::skewY(args[0]);
        else
            return std::nullopt;
        // Multiplying on the right makes the function listed last act on the point first:
        // "translate(10) scale(2)" takes x = 1 to 2 and then to 12.
        result = result * m;
        skipSeparators();
    }
    // Each argument is finite, but products of large ones may not be.
    for (const double v : {result.a, result.b, result.c, result.d, result.e, result.f})
        if (!std::isfinite(v))
            return std::nullopt;
    return result;
}

std::string formatTransform(const Affine &m) {
    std::string out = "matrix(";
    const std::array<double, 6> values{m.a, m.b, m.c, m.d, m.e, m.f};
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        appendNumber(out, values[i]);
    }
    out += ')';
    return out;
}

// An affine map of a Bezier curve is the curve of the mapped control points, so no curve needs
// splitting. Straight segments keep their unused c1 and c2 as they are.
PathData transformed(const PathData &path, const Affine &m) {
    PathData out = path;
    for (SubPath &sub : out) {
        sub.start = m.apply(sub.start);
        for (PathSegment &seg : sub.segments) {
            if (seg.cubic) {
                seg.c1 = m.apply(seg.c1);
                seg.c2 = m.apply(seg.c2);
            }
            seg.end = m.apply(seg.end);
        }
    }
    return out;
}

std::optional<Rect> tightBounds(const PathData &path) {
    // A lone moveto adds no extent to a drawn path; it counts only when nothing is drawn.
    const bool anyDrawn =
        std::any_of(path.begin(), path.end(), [](const SubPath &s) { return !s.segments.empty(); });
    std::optional<Rect> box;
    const auto add = [&](Point p) {
        if (!box)
            box = Rect{p.x, p.y, p.x, p.y};
        box->left = std::min(box->left, p.x);
        box->right = std::max(box->right, p.x);
        box->top = std::min(box->top, p.y);
        box->bottom = std::max(box->bottom, p.y);
    };
    for (const SubPath &sub : path) {
        if (anyDrawn && sub.segments.empty())
            continue;
        // Must come before the segments: it fills box, which the cubicExtrema calls below
        // dereference.
        add(sub.start);
        Point from = sub.start;
        for (const PathSegment &seg : sub.segments) {
            add(seg.end);
            if (seg.cubic) {
                cubicExtrema(from.x, seg.c1.x, seg.c2.x, seg.end.x, box->left, box->right);
                cubicExtrema(from.y, seg.c1.y, seg.c2.y, seg.end.y, box->top, box->bottom);
            }
            from = seg.end;
        }
    }
    return box;
}

} // namespace lumbrava::svgdoc
