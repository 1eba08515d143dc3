// What the scene graph asks of the mesh class when it merges a subtree into
// one mesh: moving a mesh's vertices and appending one mesh to another. The
// mesh module of the geometry folder fills these at load; until then both
// are null and a merge that needs them raises the model's exception.
#pragma once

struct Matrix4;
class cPart;

struct MeshMergeHooks {
    // Every vertex position of the mesh through the matrix.
    void (*transformVertices)(cPart* mesh, const Matrix4& matrix);
    // Appends the source mesh's vertices and triangles behind the target's.
    void (*appendMesh)(cPart* target, cPart* source);
};

const MeshMergeHooks& GetMeshMergeHooks();
void SetMeshMergeHooks(const MeshMergeHooks& hooks);
