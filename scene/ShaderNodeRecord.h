// A shader node's record: 360 little-endian bytes whose words mean what the
// node's type says (type, name, the before and user-defined references, then
// the type's parameters, strings inline up to the record's end). It is held
// as its bytes, so the host's property bytes and the archive image are the
// record itself.
#pragma once

#include <cstdint>
#include <string>

struct ShaderNodeRecord {
    static constexpr unsigned kSize = 360;
    static constexpr unsigned kType = 0, kName = 4, kNameSize = 20, kBefore = 24, kUserDef = 28,
                              kParameters = 32;

    uint8_t bytes[kSize] = {};

    int32_t GetInt(unsigned offset) const;
    void SetInt(unsigned offset, int32_t value);
    float GetFloat(unsigned offset) const;
    void SetFloat(unsigned offset, float value);
    // The text at the offset, up to its NUL or the record's end.
    std::string GetString(unsigned offset, unsigned limit = kSize) const;
    // Stores the text with its NUL, cut to fit before limit.
    void SetString(unsigned offset, const std::string& text, unsigned limit = kSize);
    std::string GetName() const { return GetString(kName, kName + kNameSize); }
};
static_assert(sizeof(ShaderNodeRecord) == ShaderNodeRecord::kSize, "ShaderNodeRecord is 360 bytes");
