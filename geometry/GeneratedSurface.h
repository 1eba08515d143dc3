// Steps that the generated surfaces (sphere, cylinder, cube, torus) share.
#pragma once

#include <cstdint>

#include "geometry/cMesh.h"

// a x b for counts (both at least 0) from outside parameters, held at
// INT64_MAX instead of overflowing.
int64_t CountProduct(int64_t a, int64_t b);

// Adds to the mesh's vertex and face formats the bits of the channels and
// components a generator writes (a loaded image brings formats of its own).
void EnsureFormats(cMesh& mesh, int vertexBits, int faceBits);

// sgn(c) |c|^e, with sgn giving -1, 0 or 1.
float SignedPower(float c, float e);

// The mesh's VRML between two comment lines at the indent.
void OutputCommentedVRML(cMesh& mesh, CStdioFile* file, int indent, cQLOobj* context,
                         const char* begin, const char* end);

// The plain triangulated copy of a generated mesh, updated; the caller's.
cPart* CreateUpdatedMesh(cMesh& mesh);
