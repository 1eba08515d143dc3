#pragma once

#include <cstdint>

class CArchive;

// A light's record: 380 little-endian bytes whose words mean what the light's
// type says (type, colour and flags first, then the fields of each kind of
// light). It is held as its bytes, so the host's property bytes, the archive
// image and the record are one and the same on every platform.
struct LightRecord {
    static constexpr unsigned kSize = 380;
    // The record of lights stored before the current layout.
    static constexpr unsigned kFirstLayoutSize = 164;

    uint8_t bytes[kSize] = {};

    int32_t GetInt(unsigned offset) const;
    void SetInt(unsigned offset, int32_t value);
    float GetFloat(unsigned offset) const;
    void SetFloat(unsigned offset, float value);
};
static_assert(sizeof(LightRecord) == LightRecord::kSize, "LightRecord is 380 bytes");

// Archive form: version 2, then the 380 bytes.
CArchive& operator<<(CArchive& ar, const LightRecord& record);
// Skips the version word and reads the 380 bytes.
CArchive& operator>>(CArchive& ar, LightRecord& record);
// Skips the version word and reads the 164 bytes of the first layout, which
// the owning light upgrades field by field.
void LoadFirstLightRecord(CArchive& ar, uint8_t (&first)[LightRecord::kFirstLayoutSize]);
