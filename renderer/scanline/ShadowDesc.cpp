// Shadow-volume descriptions.
#include "renderer/scanline/ShadowDesc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "renderer/system/ZbMemory.h"

namespace {

// Writes a description as one line of text and reads single integers back out of it. The key words
// in this format must match those the two readers pass to the token scan, or they silently answer
// their fallbacks.
const char kFormat[] = "shadow color=%f,%f,%f,%f light=%d backface=%d";

// The integer after key in the token that starts with it, or fallback.
int32_t tokenValue(const char* text, const char* key, int32_t fallback) {
    if (text == nullptr) return fallback;
    const size_t keyLength = std::strlen(key);
    const char* p = text;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t')
            ++p;
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t')
            ++p;
        // The token must be longer than the key, so a bare "light=" is passed over. Comparing at
        // the token's start keeps "xlight=2" from matching.
        if (size_t(p - start) > keyLength && std::strncmp(start, key, keyLength) == 0) {
            char* end = nullptr;
            const long v = std::strtol(start + keyLength, &end, 10);
            // A token without digits or beyond 32 bits does not end the search; a later token may
            // still match.
            if (end != start + keyLength && v >= INT32_MIN && v <= INT32_MAX) return int32_t(v);
        }
    }
    return fallback;
}

} // namespace

char* formatShadowDesc(const float* c, int32_t light, int32_t backface) {
    // The first pass only measures, as %f can write dozens of digits for a large colour value; the
    // second must get the same arguments to fit the allocation.
    const int n = std::snprintf(nullptr, 0, kFormat, double(c[0]), double(c[1]), double(c[2]),
                                double(c[3]), int(light), int(backface != 0));
    if (n < 0) return nullptr;
    auto* text = static_cast<char*>(allocBytes(size_t(n) + 1));
    if (text == nullptr) return nullptr;
    std::snprintf(text, size_t(n) + 1, kFormat, double(c[0]), double(c[1]), double(c[2]),
                  double(c[3]), int(light), int(backface != 0));
    return text;
}

int32_t descLight(const char* text) {
    return tokenValue(text, "light=", -1);
}

int32_t descBackface(const char* text) {
    return tokenValue(text, "backface=", 0);
}
