// How cMesh's topology operations (cMesh::Operation, codes 0 to 4) work.
// Each first checks the whole mesh (cMesh::CheckFaces) and raises
// cQLOException, changing nothing, when it is malformed. A face's vertex
// count is the mesh's vertices per face when that is not 0, else the face's
// component 0; its corners are components 1 to 4.
//
// - WeldVertices: each vertex joins the first earlier surviving vertex
//   (record) whose position is within 1e-6 on each axis and whose position
//   hash (WeldHashBucket) is equal; the records keep every channel of their
//   first occurrence and are packed in order, and the corners are
//   renumbered. Face normals, vertices per face and the face count stay.
// - UnshareVertices: a new vertex array of the same format with one vertex
//   per face corner, in face and corner order; the corners are renumbered
//   only once it is complete, so a failure (more than kMaxMeshVertices
//   corners, or an allocation) leaves the mesh as it was and passes on.
// - OrientFaces: breadth-first over each set of edge-connected faces from its
//   first face, reversing every face that runs along a shared edge in the
//   same direction as the face it was reached from. The neighbour across
//   edge (A, B) is the latest face, other than the current one, whose corners
//   include A and B.
// - ReverseFaces: every face's corner order reversed.
// - SplitFacesAtCentre: nothing when vertices per face is 4; else every face
//   becomes a fan of triangles around a new vertex at its centre (positions
//   only): face i keeps (A, B, centre), the faces from the old face count on
//   take the fan's other triangles with face components 7 to 14 copied, and
//   per-face counts become 3; more than kMaxMeshVertices vertices afterwards
//   are refused first. The mesh's virtual Update then rebuilds what depends
//   on the faces (a generated surface rebuilds itself).
#pragma once

#include <cstdint>

// The most vertices a mesh holds: face corners are 16-bit indices.
constexpr int kMaxMeshVertices = 65535;

// The bucket of a position among `buckets`: 103 x + 1070 y + 97 z in float,
// truncated toward zero to 64 bits (a non-finite sum counts as 0), made
// non-negative, modulo the bucket count (3 n + 333 for n vertices).
uint32_t WeldHashBucket(float x, float y, float z, uint32_t buckets);
