// Parses arbitrary bytes as a native glyph outline and, when the parse takes
// them, builds the contours and extrudes them into one mesh: the bounds, the
// hole and orientation tests, the caps' triangulation and the side patches
// then run on whatever points the bytes give, non-finite ones included. The
// parse never writes past the room its capacity gives, and the contour build
// makes one contour per polygon.
//
// Input: the outline bytes as the font engine writes them (polygon headers
// and curve records, 16.16 points, little-endian). The seeds were written by
// hand in this form: a square of lines, a circle of quadratic splines with a
// square hole, and a polygon whose size runs past the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/cQLOobarray.h"
#include "geometry/GlyphOutline.h"
#include "geometry/cExtrusion.h"
#include "platform/classlib/TryScope.h"
#include "scene/cGroup.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t bytes = static_cast<uint32_t>(size);
    const size_t capacity = static_cast<size_t>(GlyphOutlineCapacity(bytes));
    std::vector<float> x(capacity), y(capacity);
    std::vector<int32_t> kinds(capacity);
    int points = -1, contours = -1;
    const int parsed =
        ParseGlyphOutline(data, bytes, x.data(), y.data(), kinds.data(), points, contours);
    Check(points >= 0 && static_cast<size_t>(points) <= capacity && contours >= 0);
    if (!parsed) return 0;
    auto extrusion = std::make_unique<cExtrusion>(0);
    int built = 0;
    TryScope([&] {
        built = BuildGlyphContours(*extrusion->GetContours(), x.data(), y.data(), kinds.data(),
                                   points, contours);
    });
    if (built) Check(extrusion->GetContours()->GetSize() == contours);
    TryScope([&] {
        extrusion->Update();
        std::unique_ptr<cPart> mesh(extrusion->CreateMesh());
    });
    return 0;
}
