// Helpers for the geometry tests: paths made from point lists and the points
// of vertex arrays.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/Vector3.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/cPath.h"

namespace geometry_test {

struct P {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Fills the path's points and kind words (z ignored by a 2D path).
inline void Fill(cPath& path, std::initializer_list<P> points,
                 std::initializer_list<uint16_t> kinds) {
    cVertArray* v = path.GetPoints();
    v->SetSize(static_cast<int>(points.size()));
    const bool is3D = path.Is3D();
    int i = 0;
    for (const P& p : points) {
        v->SetValue(0, i, p.x);
        v->SetValue(1, i, p.y);
        if (is3D) v->SetValue(2, i, p.z);
        ++i;
    }
    cQLOwordarray* k = path.GetKinds();
    k->SetSize(0);
    for (uint16_t kind : kinds)
        k->Add(&kind);
}

inline std::unique_ptr<cPath> MakePath(int format, std::initializer_list<P> points,
                                       std::initializer_list<uint16_t> kinds) {
    auto path = std::make_unique<cPath>(format);
    Fill(*path, points, kinds);
    return path;
}

// The points of an array with x and y; z is 0 without a z channel.
inline std::vector<Vector3> Points(const cVertArray& v) {
    std::vector<Vector3> out;
    const bool hasZ = v.GetChannel(2) != nullptr;
    for (int i = 0; i < v.GetCount(); ++i)
        out.emplace_back(v.GetValue(0, i), v.GetValue(1, i), hasZ ? v.GetValue(2, i) : 0.0f);
    return out;
}

inline void ExpectPoints(const cVertArray& v, const std::vector<Vector3>& expect,
                         float tolerance = 1e-6f) {
    EXPECT_EQ(v.GetFormat(), 2);
    const std::vector<Vector3> got = Points(v);
    ASSERT_EQ(got.size(), expect.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, expect[i].x, tolerance) << "point " << i;
        EXPECT_NEAR(got[i].y, expect[i].y, tolerance) << "point " << i;
        EXPECT_NEAR(got[i].z, expect[i].z, tolerance) << "point " << i;
    }
}

} // namespace geometry_test
