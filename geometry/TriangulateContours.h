// Even-odd filling of planar contours with triangles and quadrilaterals.
#pragma once

class cFaceArray;
class cMesh;
class cQLOobarray;
class cVertArray;

// The most vertices a triangulation may write: face indices are 16-bit words.
constexpr int kMaxTriangulationVertices = 65535;

// Fills the region that the closed contours (cVertArray elements of the
// object array; x and y channels read, a last point equal to the first is
// dropped, elements of other classes are skipped) bound by the even-odd rule.
// A plane sweep in increasing y cuts the region into trapezoids between
// neighbouring active edges, cutting them also where edges cross; each becomes
// one quadrilateral or, where it narrows to a point, one triangle, wound
// clockwise seen from +z.
//
// The vertex array is rewritten with (x, y, z) in channels 0 to 2 (it must
// hold x, y and z), the face array with 3 or 4 in component 0 and the indices
// in components 1 to 4 (it must hold components 0 and 1 to 4, format bits 1
// and 4); the face-normal array, when given, is only sized to the face count.
// An empty contour array changes nothing. Input that is refused (a target
// array lacking those channels, a non-finite coordinate, more than
// kMaxTriangulationVertices points or written vertices) raises cQLOException
// and leaves the vertex and face counts 0; so does any other exception on the
// way, which passes on.
void TriangulateContours(const cQLOobarray& contours, cVertArray& vertices, cFaceArray& faces,
                         cVertArray* faceNormals, float z);

// The same fill written into the mesh's vertex, face and face-normal arrays;
// the mesh's faces then carry their own corner counts (vertices per face 0)
// and its Update computes the box and face normals. A refusal leaves the
// mesh with no vertices and no faces.
void TriangulateContours(const cQLOobarray& contours, cMesh& mesh, float z);
