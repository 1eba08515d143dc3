// Outline tracing of arbitrary small images (up to 64 x 64 grey pixels) with
// all five tracing parameters taken from the input, through to the contour
// paths. Nothing may crash, hang or write a non-finite coordinate.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cQLOobarray.h"
#include "geometry/TracedContours.h"
#include "geometry/cPath.h"
#include "image/TraceOutlines.h"
#include "image/TraceParams.h"
#include "image/cPixmap.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | Byte();
        return v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    const int width = 1 + in.Byte() % 64;
    const int height = 1 + in.Byte() % 64;
    TraceParams p{};
    p.greyThreshold = static_cast<int32_t>(in.Word());
    p.minimumSize = in.Word();
    p.edgeThreshold = static_cast<int32_t>(in.Word());
    p.samplingStep = static_cast<int32_t>(in.Word());
    const uint32_t bits = in.Word();
    std::memcpy(&p.fittingTolerance, &bits, sizeof bits);
    // Small values of the word-sized parameters most of the time, so that
    // regions really are traced.
    if ((in.Byte() & 1) != 0) {
        p.greyThreshold = static_cast<int32_t>(p.greyThreshold & 0xFF);
        p.minimumSize &= 0x3F;
        p.edgeThreshold = static_cast<int32_t>(p.edgeThreshold % 2048);
        p.samplingStep = static_cast<int32_t>(p.samplingStep % 8);
    }
    cPixmap picture(1, width, height, 256);
    // Rows are padded to whole 32-bit words.
    std::vector<uint8_t> row(static_cast<size_t>(picture.GetBytesPerRow()));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[static_cast<size_t>(x)] = in.Byte();
        picture.WriteRow(y, row.data());
    }
    const TracedOutlines outlines = traceOutlineChains(picture, p);
    if (outlines.size() > static_cast<size_t>(kMaxTracedOutlines)) std::abort();
    cQLOobarray contours(1);
    for (size_t i = 0; i < outlines.size(); ++i) {
        CObject* path = new cPath(1);
        contours.Add(&path);
    }
    fillTracedContours(contours, outlines);
    for (const OutlineChain& chain : outlines) {
        if (chain.size() < 4 || chain.size() % 3 != 1) std::abort();
        for (const Vector3& v : chain)
            if (!std::isfinite(v.x) || !std::isfinite(v.y)) std::abort();
    }
    for (int i = 0; i < contours.GetSize(); ++i) {
        CObject* path = nullptr;
        contours.GetAt(i, &path);
        delete path;
    }
    return 0;
}
