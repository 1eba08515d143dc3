// Helpers for the mesh tests: meshes made from point and face lists, and
// the faces read back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/Vector3.h"
#include "core/cFaceArray.h"
#include "core/cQLOobarray.h"
#include "core/cVertArray.h"
#include "geometry/cMesh.h"
#include "scene/cMaterial.h"
#include "scene/cScene.h"

namespace mesh_test {

constexpr int kXYZ = 2;
constexpr int kXYZNormal = 2 | 8;
constexpr int kFaceCountAndQuads = 1 | 4; // component 0 and corners 1-4
constexpr int kFaceTriangles = 2;
constexpr int kFaceNormals = 8;

using Face = std::vector<int>; // 3 or 4 corners

// A point from plain numbers.
struct P {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline Vector3 V(float x, float y, float z) {
    return Vector3(x, y, z);
}

// A mesh of the formats with the points and faces; component 0 holds each
// face's size when the face format has it.
inline std::unique_ptr<cMesh> MakeMesh(const std::vector<P>& points, const std::vector<Face>& faces,
                                       int vertexFormat = kXYZ, int faceFormat = kFaceCountAndQuads,
                                       int normalFormat = kFaceNormals) {
    auto mesh =
        std::make_unique<cMesh>(vertexFormat, faceFormat, normalFormat,
                                static_cast<int>(points.size()), static_cast<int>(faces.size()));
    for (size_t i = 0; i < points.size(); ++i)
        mesh->GetVertices()->SetPoint(static_cast<int>(i),
                                      V(points[i].x, points[i].y, points[i].z));
    cFaceArray* f = mesh->GetFaces();
    for (size_t i = 0; i < faces.size(); ++i) {
        const int face = static_cast<int>(i);
        if (f->GetComponent(0)) f->SetValue(0, face, static_cast<uint16_t>(faces[i].size()));
        for (size_t k = 0; k < faces[i].size(); ++k)
            f->SetValue(1 + static_cast<int>(k), face, static_cast<uint16_t>(faces[i][k]));
    }
    return mesh;
}

// The unit square in z = 0 as one quad (0, 1, 2, 3), clockwise from +z.
inline std::unique_ptr<cMesh> UnitQuad(int vertexFormat = kXYZ) {
    return MakeMesh({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 1, 2, 3}}, vertexFormat);
}

// The corners of every face, sizes from the mesh.
inline std::vector<Face> Faces(const cMesh& mesh) {
    std::vector<Face> out;
    for (int f = 0; f < mesh.GetFaceCount(); ++f) {
        Face face;
        for (int k = 0; k < mesh.GetFaceSize(f); ++k)
            face.push_back(mesh.GetFaces()->GetValue(1 + k, f));
        out.push_back(face);
    }
    return out;
}

inline void SetMaterialIds(cMesh& mesh, std::initializer_list<int> ids) {
    cFaceArray* f = mesh.GetFaces();
    f->SetFormat(f->GetFormat() | 8);
    int i = 0;
    for (int id : ids)
        f->SetValue(kMeshComponentMaterial, i++, static_cast<uint16_t>(id));
}

inline void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A scene of plain materials; material 1 is textured.
struct MaterialScene {
    explicit MaterialScene(int count = 3) {
        for (int i = 0; i < count; ++i) {
            CObject* material = new cMaterial(nullptr);
            scene.GetMaterials()->Add(&material);
        }
        const int32_t textured = 0x10;
        scene.GetMaterial(1)->SetProperty(PROPERTY_MATERIAL_FLAGS, &textured, 4);
    }
    cScene scene{1};
};

} // namespace mesh_test
