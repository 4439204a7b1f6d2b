// The dense matrix of the Kalman filter: the operations, the shared rows of copies, and the Gauss-Jordan inversion.
#include "traffic/Matrix.h"

#include <vector>

#include <gtest/gtest.h>

namespace Velkor {
namespace {

// A matrix freed at the end of the test.
class OwnedMatrix {
public:
    OwnedMatrix(int32_t rows, int32_t cols) : matrix_(Matrix::Allocate(rows, cols)) {}
    ~OwnedMatrix() { Matrix::Free(matrix_); }
    OwnedMatrix(const OwnedMatrix&) = delete;
    OwnedMatrix& operator=(const OwnedMatrix&) = delete;

    operator Matrix() const { return matrix_; }
    double At(int i, int j) const { return matrix_.data[i][j]; }

private:
    Matrix matrix_;
};

std::vector<double> Elements(Matrix m)
{
    std::vector<double> out;
    for (int32_t i = 0; i < m.rows; ++i) {
        for (int32_t j = 0; j < m.cols; ++j) {
            out.push_back(m.data[i][j]);
        }
    }
    return out;
}

using Values = std::vector<double>;

TEST(Matrix, AllocatesZerosAndRefusesEmptyShapes)
{
    OwnedMatrix m(3, 2);
    EXPECT_EQ(Matrix(m).rows, 3);
    EXPECT_EQ(Matrix(m).cols, 2);
    EXPECT_EQ(Elements(m), Values(6, 0.0));
    for (auto [rows, cols] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-1, 3}}) {
        Matrix empty = Matrix::Allocate(rows, cols);
        EXPECT_TRUE(empty.Empty()) << rows << "x" << cols;
        EXPECT_EQ(empty.rows, 0);
        Matrix::Free(empty);
    }
}

TEST(Matrix, CopiesShareTheRows)
{
    OwnedMatrix m(2, 2);
    Matrix copy = m;
    Matrix::Set(copy, 1, 2, 3, 4);
    EXPECT_EQ(Elements(m), (Values{1, 2, 3, 4}));
    Matrix::Scale(copy, 2.0);
    EXPECT_EQ(Elements(m), (Values{2, 4, 6, 8}));
}

TEST(Matrix, ElementOperations)
{
    OwnedMatrix a(2, 3);
    OwnedMatrix b(2, 3);
    OwnedMatrix c(2, 3);
    Matrix::Set(a, 1, 2, 3, 4, 5, 6);
    Matrix::Set(b, 6, 5, 4, 3, 2, 1);
    Matrix::Add(a, b, c);
    EXPECT_EQ(Elements(c), Values(6, 7.0));
    Matrix::Subtract(a, b, c);
    EXPECT_EQ(Elements(c), (Values{-5, -3, -1, 1, 3, 5}));
    Matrix::Subtract(a, b, a);  // the result may be an operand
    EXPECT_EQ(Elements(a), (Values{-5, -3, -1, 1, 3, 5}));
    Matrix::Add(a, b, b);
    EXPECT_EQ(Elements(b), (Values{1, 2, 3, 4, 5, 6}));
    Matrix::ScaleRow(b, 1, -1.0);
    EXPECT_EQ(Elements(b), (Values{1, 2, 3, -4, -5, -6}));
    Matrix::AddRowMultiple(b, 0, 1, 0.5);
    EXPECT_EQ(Elements(b), (Values{-1, -0.5, 0, -4, -5, -6}));
    // Fewer values than elements fill the leading ones only.
    Matrix::Set(b, 9, 9);
    EXPECT_EQ(Elements(b), (Values{9, 9, 0, -4, -5, -6}));
}

TEST(Matrix, IdentityOfAnyShapeAndIdentityMinus)
{
    OwnedMatrix wide(2, 3);
    Matrix::Set(wide, 7, 7, 7, 7, 7, 7);
    Matrix::SetIdentity(wide);
    EXPECT_EQ(Elements(wide), (Values{1, 0, 0, 0, 1, 0}));
    OwnedMatrix square(2, 2);
    Matrix::Set(square, 0.25, 2, -1, 1);
    Matrix::IdentityMinus(square);
    EXPECT_EQ(Elements(square), (Values{0.75, -2, 1, 0}));
}

TEST(Matrix, ProductsAndTransposedProducts)
{
    OwnedMatrix a(2, 3);
    OwnedMatrix b(3, 2);
    OwnedMatrix c(2, 2);
    Matrix::Set(a, 1, 2, 3, 4, 5, 6);
    Matrix::Set(b, 7, 8, 9, 10, 11, 12);
    Matrix::Set(c, 99, 99, 99, 99);  // every element is zeroed before it is summed
    Matrix::Multiply(a, b, c);
    EXPECT_EQ(Elements(c), (Values{58, 64, 139, 154}));
    OwnedMatrix bt(2, 3);
    Matrix::Set(bt, 7, 9, 11, 8, 10, 12);  // b transposed
    Matrix::MultiplyByTranspose(a, bt, c);
    EXPECT_EQ(Elements(c), (Values{58, 64, 139, 154}));
    // A result smaller than the product takes only its own rows and columns.
    OwnedMatrix corner(1, 1);
    Matrix::Multiply(a, b, corner);
    EXPECT_EQ(Elements(corner), (Values{58}));
}

TEST(Matrix, InvertExchangesRowsPastAZeroPivot)
{
    OwnedMatrix input(2, 2);
    OwnedMatrix output(2, 2);
    Matrix::Set(input, 0, 2, 3, 0);
    double* firstRow = Matrix(input).data[0];
    ASSERT_TRUE(Matrix::Invert(input, output));
    EXPECT_EQ(Elements(output), (Values{0, 1.0 / 3.0, 0.5, 0}));
    EXPECT_EQ(Elements(input), (Values{1, 0, 0, 1}));
    // The exchange moved the shared row pointers, so every copy sees the rows in their new places.
    EXPECT_EQ(Matrix(input).data[1], firstRow);
}

TEST(Matrix, InvertOfTheIdentityAndOfAGeneralMatrix)
{
    OwnedMatrix input(3, 3);
    OwnedMatrix output(3, 3);
    Matrix::SetIdentity(input);
    ASSERT_TRUE(Matrix::Invert(input, output));
    EXPECT_EQ(Elements(output), (Values{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(Elements(input), (Values{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    Matrix::Set(input, 2, 1, 0, 1, 3, 1, 0, 1, 4);
    OwnedMatrix original(3, 3);
    Matrix::Set(original, 2, 1, 0, 1, 3, 1, 0, 1, 4);
    ASSERT_TRUE(Matrix::Invert(input, output));
    OwnedMatrix product(3, 3);
    Matrix::Multiply(original, output, product);
    const Values identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Values got = Elements(product);
    for (size_t i = 0; i < identity.size(); ++i) {
        EXPECT_NEAR(got[i], identity[i], 1e-15) << i;
    }
}

TEST(Matrix, InvertRefusesSingularMatrices)
{
    OwnedMatrix input(2, 2);
    OwnedMatrix output(2, 2);
    Matrix::Set(input, 0, 1, 0, 2);  // the first column is all zeros
    EXPECT_FALSE(Matrix::Invert(input, output));
    Matrix::Set(input, 1, 2, 2, 4);  // the second pivot becomes zero
    EXPECT_FALSE(Matrix::Invert(input, output));
}

}  // namespace
}  // namespace Velkor
