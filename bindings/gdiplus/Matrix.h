#pragma once
// A 2x3 affine matrix of single-precision elements (m11, m12, m21, m22, dx, dy) acting on
// row vectors: x' = m11·x + m21·y + dx, y' = m12·x + m22·y + dy.

#include "bindings/gdiplus/GdiPlusTypes.h"

#include <array>
#include <memory>
#include <span>

namespace lumbrava::gdiplus {

class Matrix {
public:
    // The identity.
    Matrix() = default;
    Matrix(float m11, float m12, float m21, float m22, float dx, float dy);

    std::unique_ptr<Matrix> Clone() const;

    // Writes the six elements m11, m12, m21, m22, dx, dy to m[0..5].
    Status GetElements(float *m) const;
    std::array<float, 6> GetElements() const { return m_; }
    Status SetElements(float m11, float m12, float m21, float m22, float dx, float dy);
    float OffsetX() const { return m_[4]; }
    float OffsetY() const { return m_[5]; }
    Status Reset();

    // Prepend: `other` acts on points first, then this matrix. Append: the reverse.
    Status Multiply(const Matrix &other, MatrixOrder order = MatrixOrder::Prepend);
    Status Translate(float dx, float dy, MatrixOrder order = MatrixOrder::Prepend);
    Status Scale(float sx, float sy, MatrixOrder order = MatrixOrder::Prepend);
    // Angle in degrees; positive turns clockwise on a y-down screen. Multiples of 90
    // degrees give exact 0 and ±1 elements.
    Status Rotate(float angle, MatrixOrder order = MatrixOrder::Prepend);
    // Rotation by `angle` degrees about `center`.
    Status RotateAt(float angle, const PointF &center, MatrixOrder order = MatrixOrder::Prepend);
    Status Shear(float shearX, float shearY, MatrixOrder order = MatrixOrder::Prepend);
    // InvalidParameter (matrix unchanged) when the matrix is singular.
    Status Invert();

    bool IsIdentity() const;
    bool IsInvertible() const;

    // Maps each point in place; the arithmetic is done in double precision.
    Status TransformPoints(PointF *points, int count = 1) const;
    Status TransformPoints(std::span<PointF> points) const;
    PointF TransformPoint(const PointF &p) const;
    // Maps points as vectors (no translation).
    Status TransformVectors(PointF *points, int count = 1) const;

    // The last failure of an operation on this matrix; reading it resets it to Ok.
    Status GetLastStatus() const;

    friend bool operator==(const Matrix &a, const Matrix &b) { return a.m_ == b.m_; }

private:
    Status setStatus(Status s) const;

    std::array<float, 6> m_{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    mutable Status lastStatus_ = Status::Ok;
};

} // namespace lumbrava::gdiplus
