// 4 x 4 float matrices in row-major order for row vectors: a point p maps to
// p x M, translation lives in elements 12, 13 and 14, and A x B applies A
// first. Every result may be one of the inputs.
#pragma once

#include "renderer/system/ZvStatus.h"

void matIdentity(float* m);

// result = a x b.
void matMultiply(const float* a, const float* b, float* result);

void matTranspose(const float* source, float* result);

float matDeterminant(const float* m);

// The transposed cofactor matrix.
void matAdjugate(const float* m, float* result);

// Answers 1 and leaves the result alone when the determinant is exactly 0;
// otherwise result = adjugate / determinant and the answer is 0.
int matInvert(const float* m, float* result);

// Inverse of a matrix whose last column is (0, 0, 0, 1). Answers 1 (result
// untouched) when the upper 3 x 3 is singular or nearly so, else 0.
int matInvertAffine(const float* m, float* result);

// The normal matrix: the cofactor matrix of the upper 3 x 3, no translation.
void adjunct(const float* m, float* result);

// v x the upper 3 x 3 of m.
void vecXform3(const float* m, const float* v, float* result);

// m becomes m x T, m x S or m x P (P: 1 / d in element 11).
void matTranslate(float* m, float x, float y, float z);
void matScale(float* m, float sx, float sy, float sz);
void matPerspective(float* m, float d);

// The view matrix from the eye, a second point (lookAt non-zero) or a view
// direction (lookAt 0), and the up vector. INVALID_CAMERA_VIEW_VECTOR for a
// zero direction, INVALID_CAMERA_UP_VECTOR for up parallel to it; on a
// failure the result holds the translation only.
ZvStatus getVMatrix(float* result, const float* eye, const float* second, const float* up,
                    int lookAt);
