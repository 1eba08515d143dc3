// Helpers for the extrusion, glyph and paragraph tests: extrusions of
// polygon contours and archive round trips through memory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "geometry/cExtrusion.h"
#include "geometry/cPath.h"

namespace extrusion_test {

struct XY {
    float x, y;
};
using Polygon = std::vector<XY>;

// A closed straight contour through the points, its last point back on the first.
inline void FillPolygon(cPath& path, const Polygon& points) {
    cVertArray* v = path.GetPoints();
    cQLOwordarray* k = path.GetKinds();
    const int n = static_cast<int>(points.size()) + 1;
    v->SetSize(n);
    k->SetSize(n);
    for (int i = 0; i < n; ++i) {
        const XY& p = points[static_cast<size_t>(i) % points.size()];
        v->SetValue(0, i, p.x);
        v->SetValue(1, i, p.y);
        const uint16_t kind = i == 0 ? PATH_MOVE_LINE : PATH_LINE;
        k->SetAt(i, &kind);
    }
    path.SetClosed(1);
}

// An axis-aligned square, counter-clockwise (or clockwise) from its lower left.
inline Polygon Square(float x0, float y0, float side, bool clockwise = false) {
    if (clockwise) return {{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}};
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

inline cPath* ContourOf(const cExtrusion& e, int i) {
    return static_cast<cPath*>(e.GetContours()->GetArray().GetAt(i));
}

// An extrusion of the polygons (an empty polygon stays a contour without points).
inline std::unique_ptr<cExtrusion> MakeExtrusion(const std::vector<Polygon>& polygons) {
    auto e = std::make_unique<cExtrusion>(static_cast<int>(polygons.size()));
    for (size_t i = 0; i < polygons.size(); ++i)
        if (!polygons[i].empty()) FillPolygon(*ContourOf(*e, static_cast<int>(i)), polygons[i]);
    return e;
}

inline std::vector<int> Words(const cQLOwordarray* words) {
    std::vector<int> out;
    for (int i = 0; words && i < words->GetSize(); ++i) {
        uint16_t w = 0;
        words->GetAt(i, &w);
        out.push_back(w);
    }
    return out;
}

// Stores the object and loads it back as a new object of the class.
template <class T> std::unique_ptr<T> RoundTrip(T& object, const CRuntimeClass* cls) {
    const std::vector<uint8_t> bytes =
        core_test::Store([&](CArchive& ar) { ar.WriteObject(&object); });
    std::unique_ptr<T> loaded;
    core_test::Load(bytes,
                    [&](CArchive& ar) { loaded.reset(static_cast<T*>(ar.ReadObject(cls))); });
    return loaded;
}

// The position of a run of bytes in an image (the image's size when absent).
inline size_t Find(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& run) {
    for (size_t i = 0; i + run.size() <= bytes.size(); ++i)
        if (std::equal(run.begin(), run.end(), bytes.begin() + static_cast<long>(i))) return i;
    return bytes.size();
}

inline std::vector<uint8_t> Words32(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        core_test::PutU32(out, w);
    return out;
}

} // namespace extrusion_test
