#include "scene/cTemporal.h"

#include <memory>

#include "core/DeleteAllObjects.h"
#include "core/cQLOobarray.h"
#include "platform/classlib/CException.h"
#include "scene/HasNoRepeats.h"
#include "scene/cTemporalMotor.h"
#include "scene/cTemporalSegment.h"

IMPLEMENT_SERIAL(cTemporal, cQLOobj, 100)

namespace {
constexpr int32_t kTemporalKind = 12;
constexpr int32_t kTemporalVersion = 1;

bool IsRecord(const CObject* object) {
    return object->IsKindOf(RUNTIME_CLASS(cTemporalSegment)) ||
           object->IsKindOf(RUNTIME_CLASS(cTemporalMotor));
}

// The holder deletes what its array holds, so a loaded array must hold
// records only, each once: anything else (the holder's own owner, stored
// earlier in the stream) would be deleted twice.
bool HoldsRecordsOnce(const cQLOobarray& array) {
    const CObArray& records = array.GetArray();
    for (int i = 0; i < records.GetSize(); ++i)
        if (records.GetAt(i) && !IsRecord(records.GetAt(i))) return false;
    return HasNoRepeats(records);
}
} // namespace

// Construction and destruction
cTemporal::cTemporal(int create) : cQLOobj(0) {
    m_nKind = kTemporalKind;
    if (create) m_pRecords = new cQLOobarray(0);
}
cTemporal::~cTemporal() {
    DeleteRecords();
}
void cTemporal::DeleteRecords() {
    std::unique_ptr<cQLOobarray> records(m_pRecords);
    m_pRecords = nullptr;
    // Emptied first, so that an array that also owns its elements does not
    // delete them a second time.
    if (records) DeleteAllObjects(records->GetArray());
}

// Properties
void* cTemporal::GetPropertyAddress(int id, int size) {
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    if (id == PROPERTY_TEMPORAL_RECORDS && size == static_cast<int>(sizeof m_pRecords))
        return &m_pRecords;
    if (id == PROPERTY_TEMPORAL_FLAG && size == static_cast<int>(sizeof m_nFlag)) return &m_nFlag;
    return nullptr;
}

// Archive image: version, the record array as an object, the flag. The
// version is read and not used: there has only ever been one.
void cTemporal::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kTemporalVersion;
        ar.WriteObject(m_pRecords);
        ar << m_nFlag;
        return;
    }
    int32_t version = 0;
    ar >> version;
    DeleteRecords();
    std::unique_ptr<cQLOobarray> records(
        static_cast<cQLOobarray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cQLOobarray))));
    // A refused array goes alone (with what it owns): the archive deletes
    // the elements its failed load made that no owner took.
    if (records && !HoldsRecordsOnce(*records))
        CArchiveException::Throw(CArchiveException::badClass);
    // The holder deletes its records whatever the array's flag says, so it
    // takes those the array did not; on a refusal it keeps (and deletes) just
    // the ones it took.
    m_pRecords = records.release();
    if (m_pRecords && !m_pRecords->OwnsElements()) m_pRecords->TakeElements(ar);
    ar >> m_nFlag;
}

CArchive& operator>>(CArchive& ar, cTemporal*& holder) {
    holder = static_cast<cTemporal*>(ar.ReadObject(RUNTIME_CLASS(cTemporal)));
    return ar;
}
