/*
 * Implements the matrix arithmetic the Kalman filter runs on, with elements reached through an
 * array of row pointers. Allocate builds that storage and Free takes it apart; the operations
 * receive a matrix by value yet write to the shared rows. Invert is built from SetIdentity,
 * ScaleRow and AddRowMultiple, applied in step to its input and its output.
 */
#include "traffic/Matrix.h"

#include <cstdlib>
#include <utility>

namespace Velkor {

namespace {

size_t Count(int32_t value)
{
    // Allocate refuses counts below 1 before calling this, so the conversion to unsigned cannot
    // wrap.
    return static_cast<size_t>(value);
}

}  // namespace

Matrix Matrix::Allocate(int32_t rows, int32_t cols)
{
    Matrix matrix;
    if (rows < 1 || cols < 1) {
        return matrix;
    }
    auto** rowPointers = static_cast<double**>(std::calloc(Count(rows), sizeof(double*)));
    if (rowPointers == nullptr) {
        return matrix;
    }
    for (int32_t i = 0; i < rows; ++i) {
        // The zero bytes from calloc read as 0.0, so a new matrix needs no separate fill.
        rowPointers[i] = static_cast<double*>(std::calloc(Count(cols), sizeof(double)));
        if (rowPointers[i] == nullptr) {
            // Row i failed, so only rows 0 to i - 1 exist and are given back; matrix has not been
            // touched yet and is returned empty.
            for (int32_t j = 0; j < i; ++j) {
                std::free(rowPointers[j]);
            }
            std::free(rowPointers);
            return matrix;
        }
    }
    matrix.rows = rows;
    matrix.cols = cols;
    matrix.data = rowPointers;
    return matrix;
}

void Matrix::Free(Matrix& matrix)
{
    if (matrix.data != nullptr) {
        for (int32_t i = 0; i < matrix.rows; ++i) {
            std::free(matrix.data[i]);
        }
        std::free(matrix.data);
    }
    // Resetting the caller's variable makes a second Free of it do nothing.
    matrix = Matrix();
}

void Matrix::SetValues(Matrix matrix, const double* values, size_t count)
{
    size_t next = 0;
    for (int32_t i = 0; i < matrix.rows; ++i) {
        for (int32_t j = 0; j < matrix.cols; ++j) {
            // When the values run out, the remaining elements keep what they had. Surplus values
            // are ignored: a 2 x 3 matrix takes six of seven.
            if (next == count) {
                return;
            }
            matrix.data[i][j] = values[next++];
        }
    }
}

void Matrix::SetIdentity(Matrix matrix)
{
    for (int32_t i = 0; i < matrix.rows; ++i) {
        for (int32_t j = 0; j < matrix.cols; ++j) {
            matrix.data[i][j] = i == j ? 1.0 : 0.0;
        }
    }
}

void Matrix::Add(Matrix a, Matrix b, Matrix c)
{
    for (int32_t i = 0; i < a.rows; ++i) {
        for (int32_t j = 0; j < a.cols; ++j) {
            // Reads and writes the same position only, which is why c may share its rows with a or
            // b.
            c.data[i][j] = a.data[i][j] + b.data[i][j];
        }
    }
}

void Matrix::Subtract(Matrix a, Matrix b, Matrix c)
{
    for (int32_t i = 0; i < a.rows; ++i) {
        for (int32_t j = 0; j < a.cols; ++j) {
            c.data[i][j] = a.data[i][j] - b.data[i][j];
        }
    }
}

void Matrix::IdentityMinus(Matrix a)
{
    for (int32_t i = 0; i < a.rows; ++i) {
        for (int32_t j = 0; j < a.cols; ++j) {
            a.data[i][j] = (i == j ? 1.0 : 0.0) - a.data[i][j];
        }
    }
}

void Matrix::Multiply(Matrix a, Matrix b, Matrix c)
{
    for (int32_t i = 0; i < c.rows; ++i) {
        for (int32_t j = 0; j < c.cols; ++j) {
            c.data[i][j] = 0.0;
            for (int32_t k = 0; k < a.cols; ++k) {
                c.data[i][j] += a.data[i][k] * b.data[k][j];
            }
        }
    }
}

void Matrix::MultiplyByTranspose(Matrix a, Matrix b, Matrix c)
{
    for (int32_t i = 0; i < c.rows; ++i) {
        for (int32_t j = 0; j < c.cols; ++j) {
            c.data[i][j] = 0.0;
            for (int32_t k = 0; k < a.cols; ++k) {
                // The swapped indexes read b as its transpose without building one.
                c.data[i][j] += a.data[i][k] * b.data[j][k];
            }
        }
    }
}

void Matrix::Scale(Matrix matrix, double s)
{
    for (int32_t i = 0; i < matrix.rows; ++i) {
        ScaleRow(matrix, i, s);
    }
}

void Matrix::ScaleRow(Matrix matrix, int32_t row, double s)
{
    for (int32_t j = 0; j < matrix.cols; ++j) {
        matrix.data[row][j] *= s;
    }
}

void Matrix::AddRowMultiple(Matrix matrix, int32_t targetRow, int32_t sourceRow, double s)
{
    for (int32_t j = 0; j < matrix.cols; ++j) {
        matrix.data[targetRow][j] += s * matrix.data[sourceRow][j];
    }
}

bool Matrix::Invert(Matrix input, Matrix output)
{
    SetIdentity(output);
    const int32_t n = input.rows;
    for (int32_t i = 0; i < n; ++i) {
        if (input.data[i][i] == 0.0) {
            int32_t j = i + 1;
            while (j < n && input.data[j][i] == 0.0) {
                ++j;
            }
            if (j == n) {
                return false;
            }
            // Both matrices exchange the same rows, or the output would no longer match. For [[0,
            // 2], [4, 0]] the first pivot is 0, the rows change places, and scaling by 1/4 and 1/2
            // leaves [[0, 0.25], [0.5, 0]] in the output.
            std::swap(input.data[i], input.data[j]);
            std::swap(output.data[i], output.data[j]);
        }
        const double pivotScale = 1.0 / input.data[i][i];
        ScaleRow(input, i, pivotScale);
        ScaleRow(output, i, pivotScale);
        for (int32_t j = 0; j < n; ++j) {
            if (j == i) {
                continue;
            }
            // Kept in a variable because the first AddRowMultiple wipes out this element, and the
            // output row needs the same factor.
            const double factor = input.data[j][i];
            AddRowMultiple(input, j, i, -factor);
            AddRowMultiple(output, j, i, -factor);
        }
    }
    return true;
}

}  // namespace Velkor
