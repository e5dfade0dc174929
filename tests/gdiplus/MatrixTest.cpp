#include "bindings/gdiplus/Matrix.h"

#include <gtest/gtest.h>

namespace lumbrava::gdiplus {
namespace {

void expectPoint(const PointF &p, float x, float y) {
    EXPECT_NEAR(p.X, x, 1e-5f);
    EXPECT_NEAR(p.Y, y, 1e-5f);
}

TEST(Matrix, PrependActsFirstAppendActsLast) {
    Matrix prepend;
    prepend.Translate(10, 0);
    prepend.Scale(2, 2); // scale, then translate
    expectPoint(prepend.TransformPoint({1, 1}), 12, 2);

    Matrix append;
    append.Translate(10, 0);
    append.Scale(2, 2, MatrixOrder::Append); // translate, then scale
    expectPoint(append.TransformPoint({1, 1}), 22, 2);

    Matrix product(1, 0, 0, 1, 10, 0);
    product.Multiply(Matrix(2, 0, 0, 2, 0, 0), MatrixOrder::Append);
    EXPECT_EQ(product, append);
}

TEST(Matrix, PositiveRotationIsClockwiseOnScreenAndExactAtRightAngles) {
    Matrix m;
    m.Rotate(90);
    // The x axis turns onto the downward y axis.
    EXPECT_EQ(m.TransformPoint({1, 0}), PointF(0, 1));
    EXPECT_EQ(m.GetElements(), (std::array<float, 6>{0, 1, -1, 0, 0, 0}));

    Matrix at;
    at.RotateAt(90, {5, 5});
    EXPECT_EQ(at.TransformPoint({10, 5}), PointF(5, 10));

    Matrix thirty;
    thirty.Rotate(30);
    expectPoint(thirty.TransformPoint({2, 0}), 2 * 0.8660254f, 1);
}

TEST(Matrix, RotateAtAfterOtherOperations) {
    // Mirror about x = 5 first, then turn 90 degrees about (5, 5): (10, 5) -> (0, 5) -> (5, 0).
    Matrix m(-1, 0, 0, 1, 10, 0);
    m.RotateAt(90, {5, 5}, MatrixOrder::Append);
    expectPoint(m.TransformPoint({10, 5}), 5, 0);
}

TEST(Matrix, InvertAndSingularMatrix) {
    Matrix m;
    m.Translate(3, -4);
    m.Rotate(37);
    m.Scale(2, 0.5f);
    Matrix inverse = m;
    ASSERT_EQ(inverse.Invert(), Status::Ok);
    expectPoint(inverse.TransformPoint(m.TransformPoint({7, 11})), 7, 11);

    Matrix singular(1, 2, 2, 4, 0, 0);
    EXPECT_FALSE(singular.IsInvertible());
    EXPECT_EQ(singular.Invert(), Status::InvalidParameter);
    EXPECT_EQ(singular, Matrix(1, 2, 2, 4, 0, 0));
    EXPECT_EQ(singular.GetLastStatus(), Status::InvalidParameter);
    EXPECT_EQ(singular.GetLastStatus(), Status::Ok);

    // A product beyond single precision is refused and leaves the matrix as it was.
    Matrix huge(1e30f, 0, 0, 1e30f, 0, 0);
    EXPECT_EQ(huge.Scale(1e30f, 1e30f), Status::InvalidParameter);
    EXPECT_EQ(huge, Matrix(1e30f, 0, 0, 1e30f, 0, 0));
    Matrix tiny(1e-40f, 0, 0, 1e-40f, 0, 0); // its inverse would be 1e40
    EXPECT_EQ(tiny.Invert(), Status::InvalidParameter);
}

TEST(Matrix, ElementsMapRowVectors) {
    // The sheet-frame matrix: x' = x + px, y' = y + H - py.
    const Matrix m(1, 0, 0, -1, 100, 250);
    EXPECT_EQ(m.TransformPoint({3, 50}), PointF(103, 200));
    EXPECT_FALSE(m.IsIdentity());
    EXPECT_TRUE(Matrix().IsIdentity());
    PointF v{3, 50};
    m.TransformVectors(&v);
    EXPECT_EQ(v, PointF(3, -50));
}

} // namespace
} // namespace lumbrava::gdiplus
