// Topology edits of an indexed mesh over its vertex, face and face-normal
// arrays: welding coincident vertices, giving every corner its own vertex,
// consistent winding, reversal and splitting faces at their centres.
//
// A face's vertex count is the mesh's vertices per face when that is not 0,
// else the face's component 0; its corners are components 1 to 4. Every
// operation first checks the whole mesh (CheckMeshFaces) and raises
// cQLOException, changing nothing, when it is bad.
#pragma once

#include <cstdint>
#include <memory>

class cFaceArray;
class cVertArray;

// The most vertices a mesh holds: face corners are 16-bit indices.
constexpr int kMaxMeshVertices = 65535;

// Raises cQLOException unless vertices per face is 0, 3 or 4, every face has
// 3 or 4 vertices, the face array holds the corner components those need and
// every corner indexes a vertex.
void CheckMeshFaces(const cVertArray& vertices, const cFaceArray& faces, int verticesPerFace);

// Merges each vertex into the first earlier one whose position is within
// 1e-6 on each axis and whose position hash (WeldHashBucket) is equal; the
// survivors keep every channel of their first occurrence and are packed in
// order, and the corners are renumbered. Face normals, vertices per face and
// the face count stay.
void WeldVertices(cVertArray& vertices, cFaceArray& faces, int verticesPerFace);

// The bucket of a position among `buckets`: 103 x + 1070 y + 97 z in float,
// truncated toward zero to 64 bits (a non-finite sum counts as 0), made
// non-negative, modulo the bucket count (3 n + 333 for n vertices).
uint32_t WeldHashBucket(float x, float y, float z, uint32_t buckets);

// A new vertex array of the same format with one vertex per face corner, in
// face and corner order, each a copy of the corner's old vertex; the corners
// are renumbered only once the new array is complete, so a failure (more
// than kMaxMeshVertices corners, or an allocation) leaves the mesh as it was
// and passes on. The caller puts the answer in place of the old array.
std::unique_ptr<cVertArray> UnshareVertices(const cVertArray& vertices, cFaceArray& faces,
                                            int verticesPerFace);

// Walks each set of edge-connected faces breadth first from its first face
// and reverses every face that runs along a shared edge in the same direction
// as the face it was reached from. The neighbour across edge (A, B) is the
// latest face, other than the current one, whose corners include A and B.
void OrientFaces(const cVertArray& vertices, cFaceArray& faces, int verticesPerFace);

// Reverses every face's corner order.
void ReverseFaces(const cVertArray& vertices, cFaceArray& faces, int verticesPerFace);

// Splits every face into a fan of triangles around a new vertex at its
// centre (positions only): face i keeps (A, B, centre) and the faces from the
// old face count on take the fan's other triangles, with face components 7
// to 14 copied; per-face counts become 3. The face-normal array, when given,
// is sized to the new face count. Nothing happens (answer false) when
// vertices per face is 4; more than kMaxMeshVertices vertices afterwards is
// refused first. The caller then rebuilds what depends on the faces.
bool SplitFacesAtCentre(cVertArray& vertices, cFaceArray& faces, cVertArray* faceNormals,
                        int verticesPerFace);
