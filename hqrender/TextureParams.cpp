// Parameter text of the procedural textures.
#include "hqrender/TextureParams.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A number must start inside the token: the converters would otherwise skip
// the blanks and read the next token's text as this value.
bool startsValue(const char* p, const char* end) {
    return p < end && !isBlank(*p);
}

// One float at p, read as "%f" reads it; false when none or not finite. The
// token's end (a blank or the text's end) stops the conversion.
bool readFloat(const char* p, const char* end, float* value, const char** next) {
    *next = p;
    if (!startsValue(p, end)) return false;
    char* stop = nullptr;
    const float v = std::strtof(p, &stop);
    if (stop == p || stop > end) return false;
    *next = stop;
    if (!std::isfinite(v)) return false;
    *value = v;
    return true;
}

// One unsigned long as "%lu" reads it (a sign allowed, "-1" is all ones),
// kept to its low 32 bits; 0 when unreadable.
uint32_t readInt(const char* p, const char* end) {
    if (!startsValue(p, end)) return 0;
    char* stop = nullptr;
    const unsigned long v = std::strtoul(p, &stop, 10);
    if (stop == p || stop > end) return 0;
    return static_cast<uint32_t>(v);
}

void readList(const char* p, const char* end, float* out, int count, bool reciprocal) {
    for (int i = 0; i < count; ++i) {
        float v = 1.0f;
        const char* next = p;
        if (p != nullptr && !readFloat(p, end, &v, &next)) v = 1.0f;
        if (reciprocal) {
            const float r = v == 0.0f ? 1.0f : 1.0f / v;
            v = std::isfinite(r) ? r : 1.0f;
        }
        out[i] = v;
        // On to the number after the next comma within the token, if any.
        const char* comma =
            p != nullptr
                ? static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)))
                : nullptr;
        p = comma != nullptr ? comma + 1 : nullptr;
    }
}

void applyToken(const char* token, const char* end, char* data, const ParamKey* keys,
                size_t keyCount) {
    const size_t length = static_cast<size_t>(end - token);
    for (size_t k = 0; k < keyCount; ++k) {
        const ParamKey& key = keys[k];
        const size_t keyLength = std::strlen(key.key);
        if (keyLength > length || std::memcmp(token, key.key, keyLength) != 0) continue;
        const char* value = token + keyLength;
        char* field = data + key.offset;
        switch (key.kind) {
        case ParamKind::Float: {
            float v = 0.0f;
            const char* next = value;
            if (!readFloat(value, end, &v, &next)) v = 0.0f;
            std::memcpy(field, &v, sizeof v);
            break;
        }
        case ParamKind::Int: {
            const int32_t v = static_cast<int32_t>(readInt(value, end));
            std::memcpy(field, &v, sizeof v);
            break;
        }
        case ParamKind::List:
        case ParamKind::ReciprocalList: {
            float values[4] = {};
            const int count = key.count < 4 ? key.count : 4;
            readList(value, end, values, count, key.kind == ParamKind::ReciprocalList);
            std::memcpy(field, values, sizeof(float) * static_cast<size_t>(count));
            break;
        }
        }
    }
}

} // namespace

void parseTextureParams(const char* text, void* data, const ParamKey* keys, size_t keyCount) {
    if (text == nullptr) return;
    const int savedErrno = errno;
    const char* p = text;
    while (*p != '\0') {
        while (isBlank(*p))
            ++p;
        const char* start = p;
        while (*p != '\0' && !isBlank(*p))
            ++p;
        if (p > start) applyToken(start, p, static_cast<char*>(data), keys, keyCount);
    }
    errno = savedErrno;
}
