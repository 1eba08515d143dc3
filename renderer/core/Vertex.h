// Point and normal transforms by 4 x 4 row-vector matrices.
#pragma once

// p x M with the homogeneous divide when w is neither 0 nor 1; the output may
// be the input. Answers the transformed z.
float xformPoint(const float* matrix, const float* point, float* output);

// n x the upper 3 x 3 of M, brought back to unit length when its squared
// length strays outside [0.99999, 1.00001]; a zero result stays zero. The
// output may be the input.
void xformNormal(const float* matrix, const float* normal, float* output);
