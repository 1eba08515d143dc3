// The action list's creators: each makes one object and registers it, so
// that while recording its creation can be undone.
#include <memory>

#include "api/cActionList.h"
#include "core/cFaceArray.h"
#include "core/cQLOdwordarray.h"
#include "core/cQLOfltarray.h"
#include "core/cQLOobarray.h"
#include "core/cQLOstringarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "scene/ShaderNodeRecord.h"
#include "scene/cCamera.h"
#include "scene/cLight.h"
#include "scene/cMaterial.h"
#include "scene/cShaper.h"
#include "scene/cSimpleMaterial.h"
#include "scene/cTemporal.h"
#include "scene/cTemporalMotor.h"
#include "scene/cTemporalSegment.h"

namespace {
// Constructs objects under a unique_ptr through Make and then releases the raw pointer into
// RegisterCreated, whose answer the creator returns. The camera is the exception and is returned
// directly. Ownership stays with the unique_ptr until the release, so nothing is left behind if an
// earlier step throws. Pointers to records are used only while the object is being constructed.
template <class T, class... Args> std::unique_ptr<cQLOobj> Make(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...);
}
} // namespace

// The type number picks the concrete array class, so type 3 makes a cQLOdwordarray. These numbers
// come straight from the callers of QLO_ArrayCreate and must keep their meaning.
cQLOobj* cActionList::ArrayCreate(int type) {
    std::unique_ptr<cQLOobj> made;
    switch (type) {
    case 0:
        made = Make<cQLOfltarray>(1);
        break;
    case 1:
        made = Make<cQLOstringarray>(1);
        break;
    case 2:
        made = Make<cQLOwordarray>(1);
        break;
    case 3:
        made = Make<cQLOdwordarray>(1);
        break;
    case 4:
        made = Make<cQLOobarray>(1);
        break;
    default:
        // Leaves before registration, so type 5 adds nothing to the list; QLO_ArrayCreate then
        // writes a null handle and still answers 0.
        return nullptr;
    }
    return RegisterCreated(made.release());
}

cQLOobj* cActionList::VertexArrayCreate(int mask) {
    return RegisterCreated(Make<cVertArray>(mask, 0).release());
}

cQLOobj* cActionList::FaceArrayCreate(int mask) {
    return RegisterCreated(Make<cFaceArray>(mask, 0).release());
}

// Hands the pointer itself to cMaterial, because null is a valid argument here.
cQLOobj* cActionList::MaterialCreate(const ShaderNodeRecord* record) {
    return RegisterCreated(Make<cMaterial>(record).release());
}

// The record is dereferenced to build the object, so it must not be null; the same holds for the
// light, segment and motor creators.
cQLOobj* cActionList::SimpleMaterialCreate(const ShaderNodeRecord* record) {
    return RegisterCreated(Make<cSimpleMaterial>(*record).release());
}

cQLOobj* cActionList::LightCreate(const LightRecord* record) {
    return RegisterCreated(Make<cLight>(*record).release());
}

cQLOobj* cActionList::TemporalCreate() {
    return RegisterCreated(Make<cTemporal>(1).release());
}

cQLOobj* cActionList::TemporalSegmentCreate(const TemporalSegmentRecord* record) {
    return RegisterCreated(Make<cTemporalSegment>(*record).release());
}

cQLOobj* cActionList::TemporalMotorCreate(const TemporalMotorRecord* record) {
    return RegisterCreated(Make<cTemporalMotor>(*record).release());
}

cQLOobj* cActionList::ShaperCreate() {
    return RegisterCreated(Make<cShaper>(1).release());
}

cQLOobj* cActionList::CameraCreate() {
    return Make<cCamera>(1).release();
}
