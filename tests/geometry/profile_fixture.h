// Helpers for the tests of surfaces built from a 2D profile: profiles from
// point lists, reversed lists, and the volume a mesh's faces enclose.
#pragma once

#include <vector>

#include "core/cVertArray.h"
#include "geometry/cMesh.h"
#include "mesh_fixture.h"

namespace profile_test {

struct XY {
    float x, y;
};

// The array resized to the points, x and y in channels 0 and 1.
inline void FillProfile(cVertArray& profile, const std::vector<XY>& points) {
    profile.SetSize(static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        profile.SetValue(0, static_cast<int>(i), points[i].x);
        profile.SetValue(1, static_cast<int>(i), points[i].y);
    }
}

template <class T> std::vector<T> Reversed(const std::vector<T>& v) {
    return std::vector<T>(v.rbegin(), v.rend());
}

// The volume the faces enclose, by the divergence theorem: positive when
// they face outward (counter-clockwise seen from outside).
inline double SignedVolume(const cMesh& mesh) {
    double volume = 0.0;
    for (const mesh_test::Face& f : mesh_test::Faces(mesh))
        for (size_t k = 1; k + 1 < f.size(); ++k) {
            Vector3 a, b, c, cross;
            mesh.GetVertices()->GetPoint(f[0], a);
            mesh.GetVertices()->GetPoint(f[k], b);
            mesh.GetVertices()->GetPoint(f[k + 1], c);
            b.Cross(c, cross);
            volume += a.Dot(cross) / 6.0;
        }
    return volume;
}

} // namespace profile_test
