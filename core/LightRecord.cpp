/*
 * Gives typed access to a light record kept as raw bytes, and streams it. Integers are assembled
 * byte by byte and floats take the same path as bit patterns, so the layout does not depend on the
 * machine's byte order.
 */
#include "core/LightRecord.h"

#include <cstring>

#include "platform/classlib/CArchive.h"

// Little-endian words inside the record
int32_t LightRecord::GetInt(unsigned offset) const {
    // The lowest byte comes first: 04 03 02 01 reads as 0x01020304. The offset must leave four
    // bytes within the record.
    uint32_t v = 0;
    for (unsigned i = 0; i < 4; ++i)
        v |= uint32_t(bytes[offset + i]) << (8 * i);
    return static_cast<int32_t>(v);
}
void LightRecord::SetInt(unsigned offset, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (unsigned i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
float LightRecord::GetFloat(unsigned offset) const {
    const int32_t bits = GetInt(offset);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
void LightRecord::SetFloat(unsigned offset, float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    SetInt(offset, bits);
}

// Archive form; loading fills a copy, so a short stream leaves the record as it was.
CArchive& operator<<(CArchive& ar, const LightRecord& record) {
    ar << int32_t(2);
    ar.Write(record.bytes, LightRecord::kSize);
    return ar;
}
CArchive& operator>>(CArchive& ar, LightRecord& record) {
    int32_t version = 0;
    ar >> version;
    LightRecord in;
    ar.ReadExact(in.bytes, LightRecord::kSize);
    record = in;
    return ar;
}
void LoadFirstLightRecord(CArchive& ar, uint8_t (&first)[LightRecord::kFirstLayoutSize]) {
    // The version is read only to move past it; first is written once the whole layout has
    // arrived.
    int32_t version = 0;
    ar >> version;
    uint8_t in[LightRecord::kFirstLayoutSize];
    ar.ReadExact(in, LightRecord::kFirstLayoutSize);
    std::memcpy(first, in, sizeof in);
}
