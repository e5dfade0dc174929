/*
 * Affine matrix arithmetic that widens the stored floats to double, works there and narrows the
 * result back into `m_`. Translate, Scale, Rotate and Shear build a simple matrix and pass it to
 * Multiply, while RotateAt and Invert compute their elements themselves. Multiply, RotateAt and
 * Invert test the result before they write it, so a failed call leaves the matrix as it was.
 * Failures go through setStatus into `lastStatus_` and stay there until GetLastStatus reads them.
 */
#include "bindings/gdiplus/Matrix.h"

#include <cmath>
#include <numbers>

namespace lumbrava::gdiplus {

namespace {

using Elements = std::array<double, 6>;

Elements widen(const std::array<float, 6> &m) {
    return {m[0], m[1], m[2], m[3], m[4], m[5]};
}

// Row-vector product: points go through `first`, then `second`.
Elements compose(const Elements &first, const Elements &second) {
    // The third column is implied as (0, 0, 1), which is why `b`'s offset enters the last row
    // alone. Order matters: a shift by 10 followed by a scale of 2 gives dx = 10 * 2 + 0 = 20, the
    // reverse order gives 10.
    const auto &a = first;
    const auto &b = second;
    return {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
            a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
            a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

// Finite also once narrowed to the single-precision elements.
bool allFinite(const Elements &e) {
    for (double v : e) {
        // A double such as 1e39 is finite but lies beyond the float range, so the test is made on
        // the narrowed value.
        if (!std::isfinite(static_cast<float>(v))) {
            return false;
        }
    }
    return true;
}

// cos and sin of an angle in degrees, exact at multiples of 90.
void cosSin(float angle, double &c, double &s) {
    const double a = angle;
    const double quarter = a / 90.0;
    if (std::isfinite(a) && quarter == std::floor(quarter)) {
        // fmod keeps the sign and brings even a huge angle into (-4, 4) before the integer cast;
        // adding 4 makes it positive. For -90, quarter is -1, then 3, which picks (0, -1).
        const long long q = static_cast<long long>(std::fmod(quarter, 4.0) + 4.0) % 4;
        constexpr double cs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        c = cs[q][0];
        s = cs[q][1];
        return;
    }
    // An infinite or NaN angle also lands here and yields NaN, which Rotate and RotateAt test for.
    const double r = a * std::numbers::pi / 180.0;
    c = std::cos(r);
    s = std::sin(r);
}

} // namespace

Matrix::Matrix(float m11, float m12, float m21, float m22, float dx, float dy)
    : m_{m11, m12, m21, m22, dx, dy} {}

std::unique_ptr<Matrix> Matrix::Clone() const {
    return std::make_unique<Matrix>(*this);
}

Status Matrix::GetElements(float *m) const {
    if (m == nullptr) {
        return setStatus(Status::InvalidParameter);
    }
    for (int i = 0; i < 6; ++i) {
        m[i] = m_[static_cast<std::size_t>(i)];
    }
    return Status::Ok;
}

Status Matrix::SetElements(float m11, float m12, float m21, float m22, float dx, float dy) {
    m_ = {m11, m12, m21, m22, dx, dy};
    return Status::Ok;
}

Status Matrix::Reset() {
    m_ = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    return Status::Ok;
}

Status Matrix::Multiply(const Matrix &other, MatrixOrder order) {
    // Both operands are copied before `m_` changes, so a matrix can be multiplied by itself.
    const Elements self = widen(m_);
    const Elements o = widen(other.m_);
    const Elements r = order == MatrixOrder::Prepend ? compose(o, self) : compose(self, o);
    if (!allFinite(r)) {
        return setStatus(Status::InvalidParameter);
    }
    for (std::size_t i = 0; i < 6; ++i) {
        m_[i] = static_cast<float>(r[i]);
    }
    return Status::Ok;
}

Status Matrix::Translate(float dx, float dy, MatrixOrder order) {
    return Multiply(Matrix(1, 0, 0, 1, dx, dy), order);
}

Status Matrix::Scale(float sx, float sy, MatrixOrder order) {
    return Multiply(Matrix(sx, 0, 0, sy, 0, 0), order);
}

Status Matrix::Rotate(float angle, MatrixOrder order) {
    double c = 1.0;
    double s = 0.0;
    cosSin(angle, c, s);
    if (!std::isfinite(c) || !std::isfinite(s)) {
        return setStatus(Status::InvalidParameter);
    }
    // Here sine and cosine are narrowed before the product; RotateAt keeps them in double until
    // the end.
    const auto fc = static_cast<float>(c);
    const auto fs = static_cast<float>(s);
    return Multiply(Matrix(fc, fs, -fs, fc, 0, 0), order);
}

Status Matrix::RotateAt(float angle, const PointF &center, MatrixOrder order) {
    double c = 1.0;
    double s = 0.0;
    cosSin(angle, c, s);
    if (!std::isfinite(c) || !std::isfinite(s)) {
        return setStatus(Status::InvalidParameter);
    }
    // Translate by -center, rotate, translate back, folded into one matrix in double.
    const double cx = center.X;
    const double cy = center.Y;
    // For 90 degrees about (10, 0) the offset goes (-10, 0), (0, -10), (10, -10), and the centre
    // maps to itself: x' = 0 + 10, y' = 10 - 10.
    const Elements rot =
        compose(compose({1, 0, 0, 1, -cx, -cy}, {c, s, -s, c, 0, 0}), {1, 0, 0, 1, cx, cy});
    const Elements self = widen(m_);
    const Elements r = order == MatrixOrder::Prepend ? compose(rot, self) : compose(self, rot);
    if (!allFinite(r)) {
        return setStatus(Status::InvalidParameter);
    }
    for (std::size_t i = 0; i < 6; ++i) {
        m_[i] = static_cast<float>(r[i]);
    }
    return Status::Ok;
}

Status Matrix::Shear(float shearX, float shearY, MatrixOrder order) {
    // `shearY` sits in m12 and `shearX` in m21, so x' = x + shearX·y and y' = y + shearY·x.
    return Multiply(Matrix(1, shearY, shearX, 1, 0, 0), order);
}

Status Matrix::Invert() {
    const Elements e = widen(m_);
    const double det = e[0] * e[3] - e[1] * e[2];
    // Only an exact zero counts as singular; a tiny determinant passes here, and allFinite below
    // rejects an inverse too large for float.
    if (det == 0.0 || !std::isfinite(det)) {
        return setStatus(Status::InvalidParameter);
    }
    const double a = e[3] / det;
    const double b = -e[1] / det;
    const double c = -e[2] / det;
    const double d = e[0] / det;
    // The new offset is the old one sent through the inverted linear part and negated. For {2, 0,
    // 0, 2, 10, 0} that is -(10 * 0.5) = -5, which undoes x' = 2x + 10.
    const Elements r{a, b, c, d, -(e[4] * a + e[5] * c), -(e[4] * b + e[5] * d)};
    if (!allFinite(r)) {
        return setStatus(Status::InvalidParameter);
    }
    for (std::size_t i = 0; i < 6; ++i) {
        m_[i] = static_cast<float>(r[i]);
    }
    return Status::Ok;
}

bool Matrix::IsIdentity() const {
    // The comparison is exact, so a matrix that rounding left slightly off the identity gives
    // false.
    return m_ == std::array<float, 6>{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
}

bool Matrix::IsInvertible() const {
    // This is Invert's determinant test alone; Invert can still fail afterwards, as for a scale of
    // 1e-39 whose inverse overflows float.
    const double det = static_cast<double>(m_[0]) * m_[3] - static_cast<double>(m_[1]) * m_[2];
    return det != 0.0 && std::isfinite(det);
}

PointF Matrix::TransformPoint(const PointF &p) const {
    const Elements e = widen(m_);
    const double x = p.X;
    const double y = p.Y;
    return {static_cast<float>(e[0] * x + e[2] * y + e[4]),
            static_cast<float>(e[1] * x + e[3] * y + e[5])};
}

Status Matrix::TransformPoints(PointF *points, int count) const {
    // A null pointer is accepted when the count is 0.
    if (count < 0 || (points == nullptr && count > 0)) {
        return setStatus(Status::InvalidParameter);
    }
    for (int i = 0; i < count; ++i) {
        points[i] = TransformPoint(points[i]);
    }
    return Status::Ok;
}

Status Matrix::TransformPoints(std::span<PointF> points) const {
    for (PointF &p : points) {
        p = TransformPoint(p);
    }
    return Status::Ok;
}

Status Matrix::TransformVectors(PointF *points, int count) const {
    if (count < 0 || (points == nullptr && count > 0)) {
        return setStatus(Status::InvalidParameter);
    }
    const Elements e = widen(m_);
    for (int i = 0; i < count; ++i) {
        const double x = points[i].X;
        const double y = points[i].Y;
        points[i] = {static_cast<float>(e[0] * x + e[2] * y),
                     static_cast<float>(e[1] * x + e[3] * y)};
    }
    return Status::Ok;
}

Status Matrix::GetLastStatus() const {
    const Status s = lastStatus_;
    lastStatus_ = Status::Ok;
    return s;
}

Status Matrix::setStatus(Status s) const {
    // A later success does not erase a recorded failure.
    if (s != Status::Ok) {
        lastStatus_ = s;
    }
    return s;
}

} // namespace lumbrava::gdiplus
