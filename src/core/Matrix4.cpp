/*
 * Multiplies column-major matrices along one of four paths, chosen by whether each operand's
 * bottom row is exactly 0, 0, 0, 1. The result is built apart from both operands.
 */
#include "core/Matrix4.h"

// Nearly every matrix built here is an object transform (affine), so the product skips
// the terms that multiply the known zeros and ones of an affine bottom row.
Matrix4 Matrix4::multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    const float* x = a.m;
    const float* y = b.m;
    float* o = out.m;
    const bool affineA = a.isAffine();
    const bool affineB = b.isAffine();
    if (affineA && affineB) {
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 3; ++r)
                o[4 * c + r] = x[r] * y[4 * c] + x[4 + r] * y[4 * c + 1] + x[8 + r] * y[4 * c + 2];
        }
        // Column 3 of b ends in 1, so a's translation is added once, after the loop: without
        // rotation, moves of 5 in a and 2 in b along x give 2 + 5 = 7.
        o[12] += x[12];
        o[13] += x[13];
        o[14] += x[14];
        o[3] = o[7] = o[11] = 0.0f;
        o[15] = 1.0f;
    } else if (affineA) {
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 3; ++r)
                o[4 * c + r] = x[r] * y[4 * c] + x[4 + r] * y[4 * c + 1] + x[8 + r] * y[4 * c + 2] +
                               x[12 + r] * y[4 * c + 3];
            o[4 * c + 3] = y[4 * c + 3];
        }
    } else if (affineB) {
        // Columns 0 to 2 of b end in 0, so a's last column drops out. All four rows are still
        // computed, because a's bottom row can hold anything.
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < 4; ++r)
                o[4 * c + r] = x[r] * y[4 * c] + x[4 + r] * y[4 * c + 1] + x[8 + r] * y[4 * c + 2];
        }
        for (int r = 0; r < 4; ++r) o[12 + r] = x[r] * y[12] + x[4 + r] * y[13] + x[8 + r] * y[14] + x[12 + r];
    } else {
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r)
                o[4 * c + r] = x[r] * y[4 * c] + x[4 + r] * y[4 * c + 1] + x[8 + r] * y[4 * c + 2] +
                               x[12 + r] * y[4 * c + 3];
        }
    }
    return out;
}
