// Small numeric helpers of the procedural textures. None of them turns
// finite input into NaN or infinity, so a sample never receives either.
#pragma once

#include <cstdint>

struct UserSample;

// 0 at or below low, 1 at or above high, else the cubic t^2 (3 - 2t); 0 for NaN.
float smoothStep(float low, float high, float x);
// x limited to low..high; NaN gives low.
float clampValue(float x, float low, float high);
// |a| - floor(|a|): the fraction of a cell; 0 for non-finite a.
float fracAbs(float a);
// The Catmull-Rom spline through n knots at x in 0..1; 0 under 4 knots.
float evalSpline(float x, int n, const float* knots);
// Tilts the normal along the tangents (normal + du t1 - dv t2) and
// renormalises; a zero or unmeasurable result becomes the zero vector.
void perturbNormal(UserSample& sample, double du, double dv);
// Both colours of the pair move toward c's red, green and blue by c's alpha;
// the sample's alphas stay.
void blendColor(UserSample& sample, const float c[4]);
// Both alphas of the pair.
void setAlphas(UserSample& sample, float alpha);
