// Traced outlines as extrusion contours.
#include "geometry/TracedContours.h"

#include <cstdint>

#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/cPath.h"

namespace {

// Turns traced chains into closed curve paths by refilling the paths already in the contour list,
// index by index, then deleting the surplus. No path is created here, so the list must start with
// enough of them, and the unchecked cast needs every element to be a cPath.
cPath* contourAt(const cQLOobarray& contours, int k) {
    CObject* element = nullptr;
    contours.GetAt(k, &element);
    return static_cast<cPath*>(element);
}

} // namespace

void buildOutlinePath(cPath* path, const OutlineChain& chain) {
    path->SetClosed(1);
    cVertArray* points = path->GetPoints();
    cQLOwordarray* kinds = path->GetKinds();
    const int count = static_cast<int>(chain.size());
    points->SetSize(count);
    kinds->SetSize(count);
    for (int i = 0; i < count; ++i) {
        points->SetValue(0, i, chain[static_cast<size_t>(i)].x);
        points->SetValue(1, i, chain[static_cast<size_t>(i)].y);
        const uint16_t kind = i == 0 ? PATH_MOVE_CURVE : PATH_CURVE;
        kinds->SetAt(i, &kind);
    }
    path->SetClosed(1);
    path->SetCurveSegments(kTracedCurveSegments);
}

void fillTracedContours(cQLOobarray& contours, const TracedOutlines& outlines) {
    const int used = static_cast<int>(outlines.size());
    for (int k = 0; k < used; ++k) {
        buildOutlinePath(contourAt(contours, k), outlines[static_cast<size_t>(k)]);
    }
    // Going from the back keeps the lower indices valid while elements are removed. The pointer is
    // fetched before RemoveAt, since the path is deleted separately from its slot.
    for (int k = contours.GetSize() - 1; k >= used; --k) {
        cPath* path = contourAt(contours, k);
        contours.RemoveAt(k);
        delete path;
    }
    contours.SetSize(used);
}
