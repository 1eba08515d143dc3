/*
 * Gives typed access to the record's byte array. Integers are assembled and split byte by byte, so
 * the stored order is little-endian whatever the processor, and floats pass through the integer
 * pair as bit patterns. Integer and float offsets are not checked, so a caller must keep offset +
 * 4 within kSize, while the string pair clamps its limit to the record.
 */
#include "scene/ShaderNodeRecord.h"

#include <cstring>

int32_t ShaderNodeRecord::GetInt(unsigned offset) const {
    return static_cast<int32_t>(uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
                                uint32_t(bytes[offset + 2]) << 16 |
                                uint32_t(bytes[offset + 3]) << 24);
}

void ShaderNodeRecord::SetInt(unsigned offset, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (unsigned i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

float ShaderNodeRecord::GetFloat(unsigned offset) const {
    const uint32_t v = static_cast<uint32_t>(GetInt(offset));
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

void ShaderNodeRecord::SetFloat(unsigned offset, float value) {
    uint32_t v;
    std::memcpy(&v, &value, 4);
    SetInt(offset, static_cast<int32_t>(v));
}

std::string ShaderNodeRecord::GetString(unsigned offset, unsigned limit) const {
    if (limit > kSize) limit = kSize;
    if (offset >= limit) return std::string();
    const char* at = reinterpret_cast<const char*>(bytes + offset);
    return std::string(at, strnlen(at, limit - offset));
}

void ShaderNodeRecord::SetString(unsigned offset, const std::string& text, unsigned limit) {
    if (limit > kSize) limit = kSize;
    if (offset >= limit) return;
    // One byte is held back for the NUL: offset 4 with limit 24 leaves room for 19 characters.
    const size_t room = limit - offset - 1;
    const size_t n = text.size() < room ? text.size() : room;
    std::memcpy(bytes + offset, text.data(), n);
    bytes[offset + n] = 0;
}
