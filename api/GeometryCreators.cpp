// The action list's geometry creators: each makes one part and registers it,
// so that while recording its creation can be undone; and the mesh
// operations, which are never recorded.
#include <memory>

#include "api/cActionList.h"
#include "core/Vector3.h"
#include "geometry/cCube.h"
#include "geometry/cCylinder.h"
#include "geometry/cExtrusion.h"
#include "geometry/cMesh.h"
#include "geometry/cMeta.h"
#include "geometry/cParagraph.h"
#include "geometry/cPatch.h"
#include "geometry/cPath.h"
#include "geometry/cSOR.h"
#include "geometry/cSphere.h"
#include "geometry/cSweep.h"
#include "geometry/cTorus.h"
#include "geometry/cTrueType.h"

namespace {
// Constructs geometry parts and registers them: Made gives up its unique_ptr at once, and the raw
// pointer goes straight into RegisterCreated, whose answer is returned. MeshOperation stands
// apart, since it works on an existing mesh and calls it directly.
template <class T, class... Args> cQLOobj* Made(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...).release();
}
} // namespace

// The vector is dereferenced, so it must not be null. QLO_CubeCreate ensures this by passing the
// address of its own copy.
cQLOobj* cActionList::CubeCreate(const Vector3* halfSizes) {
    return RegisterCreated(Made<cCube>(*halfSizes));
}

cQLOobj* cActionList::CylinderCreate(const Vector3* size) {
    return RegisterCreated(Made<cCylinder>(*size));
}

cQLOobj* cActionList::SORCreate(int segments, int option) {
    return RegisterCreated(Made<cSOR>(segments, option));
}

cQLOobj* cActionList::SweepCreate(int setting) {
    return RegisterCreated(Made<cSweep>(setting));
}

cQLOobj* cActionList::SphereCreate(const Vector3* radii) {
    return RegisterCreated(Made<cSphere>(*radii));
}

// Passes the bare pointer on. QLO_TorusCreate supplies exactly three floats, so cTorus may read
// values[0] to values[2] and no further.
cQLOobj* cActionList::TorusCreate(const float* values) {
    return RegisterCreated(Made<cTorus>(values));
}

cQLOobj* cActionList::PatchCreate(int rows, int columns) {
    return RegisterCreated(Made<cPatch>(rows, columns));
}

// The count goes on as given; QLO_ExtrusionCreate has already refused negative ones.
cQLOobj* cActionList::ExtrusionCreate(int contours) {
    return RegisterCreated(Made<cExtrusion>(contours));
}

cQLOobj* cActionList::PathCreate(int format) {
    return RegisterCreated(Made<cPath>(format));
}

cQLOobj* cActionList::TrueTypeCreate(int character) {
    return RegisterCreated(Made<cTrueType>(character));
}

cQLOobj* cActionList::ParagraphCreate(int setting) {
    return RegisterCreated(Made<cParagraph>(setting));
}

cQLOobj* cActionList::MeshCreate(int vertexFormat, int faceFormat, int faceNormalFormat) {
    return RegisterCreated(Made<cMesh>(vertexFormat, faceFormat, faceNormalFormat, 0, 0));
}

cQLOobj* cActionList::MetaCreate(const MetaCreateRecord* record) {
    return RegisterCreated(Made<cMeta>(*record));
}

// The request is only borrowed: QLO_MeshOperation passes a local copy that ends with the call, so
// the mesh must not keep a reference to it.
void cActionList::MeshOperation(cMesh* mesh, const MeshOperationRecord& request) {
    mesh->Operation(request);
}
