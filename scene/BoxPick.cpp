// Pick tests of boxes through a view's projection.
#include "scene/BoxPick.h"

#include "scene/cFilmpack.h"

namespace {
void ProjectCorners(const BoundingBox& box, cFilmpack* view, const Matrix4& matrix,
                    Vector3 (&screen)[8]) {
    Vector3 c[8];
    box.GetCorners(c);
    for (int i = 0; i < 8; ++i) {
        Vector3 t;
        matrix.TransformPoint(c[i], t);
        view->ProjectPoint(t, screen[i]);
    }
}
} // namespace

int HitTestBoxEdges(const BoundingBox& box, cFilmpack* view, const Matrix4& matrix,
                    const Vector3& pick) {
    Vector3 s[8];
    ProjectCorners(box, view, matrix, s);
    constexpr int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                   {7, 6}, {6, 4}, {2, 6}, {0, 4}, {1, 5}, {3, 7}};
    for (const auto& e : kEdges)
        if (pick.IsNearSegment2D(s[e[0]], s[e[1]], 3.0f)) return 1;
    return 0;
}

int HitTestBoxProjectedRect(const BoundingBox& box, cFilmpack* view, const Matrix4& matrix,
                            const Vector3& pick) {
    Vector3 s[8];
    ProjectCorners(box, view, matrix, s);
    float x0 = s[0].x, x1 = s[0].x, y0 = s[0].y, y1 = s[0].y;
    for (const Vector3& p : s) {
        x0 = p.x < x0 ? p.x : x0;
        x1 = p.x > x1 ? p.x : x1;
        y0 = p.y < y0 ? p.y : y0;
        y1 = p.y > y1 ? p.y : y1;
    }
    return pick.x >= x0 && pick.x <= x1 && pick.y >= y0 && pick.y <= y1 ? 1 : 0;
}
