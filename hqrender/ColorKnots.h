// The colour knots of the noise textures' Catmull-Rom colour ramps, 18 per
// channel: rock layers on a 0..255 scale, and flames on 0..1.
#pragma once

// Each colour channel has its own array of this length, and entry i of the three arrays together
// is knot i. A new knot must go into all three at the same index.
inline constexpr int kSplineKnots = 18;

// Knot 10 is the darkest in all three channels: 102, 76, 25.
inline constexpr float kStrataRed[kSplineKnots] = {166, 166, 204, 184, 140, 159, 204, 230, 192,
                                                   172, 102, 166, 201, 181, 161, 177, 170, 197};
inline constexpr float kStrataGreen[kSplineKnots] = {131, 131, 178, 153, 114, 123, 178, 180, 164,
                                                     139, 76,  131, 175, 150, 125, 145, 136, 170};
inline constexpr float kStrataBlue[kSplineKnots] = {70, 70, 127, 97,  51, 60, 127, 80, 110,
                                                    80, 25, 70,  124, 94, 64, 87,  77, 117};

// The channels start to rise one after another, red at knot 2, green at knot 7 and blue at knot
// 12, so the ramp runs from black through red and yellow to near white.
inline constexpr float kFlameRed[kSplineKnots] = {0.0f,   0.0f,   0.106f, 0.212f, 0.318f, 0.427f,
                                                  0.533f, 0.651f, 0.741f, 0.827f, 0.906f, 0.933f,
                                                  0.957f, 0.973f, 0.984f, 0.99f,  1.0f,   1.0f};
inline constexpr float kFlameGreen[kSplineKnots] = {0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,
                                                    0.0f,   0.02f,  0.118f, 0.235f, 0.353f, 0.5f,
                                                    0.635f, 0.733f, 0.82f,  0.925f, 0.945f, 0.945f};
inline constexpr float kFlameBlue[kSplineKnots] = {0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,
                                                   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,
                                                   0.047f, 0.227f, 0.451f, 0.824f, 0.902f, 0.902f};
