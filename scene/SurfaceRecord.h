// How a material looks in the real-time engine and in VRML: colour, opacity,
// the three lighting factors, two engine flags and a texture file. 336 bytes,
// the host's property 107 as it stands.
#pragma once

#include <cstdint>
#include <string>

class CArchive;

struct SurfaceRecord {
    static constexpr unsigned kNameSize = 300;

    float red = 0.0f, green = 0.0f, blue = 0.0f, opacity = 0.0f;
    float ambient = 0.3f, diffuse = 0.3f, specular = 0.4f;
    int32_t textureMode = 0; // real-time texture mode 7
    int32_t surfaceFlag = 0; // real-time surface flag 8
    char textureName[kNameSize] = {};

    // The texture file name, up to its NUL or the field's end.
    std::string GetTextureName() const;
};
static_assert(sizeof(SurfaceRecord) == 336, "SurfaceRecord is 336 bytes");

// Archive form: the fields in order, little-endian, the name as 300 bytes.
CArchive& operator<<(CArchive& ar, const SurfaceRecord& s);
CArchive& operator>>(CArchive& ar, SurfaceRecord& s);
