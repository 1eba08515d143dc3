// The procedural textures from arbitrary parameter texts, evaluated at
// arbitrary coordinates (huge, infinite and NaN included). The input is a
// texture number, a parameter text up to the first zero byte, then samples
// of raw floats. Nothing may crash, allocate while evaluating, leak, or
// write a non-finite value into a sample whose colours and frame are finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hqrender/ProcTextureTable.h"
#include "renderer/procs/UserSample.h"
#include "renderer/system/ZbMemory.h"

namespace {

float rawFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const ProcTextureEntry& e = kProcTextures[data[0] % kProcTextureCount];
    const uint8_t* end = data + size;
    const uint8_t* text = data + 1;
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(text, 0, end - text));
    const std::string parameters(reinterpret_cast<const char*>(text),
                                 (zero != nullptr ? zero : end) - text);
    const int32_t start = bytesCurr();
    void* state = nullptr;
    if (e.create(parameters.c_str(), &state) != 0) std::abort();
    const uint8_t* p = zero != nullptr ? zero + 1 : end;
    const int32_t held = bytesCurr();
    for (int samples = 0; p + 20 <= end && samples < 256; ++samples, p += 20) {
        UserSample s{};
        for (float& c : s.colorPair)
            c = 0.5f;
        s.normal[2] = 1.0f;
        s.tangent1[0] = 1.0f;
        s.tangent2[1] = 1.0f;
        s.uv[0] = rawFloat(p);
        s.uv[1] = rawFloat(p + 4);
        for (int c = 0; c < 3; ++c)
            s.vector[c] = rawFloat(p + 8 + 4 * c);
        if (e.evaluate(state, &s) != 0) std::abort();
        for (float c : s.colorPair)
            if (!std::isfinite(c)) std::abort();
        for (float c : s.normal)
            if (!std::isfinite(c)) std::abort();
        if (bytesCurr() != held) std::abort();
    }
    e.free(state);
    if (bytesCurr() != start) std::abort();
    return 0;
}
