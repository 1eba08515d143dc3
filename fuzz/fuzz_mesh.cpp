// Loads a mesh from arbitrary archive bytes, then runs what a host may ask of
// it: Update, drawing and picking through a view without a device context
// (plain and under a lattice), every operation code, CreateMesh and VRML
// output. Each step
// either succeeds or raises a class-library exception; a mesh that Update
// accepts keeps every corner below its vertex count through every step.
//
// Input: the archive image of a cMesh as the object stream stores it. The
// seeds in fuzz/seeds/fuzz_mesh (also among the fuzz_archive seeds) are
// meshes built with cMesh and stored through CArchive by a one-off program
// of this library, updated first: mixed quads and a triangle with normals,
// texture coordinates and face material ids; two triangles of vertices per
// face 3; a generated surface's image holding only the formats. The seeds
// cSphere (seam, level 2, radii (1, 2, 1)), cCylinder (6 segments, 2 rings,
// 3 lobes), cCube (n = 2, side materials 1-6), cTorus (6 x 4) and cMeshGrid
// (a 2 x 3 grid stored with its points) were stored the same way from the
// surfaces: but for the grid they hold only parameters, so the Update here
// takes levels, counts and radii from the input bytes. cSOR and cSweep were
// stored the same way. The mesh and surface tests load each and store it
// back byte for byte, and so do the API tests for every seed of this target.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/cFaceArray.h"
#include "core/cVertArray.h"
#include "geometry/MeshArrays.h"
#include "geometry/cMesh.h"
#include "platform/classlib/classlib.h"
#include "scene/cFilmpack.h"
#include "scene/cShaper.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// After a step that succeeded on a well-formed mesh, it is still well formed.
// One view of the arrays serves every face (as IsFaceValid would build one
// per face), so that a mesh at the vertex limit is checked in linear time.
void CheckWellFormed(const cMesh& mesh) {
    Check(mesh.GetVertexCount() <= kMaxMeshVertices);
    const MeshView view(mesh);
    for (int f = 0; f < mesh.GetFaceCount(); ++f)
        Check(view.IsValid(f));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<cMesh> mesh;
    {
        CMemFile file(data, static_cast<unsigned>(size));
        CExceptionPtr failure = TryScope([&] {
            CArchive archive(&file, CArchive::load, 512);
            mesh.reset(static_cast<cMesh*>(archive.ReadObject(RUNTIME_CLASS(cMesh))));
        });
    }
    if (!mesh) return 0;
    // No inline files: the VRML goes to one discarded stream.
    const int32_t off = 0;
    mesh->SetProperty(PROPERTY_VRML_INLINE, &off, 4);
    std::FILE* sink = std::fopen("/dev/null", "w");
    if (!sink) return 0;
    {
        CStdioFile out(sink);
        const bool updated = TryScope([&] { mesh->Update(); }) == nullptr;
        if (updated) CheckWellFormed(*mesh);
        CExceptionPtr drawn = TryScope([&] {
            cFilmpack view;
            view.SetProjection(10.0f, 10.0f, 16.0f, 16.0f);
            view.SetClipDistances(0.5f, 100.0f);
            Matrix4 identity;
            identity.SetIdentity();
            const int32_t on = 1;
            view.SetProperty(PROPERTY_VIEW_SHOW_NORMALS, &on, 4);
            const POINT at{16, 16};
            for (int pass = 0; pass < 2; ++pass) {
                mesh->DrawWire(&view, identity, identity);
                mesh->HitTest(&view, at, identity, identity, nullptr);
                view.PushShaper()->InitRestLattice(); // a lattice for the second pass
            }
            view.ClearShapers();
        });
        for (int32_t code = 0; code <= 8; ++code) {
            MeshOperationRecord request;
            request.code = code;
            const bool done = TryScope([&] { mesh->Operation(request); }) == nullptr;
            if (updated && done) CheckWellFormed(*mesh);
        }
        CExceptionPtr copied = TryScope([&] {
            std::unique_ptr<cPart> copy(mesh->CreateMesh());
            if (updated) CheckWellFormed(static_cast<const cMesh&>(*copy));
        });
        CExceptionPtr written = TryScope([&] { mesh->OutputVRML(&out, 0, nullptr); });
    }
    std::fclose(sink);
    return 0;
}
