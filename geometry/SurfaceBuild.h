// Steps shared by the surfaces built by turning or sweeping a profile: the
// vertex limit checked in 64 bits, strips of triangle pairs between two rows
// of vertices, reversed cap faces, cap texture coordinates over a box, and
// the profile's region triangulated as a cap.
#pragma once

#include <cstdint>

class cFaceArray;
class cMesh;
class cVertArray;

// The count as an int; more than a mesh may hold (or less than 0) raises
// cQLOException.
int CheckedVertexCount(int64_t count);

// The shoelace sum of the points' x and y over consecutive points, plus the
// closing term from the last point to the first when closing.
double ShoelaceSum(const cVertArray& points, bool closing);

// Whether the first and last points are equal in x and y (and z when asked).
bool EndsMeet(const cVertArray& points, bool withZ);

// The 2 count triangles between the row starting at vertex upper and the row
// starting at vertex lower, from face on: positive winding (u, w, w + 1) and
// (u, w + 1, u + 1), else (u, w + 1, w) and (u, u + 1, w + 1). Component 0
// gets 3 when the face array has it.
void WriteStrip(cFaceArray& faces, int face, int upper, int lower, int count, bool positive);

// One triangle, with its corner count when the face array has one.
void WriteTriangle(cFaceArray& faces, int face, int a, int b, int c);

// A triangle's second and third corners swap; a quadrilateral's first and
// second, and its third and fourth.
void ReverseFace(cFaceArray& faces, int face, int corners);

// Texture coordinates over the box of vertices first .. first + count - 1:
// ((x - min x) / width, (y - min y) / height), 0 on an axis of no extent.
// Vertex first + i + mirrorOffset (when mirrorOffset > 0) gets (1 - u, v)
// when mirrored, else the same pair.
void FillCapTexCoords(cVertArray& vertices, int first, int count, int copyOffset, bool mirrored);

// The profile's region at z = 0 written into the mesh's arrays, as the
// triangulator fills it; answers the vertex and face counts.
void TriangulateProfile(cMesh& mesh, cVertArray& profile, int& vertices, int& faces);
