/*
 * Stateless helpers for meshes whose shape is computed from parameters; each works only on the
 * arguments it is given.
 */
#include "geometry/GeneratedSurface.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "core/WriteVRMLLine.h"
#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"

int64_t CountProduct(int64_t a, int64_t b) {
    // Dividing first tests for overflow without causing it; a zero count skips the test because it
    // cannot be a divisor.
    if (a != 0 && b > INT64_MAX / a) return INT64_MAX;
    return a * b;
}

void EnsureFormats(cMesh& mesh, int vertexBits, int faceBits) {
    cVertArray* v = mesh.GetVertices();
    cFaceArray* f = mesh.GetFaces();
    if (!v || !f) ThrowException();
    if ((v->GetFormat() & vertexBits) != vertexBits) v->SetFormat(v->GetFormat() | vertexBits);
    if ((f->GetFormat() & faceBits) != faceBits) f->SetFormat(f->GetFormat() | faceBits);
}

float SignedPower(float c, float e) {
    // A fractional power of a negative number is not a real number, so the power is taken of the
    // magnitude and the sign put back: c = -0.25 with e = 0.5 gives -0.5.
    const float sign = c > 0.0f ? 1.0f : (c < 0.0f ? -1.0f : 0.0f);
    return sign * std::pow(std::fabs(c), e);
}

void OutputCommentedVRML(cMesh& mesh, CStdioFile* file, int indent, cQLOobj* context,
                         const char* begin, const char* end) {
    std::string line;
    WriteVRMLLine(file, indent, line, "%s", begin);
    // The qualified call runs cMesh's own output even when the mesh's class overrides it.
    mesh.cMesh::OutputVRML(file, indent, context);
    WriteVRMLLine(file, indent, line, "%s", end);
}

cPart* CreateUpdatedMesh(cMesh& mesh) {
    // Owned here until Update has returned, so an exception from it frees the copy.
    std::unique_ptr<cPart> copy(mesh.cMesh::CreateMesh());
    copy->Update();
    return copy.release();
}
