// Helpers for the generated-surface tests: properties by id, archive round
// trips of a part, and the positions and faces of a mesh read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Vector3.h"
#include "core/cVertArray.h"
#include "core/core_fixture.h"
#include "geometry/cMesh.h"

namespace surface_test {

using Bytes = std::vector<uint8_t>;

inline int32_t GetInt(cQLOobj& object, int id) {
    int32_t v = -1;
    EXPECT_EQ(object.GetProperty(id, &v, 4), kPropertyOk) << id;
    return v;
}
inline float GetFloat(cQLOobj& object, int id) {
    float v = -1.0f;
    EXPECT_EQ(object.GetProperty(id, &v, 4), kPropertyOk) << id;
    return v;
}
inline void SetInt(cQLOobj& object, int id, int32_t v) {
    EXPECT_EQ(object.SetProperty(id, &v, 4), kPropertyOk) << id;
}
inline void SetFloat(cQLOobj& object, int id, float v) {
    EXPECT_EQ(object.SetProperty(id, &v, 4), kPropertyOk) << id;
}
inline void SetVector(cQLOobj& object, int id, const Vector3& v) {
    EXPECT_EQ(object.SetProperty(id, &v, 12), kPropertyOk) << id;
}
inline Vector3 GetVector(cQLOobj& object, int id) {
    Vector3 v;
    EXPECT_EQ(object.GetProperty(id, &v, 12), kPropertyOk) << id;
    return v;
}

inline Bytes StoreObject(CObject& object) {
    return core_test::Store([&](CArchive& ar) { ar.WriteObject(&object); });
}

// The object the bytes hold, read as the class given; the archive's
// exceptions pass on.
template <class T> std::unique_ptr<T> LoadObject(const Bytes& bytes, const CRuntimeClass* type) {
    std::unique_ptr<T> out;
    core_test::Load(bytes, [&](CArchive& ar) { out.reset(static_cast<T*>(ar.ReadObject(type))); });
    return out;
}
#define LOAD_OBJECT(T, bytes) surface_test::LoadObject<T>(bytes, RUNTIME_CLASS(T))

inline Vector3 Point(const cMesh& mesh, int vertex) {
    Vector3 p;
    mesh.GetVertices()->GetPoint(vertex, p);
    return p;
}

inline std::vector<Vector3> Points(const cMesh& mesh) {
    std::vector<Vector3> out;
    for (int i = 0; i < mesh.GetVertexCount(); ++i)
        out.push_back(Point(mesh, i));
    return out;
}

inline bool SameBits(const Vector3& a, const Vector3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace surface_test
