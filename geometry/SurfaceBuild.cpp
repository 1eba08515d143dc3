// Steps shared by the surfaces of revolution and the swept surfaces.
#include "geometry/SurfaceBuild.h"

#include <algorithm>
#include <utility>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/cVertArray.h"
#include "geometry/TriangulateContours.h"
#include "geometry/cMesh.h"

// Gives the builders of turned and swept surfaces their common pieces: a limit on vertex counts,
// tests of a profile's direction and closure, and writers for strips, reversed faces and cap
// texture coordinates. The writers fill slots and leave the sizing of the arrays to the caller,
// except TriangulateProfile, where the triangulator sizes them.
int CheckedVertexCount(int64_t count) {
    if (count < 0 || count > kMaxMeshVertices) ThrowException();
    return static_cast<int>(count);
}

// Over a closed outline this is twice the signed area, positive when counter-clockwise with y up:
// (0, 0), (1, 0), (1, 1), (0, 1) sums to 2. No points or a missing channel gives 0.
double ShoelaceSum(const cVertArray& points, bool closing) {
    const int n = points.GetCount();
    if (n == 0 || !points.GetChannel(0) || !points.GetChannel(1)) return 0.0;
    double sum = 0.0;
    auto term = [&](int i, int j) {
        return static_cast<double>(points.GetValue(0, i)) * points.GetValue(1, j) -
               static_cast<double>(points.GetValue(0, j)) * points.GetValue(1, i);
    };
    for (int i = 0; i + 1 < n; ++i)
        sum += term(i, i + 1);
    if (closing) sum += term(n - 1, 0);
    return sum;
}

// The comparison is exact, with no tolerance, so ends that differ by rounding count as open; an
// empty array does not meet.
bool EndsMeet(const cVertArray& points, bool withZ) {
    const int n = points.GetCount();
    if (n == 0) return false;
    const int channels = withZ ? 3 : 2;
    for (int c = 0; c < channels; ++c) {
        if (!points.GetChannel(c)) return false;
        if (points.GetValue(c, 0) != points.GetValue(c, n - 1)) return false;
    }
    return true;
}

void WriteTriangle(cFaceArray& faces, int face, int a, int b, int c) {
    if (faces.GetComponent(0)) faces.SetValue(0, face, 3);
    faces.SetValue(1, face, static_cast<uint16_t>(a));
    faces.SetValue(2, face, static_cast<uint16_t>(b));
    faces.SetValue(3, face, static_cast<uint16_t>(c));
}

// Each row must hold count + 1 vertices. With upper 0, lower 3 and count 2, positive winding
// writes (0, 3, 4), (0, 4, 1), (1, 4, 5), (1, 5, 2).
void WriteStrip(cFaceArray& faces, int face, int upper, int lower, int count, bool positive) {
    for (int l = 0; l < count; ++l) {
        const int u = upper + l, w = lower + l;
        if (positive) {
            WriteTriangle(faces, face++, u, w, w + 1);
            WriteTriangle(faces, face++, u, w + 1, u + 1);
        } else {
            WriteTriangle(faces, face++, u, w + 1, w);
            WriteTriangle(faces, face++, u, u + 1, w + 1);
        }
    }
}

void ReverseFace(cFaceArray& faces, int face, int corners) {
    auto swap = [&](int i, int j) {
        const uint16_t a = faces.GetValue(i, face);
        faces.SetValue(i, face, faces.GetValue(j, face));
        faces.SetValue(j, face, a);
    };
    if (corners == 3) {
        swap(2, 3);
    } else if (corners == 4) {
        // Corners a, b, c, d become b, a, d, c, which is the same ring walked backwards.
        swap(1, 2);
        swap(3, 4);
    }
}

void FillCapTexCoords(cVertArray& vertices, int first, int count, int copyOffset, bool mirrored) {
    if (count <= 0 || !vertices.GetChannel(7) || !vertices.GetChannel(8)) return;
    float minX = vertices.GetValue(0, first), maxX = minX;
    float minY = vertices.GetValue(1, first), maxY = minY;
    for (int i = first + 1; i < first + count; ++i) {
        minX = std::min(minX, vertices.GetValue(0, i));
        maxX = std::max(maxX, vertices.GetValue(0, i));
        minY = std::min(minY, vertices.GetValue(1, i));
        maxY = std::max(maxY, vertices.GetValue(1, i));
    }
    const float width = maxX - minX, height = maxY - minY;
    for (int i = first; i < first + count; ++i) {
        // With x from 2 to 6, a vertex at 3 gets u = 0.25 and its mirrored copy 0.75; the test
        // keeps a flat box from dividing by zero.
        const float u = width > 0.0f ? (vertices.GetValue(0, i) - minX) / width : 0.0f;
        const float v = height > 0.0f ? (vertices.GetValue(1, i) - minY) / height : 0.0f;
        vertices.SetUV(i, u, v);
        if (copyOffset > 0) vertices.SetUV(i + copyOffset, mirrored ? 1.0f - u : u, v);
    }
}

void TriangulateProfile(cMesh& mesh, cVertArray& profile, int& vertices, int& faces) {
    cQLOobarray contours; // does not own the profile
    CObject* element = &profile;
    contours.Add(&element);
    // Unlike the overload that takes the mesh, this one leaves the mesh's vertices per face
    // unchanged.
    TriangulateContours(contours, *mesh.GetVertices(), *mesh.GetFaces(), mesh.GetFaceNormals(),
                        0.0f);
    vertices = mesh.GetVertexCount();
    faces = mesh.GetFaceCount();
}
