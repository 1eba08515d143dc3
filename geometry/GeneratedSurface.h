// Steps that the generated surfaces (sphere, cylinder, cube, torus) share.
#pragma once

#include "geometry/cMesh.h"

// sgn(c) |c|^e, with sgn giving -1, 0 or 1.
float SignedPower(float c, float e);

// The mesh's VRML between two comment lines at the indent.
void OutputCommentedVRML(cMesh& mesh, CStdioFile* file, int indent, cQLOobj* context,
                         const char* begin, const char* end);

// The plain triangulated copy of a generated mesh, updated; the caller's.
cPart* CreateUpdatedMesh(cMesh& mesh);
