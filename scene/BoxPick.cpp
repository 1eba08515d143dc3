// Pick tests of boxes through a view's projection. Edges are cut at the near
// plane before they are projected: a point behind the eye would project
// mirrored and pick (or miss) at random.
#include "scene/BoxPick.h"

#include <cmath>

#include "scene/cFilmpack.h"

namespace {
// Corner index pairs. The two ends of an edge differ in one bit of the index, so the table depends
// on the corner order of GetCorners.
constexpr int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                               {7, 6}, {6, 4}, {2, 6}, {0, 4}, {1, 5}, {3, 7}};

void TransformCorners(const BoundingBox& box, const Matrix4& matrix, Vector3 (&out)[8]) {
    Vector3 c[8];
    box.GetCorners(c);
    for (int i = 0; i < 8; ++i)
        matrix.TransformPoint(c[i], out[i]);
}
} // namespace

bool ClipAtNear(float nearDistance, Vector3& a, Vector3& b) {
    if (a.z < nearDistance && b.z < nearDistance) return false;
    if (a.z >= nearDistance && b.z >= nearDistance) return true;
    // A reference, so the cut changes the caller's end point; the end ahead is only read.
    Vector3& behind = a.z < nearDistance ? a : b;
    const Vector3& ahead = a.z < nearDistance ? b : a;
    // The ends lie on different sides here, so the divisor is above zero. With near 1 and z from
    // -1 to 3, t is 2 / 4 = 0.5.
    const float t = (nearDistance - behind.z) / (ahead.z - behind.z);
    behind.Set(behind.x + t * (ahead.x - behind.x), behind.y + t * (ahead.y - behind.y),
               nearDistance);
    return true;
}

bool ContainsEye(const BoundingBox& box, const Matrix4& matrix) {
    // Tested before inverting, since a matrix that flattens space has no usable inverse.
    if (std::fabs(matrix.Determinant()) < 1e-24f) return false;
    Matrix4 inverse;
    matrix.Invert(inverse);
    // The eye is taken back into the box's own space, where the box is axis-aligned and plain
    // range tests are enough.
    Vector3 eye;
    inverse.TransformPoint(Vector3(0.0f, 0.0f, 0.0f), eye);
    return eye.x >= box.min.x && eye.x <= box.max.x && eye.y >= box.min.y && eye.y <= box.max.y &&
           eye.z >= box.min.z && eye.z <= box.max.z;
}

int HitTestBoxEdges(const BoundingBox& box, cFilmpack* view, const Matrix4& matrix,
                    const Vector3& pick) {
    Vector3 c[8];
    TransformCorners(box, matrix, c);
    for (const auto& e : kEdges) {
        // Copies, because clipping moves an end and each corner is shared by three edges.
        Vector3 a = c[e[0]], b = c[e[1]];
        if (!ClipAtNear(view->GetNearDistance(), a, b)) continue;
        Vector3 sa, sb;
        view->ProjectPoint(a, sa);
        view->ProjectPoint(b, sb);
        if (pick.IsNearSegment2D(sa, sb, 3.0f)) return 1;
    }
    return 0;
}

int HitTestBoxProjectedRect(const BoundingBox& box, cFilmpack* view, const Matrix4& matrix,
                            const Vector3& pick) {
    // Around the eye the clipped edges need not enclose the pick point, so this case is settled
    // before any projection.
    if (ContainsEye(box, matrix)) return 1;
    Vector3 c[8];
    TransformCorners(box, matrix, c);
    bool any = false;
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    auto extend = [&](const Vector3& p) {
        Vector3 s;
        view->ProjectPoint(p, s);
        // The first point sets all four bounds; starting from the zeros would stretch the
        // rectangle to the screen origin.
        if (!any) {
            x0 = x1 = s.x, y0 = y1 = s.y, any = true;
            return;
        }
        x0 = s.x < x0 ? s.x : x0;
        x1 = s.x > x1 ? s.x : x1;
        y0 = s.y < y0 ? s.y : y0;
        y1 = s.y > y1 ? s.y : y1;
    };
    for (const auto& e : kEdges) {
        Vector3 a = c[e[0]], b = c[e[1]];
        if (!ClipAtNear(view->GetNearDistance(), a, b)) continue;
        extend(a);
        extend(b);
    }
    // When every edge lies before the near plane nothing was projected, and the box is missed.
    return any && pick.x >= x0 && pick.x <= x1 && pick.y >= y0 && pick.y <= y1 ? 1 : 0;
}
