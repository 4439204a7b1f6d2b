// A small dense matrix of doubles for the Kalman filter of the own-ship predictor.
//
// A Matrix is a plain value: two counts and a pointer to an array of row pointers, each row a separate block of
// the C allocator. Copying a Matrix copies the counts and that pointer, not the elements, so every operation below
// takes its matrices by value and writes through the shared rows: the caller sees the result. A row exchange (in
// Invert) exchanges two pointers of the shared row-pointer array and so is seen by every copy as well.
//
// No operation checks shapes: the caller passes matrices of matching shapes, and the result matrix already exists
// with the result's shape. Nothing here allocates except Allocate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Velkor {

struct Matrix {
    int32_t rows = 0;
    int32_t cols = 0;
    double** data = nullptr;  // rows pointers, each to cols doubles; null for an empty matrix

    bool Empty() const { return data == nullptr; }

    // A rows x cols matrix of zeros. When memory runs out, or for a count below 1, the result is empty (no rows,
    // nothing allocated).
    static Matrix Allocate(int32_t rows, int32_t cols);
    // Frees every row, then the row-pointer array; the matrix becomes empty. Other copies of it must not be used
    // afterwards.
    static void Free(Matrix& matrix);

    // Fills the elements row by row from the values (at most rows x cols of them are taken).
    static void SetValues(Matrix matrix, const double* values, size_t count);
    template <typename... Values>
    static void Set(Matrix matrix, Values... values)
    {
        const double list[] = {static_cast<double>(values)...};
        SetValues(matrix, list, sizeof...(Values));
    }
    // Element [i][j] = 1 when i = j, else 0 (any shape).
    static void SetIdentity(Matrix matrix);
    // c = a + b over a's rows and columns; c may be a or b.
    static void Add(Matrix a, Matrix b, Matrix c);
    // c = a - b; c may be a or b.
    static void Subtract(Matrix a, Matrix b, Matrix c);
    // a = I - a in place.
    static void IdentityMinus(Matrix a);
    // c[i][j] = sum over k < a.cols of a[i][k] b[k][j], for i < c.rows and j < c.cols. Each element of c is zeroed
    // and summed in place, so c must not be a or b.
    static void Multiply(Matrix a, Matrix b, Matrix c);
    // c = a times b transposed: c[i][j] = sum over k < a.cols of a[i][k] b[j][k]; c must not be a or b.
    static void MultiplyByTranspose(Matrix a, Matrix b, Matrix c);
    // Every element times s.
    static void Scale(Matrix matrix, double s);
    // Every element of one row times s.
    static void ScaleRow(Matrix matrix, int32_t row, double s);
    // target row += s times source row.
    static void AddRowMultiple(Matrix matrix, int32_t targetRow, int32_t sourceRow, double s);
    // Gauss-Jordan inversion of a square input into a square output of the same size, pivoting only past exact
    // zeros. True on success: the input then holds the identity and the output the inverse. False when the input is
    // singular, with both matrices left as far as the elimination got. The input is destroyed either way.
    static bool Invert(Matrix input, Matrix output);
};

}  // namespace Velkor
