#include "scene/cTemporalMotor.h"

#include <memory>

#include "core/DeleteAllObjects.h"
#include "core/cQLOobarray.h"
#include "core/cVertArray.h"
#include "platform/classlib/CException.h"
#include "scene/HasNoRepeats.h"
#include "scene/cTemporal.h"

IMPLEMENT_SERIAL(cTemporalMotor, cQLOobj, 100)

namespace {
constexpr int32_t kMotorKind = 14;
constexpr int32_t kMotorVersion = 4;

// The motor deletes every object of its array; one listed twice, or the
// motor itself, would be deleted twice.
bool ListsOthersOnce(const cQLOobarray& array, const cTemporalMotor* motor) {
    const CObArray& objects = array.GetArray();
    for (int i = 0; i < objects.GetSize(); ++i)
        if (objects.GetAt(i) == motor) return false;
    return HasNoRepeats(objects);
}
} // namespace

// Construction and destruction
cTemporalMotor::cTemporalMotor() : cQLOobj(0) {
    m_nKind = kMotorKind;
}
cTemporalMotor::cTemporalMotor(const TemporalMotorRecord& record) : cTemporalMotor() {
    m_record = record;
}
cTemporalMotor::~cTemporalMotor() {
    DeleteObjects();
}
void cTemporalMotor::DeleteObjects() {
    std::unique_ptr<cQLOobarray> objects(m_record.objects);
    std::unique_ptr<cVertArray> vertices(m_record.vertices);
    m_record.objects = nullptr;
    m_record.vertices = nullptr;
    // The array is emptied first, so that one that owns its elements does
    // not delete them again; then the array, then the vertex array.
    if (objects) DeleteAllObjects(objects->GetArray());
    objects.reset();
}

// Properties
void* cTemporalMotor::GetPropertyAddress(int id, int size) {
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    if (id == PROPERTY_MOTOR_RECORD && size == static_cast<int>(sizeof m_record)) return &m_record;
    return nullptr;
}

// Archive image: version, the 700-byte record image (zero words in place
// of the pointers), the object array and the vertex array as objects.
// Older versions are moved into the present layout; an unknown version
// cannot be read on.
void cTemporalMotor::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kMotorVersion;
        WriteMotorImage(ar, m_record);
        ar.WriteObject(m_record.objects);
        ar.WriteObject(m_record.vertices);
        return;
    }
    int32_t version = 0;
    ar >> version;
    if (version < 1 || version > kMotorVersion)
        CArchiveException::Throw(CArchiveException::badSchema);
    DeleteObjects();
    m_record = TemporalMotorRecord();
    ReadMotorImage(ar, m_record, version);
    std::unique_ptr<cQLOobarray> objects(
        static_cast<cQLOobarray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cQLOobarray))));
    // A refused array goes alone (with what it owns): the archive deletes
    // the elements its failed load made that no owner took.
    if (objects && !ListsOthersOnce(*objects, this))
        CArchiveException::Throw(CArchiveException::badIndex);
    // The motor deletes its objects whatever the array's flag says, so it
    // takes those the array did not; on a refusal it keeps (and deletes) just
    // the ones it took.
    m_record.objects = objects.release();
    if (m_record.objects && !m_record.objects->OwnsElements()) m_record.objects->TakeElements(ar);
    m_record.vertices = static_cast<cVertArray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cVertArray)));
}
