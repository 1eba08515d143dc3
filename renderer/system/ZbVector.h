// 3-vectors as three consecutive floats x, y, z. Every result may be an input.
#pragma once

// a - b.
void vecSub(const float* a, const float* b, float* result);

// v x s.
void vecScale(const float* v, float s, float* result);

float vecDot(const float* a, const float* b);

// a x b = (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x).
void vecCross(const float* a, const float* b, float* result);

// The Euclidean length; 0 for the zero vector.
float vecLength(const float* v);

// v / length, answering 0; the zero vector gives the zero vector and 1.
int vecNormalize(const float* v, float* result);
