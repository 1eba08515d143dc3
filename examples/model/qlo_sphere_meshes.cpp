// A sample host of the object model that writes the geometry of the render
// sample: a group holding a floor (material 0) at y = -100 and two spheres
// (materials 1 and 2) of radius 100 at x = -150 and 150, as meshes, saved
// as an object stream. The renderer's defaults (near plane 384, far 48384,
// shadow-map biases of a few units) suit scenes of hundreds of units. The render sample loads it
// through the exports, which do not make meshes yet.
//   qlo_sphere_meshes [output.qlo]      (default: spheres.qlo)
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/Vector3.h"
#include "core/cFaceArray.h"
#include "core/cVertArray.h"
#include "geometry/cMesh.h"
#include "platform/classlib/CException.h"
#include "quilo20.h"
#include "scene/cGroup.h"

namespace {
constexpr int kPositionNormal = 2 | 8; // vertex format: position, normal
constexpr int kQuadFaces = 1 | 4;      // face format: corner count, four corners
constexpr int kFaceNormals = 8;

void SetQuad(cMesh& mesh, int face, const int (&corners)[4]) {
    cFaceArray* f = mesh.GetFaces();
    f->SetValue(0, face, 4);
    for (int k = 0; k < 4; ++k)
        f->SetValue(1 + k, face, static_cast<uint16_t>(corners[k]));
}

// A latitude-longitude sphere of quads with vertex normals.
cMesh* Sphere(const Vector3& centre, float radius, int32_t material) {
    const int rings = 24, segments = 36;
    auto* mesh = new cMesh(kPositionNormal, kQuadFaces, kFaceNormals, (rings + 1) * (segments + 1),
                           rings * segments);
    const float pi = 3.14159265f;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j) {
            const float t = pi * float(i) / rings, p = 2 * pi * float(j) / segments;
            const Vector3 n(std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p));
            const int v = i * (segments + 1) + j;
            mesh->GetVertices()->SetPoint(v, centre + n * radius);
            mesh->GetVertices()->SetNormal(v, n);
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const int a = i * (segments + 1) + j, b = a + segments + 1;
            SetQuad(*mesh, i * segments + j, {a, a + 1, b + 1, b});
        }
    mesh->SetProperty(PROPERTY_PART_MATERIAL_ID, &material, 4);
    mesh->Update();
    return mesh;
}

// A square floor at the height, facing up.
cMesh* Floor(float y, float half, int32_t material) {
    auto* mesh = new cMesh(kPositionNormal, kQuadFaces, kFaceNormals, 4, 1);
    const float xz[4][2] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
    for (int v = 0; v < 4; ++v) {
        mesh->GetVertices()->SetPoint(v, Vector3(xz[v][0], y, xz[v][1]));
        mesh->GetVertices()->SetNormal(v, Vector3(0.0f, 1.0f, 0.0f));
    }
    SetQuad(*mesh, 0, {0, 1, 2, 3});
    mesh->SetProperty(PROPERTY_PART_MATERIAL_ID, &material, 4);
    mesh->Update();
    return mesh;
}

void AddPart(cGroup& parent, cPart* part) {
    auto* group = new cGroup(1);
    group->SetPart(part);
    part->SetGroup(group);
    parent.AddChild(group);
}
} // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "spheres.qlo";
    QLOSESSION session = nullptr;
    if (QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0) != QLO_OK) return 1;
    int status = 1;
    try {
        cGroup geometry(1);
        AddPart(geometry, Floor(-100.0f, 800.0f, 0));
        AddPart(geometry, Sphere(Vector3(-150.0f, 0.0f, 0.0f), 100.0f, 1));
        AddPart(geometry, Sphere(Vector3(150.0f, 0.0f, 0.0f), 100.0f, 2));
        geometry.UpdateBBox();
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (QLO_ObjectSaveFile(session, fd, &geometry) == QLO_OK) status = 0;
            ::close(fd);
        }
    } catch (CException* e) {
        e->Delete();
    }
    if (status != 0) std::fprintf(stderr, "qlo_sphere_meshes: could not write %s\n", path);
    QLO_SessionFinish(session);
    return status;
}
