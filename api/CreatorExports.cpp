// The creators of materials, lights and animation records: each object is
// made through the session's action list and registered as created. The
// records are copied from the caller's memory.
#include <cstring>

#include "api/ExportFrame.h"
#include "api/Handles.h"
#include "api/cSession.h"
#include "core/LightRecord.h"
#include "quilo20.h"
#include "scene/ShaderNodeRecord.h"
#include "scene/TemporalMotorRecord.h"
#include "scene/TemporalSegmentRecord.h"

namespace {
// Turns C calls into new objects: an export copies the caller's record into a typed local, asks
// the session's action list for the object and writes its handle out, all inside ExportFrame. A
// class-library exception leaves before the handle is assigned, so the out variable then keeps its
// old value and the answer is -10000. The record copies live only for the call, which is long
// enough for the list to construct the object.
cActionList& ListOf(QLOSESSION session) {
    return FromHandle<cSession>(session)->GetActionList();
}

// The pointer must be non-null with at least sizeof(Record) readable bytes behind it. Copying by
// bytes makes no demand on the alignment of the caller's memory.
template <class Record> Record CopyRecord(const void* bytes) {
    Record record;
    std::memcpy(&record, bytes, sizeof record);
    return record;
}
} // namespace

extern "C" {

// Without a record the material starts with no shader node.
int32_t QLO_MaterialCreate(QLOSESSION session, const void* record, QLOOBJECT* material) {
    return ExportFrame([&] {
        // Null has to be caught ahead of CopyRecord, which reads through the pointer. It is handed
        // on as nullptr, so the material's constructor is told that there is no record.
        if (!record) {
            *material = ToHandle(ListOf(session).MaterialCreate(nullptr));
            return;
        }
        const auto copy = CopyRecord<ShaderNodeRecord>(record);
        *material = ToHandle(ListOf(session).MaterialCreate(&copy));
    });
}

// The record is required here, unlike in QLO_MaterialCreate: it is copied unconditionally.
int32_t QLO_SimpleMaterialCreate(QLOSESSION session, const void* record, QLOOBJECT* material) {
    return ExportFrame([&] {
        const auto copy = CopyRecord<ShaderNodeRecord>(record);
        *material = ToHandle(ListOf(session).SimpleMaterialCreate(&copy));
    });
}

int32_t QLO_LightCreate(QLOSESSION session, const void* record, QLOOBJECT* light) {
    return ExportFrame([&] {
        const auto copy = CopyRecord<LightRecord>(record);
        *light = ToHandle(ListOf(session).LightCreate(&copy));
    });
}

int32_t QLO_TemporalCreate(QLOSESSION session, QLOOBJECT* temporal) {
    return ExportFrame([&] { *temporal = ToHandle(ListOf(session).TemporalCreate()); });
}

int32_t QLO_TemporalSegmentCreate(QLOSESSION session, const void* record, QLOOBJECT* segment) {
    return ExportFrame([&] {
        const auto copy = CopyRecord<TemporalSegmentRecord>(record);
        *segment = ToHandle(ListOf(session).TemporalSegmentCreate(&copy));
    });
}

int32_t QLO_TemporalMotorCreate(QLOSESSION session, const void* record, QLOOBJECT* motor) {
    return ExportFrame([&] {
        const auto copy = CopyRecord<TemporalMotorRecord>(record);
        *motor = ToHandle(ListOf(session).TemporalMotorCreate(&copy));
    });
}

int32_t QLO_ShaperCreate(QLOSESSION session, QLOOBJECT* shaper) {
    return ExportFrame([&] { *shaper = ToHandle(ListOf(session).ShaperCreate()); });
}

int32_t QLO_CameraCreate(QLOSESSION session, QLOOBJECT* camera) {
    return ExportFrame([&] { *camera = ToHandle(ListOf(session).CameraCreate()); });
}

} // extern "C"
