// The record that the userDef procedure hands to a registered user procedure
// for one sample, shared with the procedural textures that evaluate it. On
// entry `flags` holds the fields filled (the user procedure's input flags);
// on return it holds the fields the user procedure wrote, of which only the
// colour pair and the normal (and the tangents' flag) may be.
#pragma once

#include <cstdint>

// Field flags.
constexpr int32_t USER_COLOR = 0x1;
constexpr int32_t USER_POSITION = 0x2;
constexpr int32_t USER_NORMAL = 0x4;
constexpr int32_t USER_REFLECTION = 0x8;
constexpr int32_t USER_UV = 0x10;
constexpr int32_t USER_VECTOR = 0x20;
constexpr int32_t USER_TANGENTS = 0x40;
// Fields a user procedure may not report as written.
constexpr int32_t USER_READ_ONLY = USER_POSITION | USER_REFLECTION | USER_UV | USER_VECTOR;

struct UserSample {
    float colorPair[8]; // the sample's two RGBA colours as they stand
    float position[3];
    float normal[3];
    float reflection[3]; // the second direction
    float uv[2];
    float vector[3];   // the three free channels of the batch's colours
    float tangent1[3]; // the second tangent
    float tangent2[3]; // the first tangent
    int32_t flags;
};
