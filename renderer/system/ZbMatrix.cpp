// Matrix arithmetic in float.
#include "renderer/system/ZbMatrix.h"

#include <cstring>

#include "renderer/system/ZbVector.h"

namespace {

// Element (row, column).
inline float at(const float* m, int row, int column) {
    return m[row * 4 + column];
}

// The 2 x 2 determinant of rows r0, r1 and columns c0, c1.
inline float det2(const float* m, int r0, int r1, int c0, int c1) {
    return at(m, r0, c0) * at(m, r1, c1) - at(m, r0, c1) * at(m, r1, c0);
}

// The 3 x 3 minor of m without row r and column c, by 2 x 2 sub-determinants.
float minor3(const float* m, int r, int c) {
    int rows[3], cols[3];
    for (int i = 0, k = 0; i < 4; ++i) {
        if (i != r) rows[k++] = i;
    }
    for (int j = 0, k = 0; j < 4; ++j) {
        if (j != c) cols[k++] = j;
    }
    return at(m, rows[0], cols[0]) * det2(m, rows[1], rows[2], cols[1], cols[2]) -
           at(m, rows[0], cols[1]) * det2(m, rows[1], rows[2], cols[0], cols[2]) +
           at(m, rows[0], cols[2]) * det2(m, rows[1], rows[2], cols[0], cols[1]);
}

// Cofactor (r, c) of the upper 3 x 3.
float cofactor3(const float* m, int r, int c) {
    const int r0 = (r + 1) % 3, r1 = (r + 2) % 3;
    const int c0 = (c + 1) % 3, c1 = (c + 2) % 3;
    return at(m, r0, c0) * at(m, r1, c1) - at(m, r0, c1) * at(m, r1, c0);
}

// Ratio below which an affine matrix counts as singular.
constexpr float kSingularRatio = 0.00005f;

} // namespace

void matIdentity(float* m) {
    // Copied whole: frames ask for it several times a primitive.
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, kIdentity, sizeof(kIdentity));
}

// The product goes through a temporary, so the result may alias an input.
void matMultiply(const float* a, const float* b, float* result) {
    float t[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += at(a, i, k) * at(b, k, j);
            t[i * 4 + j] = sum;
        }
    }
    std::memcpy(result, t, sizeof t);
}

void matTranspose(const float* source, float* result) {
    float t[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            t[j * 4 + i] = at(source, i, j);
    }
    std::memcpy(result, t, sizeof t);
}

// Expansion along the first row.
float matDeterminant(const float* m) {
    return at(m, 0, 0) * minor3(m, 0, 0) - at(m, 0, 1) * minor3(m, 0, 1) +
           at(m, 0, 2) * minor3(m, 0, 2) - at(m, 0, 3) * minor3(m, 0, 3);
}

void matAdjugate(const float* m, float* result) {
    float t[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const float c = minor3(m, i, j);
            t[j * 4 + i] = ((i + j) % 2 == 0) ? c : -c;
        }
    }
    std::memcpy(result, t, sizeof t);
}

int matInvert(const float* m, float* result) {
    const float det = matDeterminant(m);
    if (det == 0.0f) return 1;
    float t[16];
    matAdjugate(m, t);
    for (float& v : t)
        v /= det;
    std::memcpy(result, t, sizeof t);
    return 0;
}

// The determinant's six products are summed by sign, so that the ratio of the
// determinant to their magnitudes tells a nearly singular matrix apart from a
// merely small one. A zero determinant (an all-zero 3 x 3 among them) is
// singular without any division.
int matInvertAffine(const float* m, float* result) {
    const float terms[6] = {
        at(m, 0, 0) * at(m, 1, 1) * at(m, 2, 2),  at(m, 0, 1) * at(m, 1, 2) * at(m, 2, 0),
        at(m, 0, 2) * at(m, 1, 0) * at(m, 2, 1),  -at(m, 0, 2) * at(m, 1, 1) * at(m, 2, 0),
        -at(m, 0, 1) * at(m, 1, 0) * at(m, 2, 2), -at(m, 0, 0) * at(m, 1, 2) * at(m, 2, 1),
    };
    float positive = 0.0f, negative = 0.0f;
    for (float t : terms) {
        if (t >= 0.0f) {
            positive += t;
        } else {
            negative += t;
        }
    }
    const float det = positive + negative;
    const float magnitude = positive - negative;
    if (det == 0.0f || magnitude == 0.0f) return 1;
    const float ratio = det / magnitude;
    if (ratio > -kSingularRatio && ratio < kSingularRatio) return 1;

    float t[16];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            t[i * 4 + j] = cofactor3(m, j, i) / det;
        t[i * 4 + 3] = 0.0f;
    }
    for (int j = 0; j < 3; ++j) {
        t[12 + j] =
            -(at(m, 3, 0) * t[0 * 4 + j] + at(m, 3, 1) * t[1 * 4 + j] + at(m, 3, 2) * t[2 * 4 + j]);
    }
    t[15] = 1.0f;
    std::memcpy(result, t, sizeof t);
    return 0;
}

void adjunct(const float* m, float* result) {
    float t[16];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            t[i * 4 + j] = cofactor3(m, i, j);
        t[i * 4 + 3] = 0.0f;
    }
    t[12] = t[13] = t[14] = 0.0f;
    t[15] = 1.0f;
    std::memcpy(result, t, sizeof t);
}

void vecXform3(const float* m, const float* v, float* result) {
    float t[3];
    for (int j = 0; j < 3; ++j)
        t[j] = v[0] * at(m, 0, j) + v[1] * at(m, 1, j) + v[2] * at(m, 2, j);
    std::memcpy(result, t, sizeof t);
}

// Right-multiplication by the elementary matrices.
void matTranslate(float* m, float x, float y, float z) {
    float t[16];
    matIdentity(t);
    t[12] = x;
    t[13] = y;
    t[14] = z;
    matMultiply(m, t, m);
}

void matScale(float* m, float sx, float sy, float sz) {
    float s[16];
    matIdentity(s);
    s[0] = sx;
    s[5] = sy;
    s[10] = sz;
    matMultiply(m, s, m);
}

void matPerspective(float* m, float d) {
    float p[16];
    matIdentity(p);
    p[11] = 1.0f / d;
    matMultiply(m, p, m);
}

// Translation to the eye, then the rotation onto right, up and depth.
ZvStatus getVMatrix(float* result, const float* eye, const float* second, const float* up,
                    int lookAt) {
    matIdentity(result);
    matTranslate(result, -eye[0], -eye[1], -eye[2]);
    float direction[3];
    if (lookAt != 0) {
        vecSub(second, eye, direction);
    } else {
        std::memcpy(direction, second, sizeof direction);
    }
    float n[3], r[3], u[3];
    if (vecNormalize(direction, n) != 0) return INVALID_CAMERA_VIEW_VECTOR;
    vecCross(up, n, r);
    if (vecNormalize(r, r) != 0) return INVALID_CAMERA_UP_VECTOR;
    vecCross(n, r, u);
    float rotation[16];
    matIdentity(rotation);
    for (int i = 0; i < 3; ++i) {
        rotation[i * 4 + 0] = r[i];
        rotation[i * 4 + 1] = u[i];
        rotation[i * 4 + 2] = n[i];
    }
    matMultiply(result, rotation, result);
    return 0;
}
