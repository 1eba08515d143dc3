#pragma once

#include <cstddef>
#include <cstdint>

class CArchive;

// The bevel settings of extrusions and text; 36 bytes. The same record serves
// as a copy mask, where a non-zero field selects that field.
struct BevelParams {
    float depth;
    int32_t contourSegments;
    int32_t profileSegments;
    float size;
    int32_t style; // 0 straight, 1 to 3 bevel shapes, 4 a profile given by the host
    int32_t materialIds[4];

    BevelParams() { SetDefaults(); }
    void SetDefaults();
    // Every integer field n, both float fields n as a float; Fill(1) selects all.
    void Fill(int n);
    // Copies each field whose mask field is non-zero (a float mask field is
    // truncated first, so 0.5 does not select); a null mask copies all.
    void CopyMasked(const BevelParams& source, const BevelParams* mask);
};
static_assert(sizeof(BevelParams) == 36, "BevelParams is 36 bytes");
static_assert(offsetof(BevelParams, materialIds) == 20, "material ids at byte 20");

// Archive form: version 1, then the fields; loading skips the version.
CArchive& operator<<(CArchive& ar, const BevelParams& b);
CArchive& operator>>(CArchive& ar, BevelParams& b);
