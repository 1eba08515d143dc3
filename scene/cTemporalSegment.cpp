#include "scene/cTemporalSegment.h"

#include "platform/classlib/CException.h"
#include "scene/cTemporal.h"

IMPLEMENT_SERIAL(cTemporalSegment, cQLOobj, 100)

namespace {
constexpr int32_t kSegmentKind = 13;
constexpr int32_t kSegmentVersion = 2;
// Version 1 stored the first 7 words (28 bytes), version 2 all 19.
constexpr int kWordsV1 = 7;
constexpr int kWordsV2 = 19;
} // namespace

// Construction
cTemporalSegment::cTemporalSegment() : cQLOobj(0) {
    m_nKind = kSegmentKind;
}
cTemporalSegment::cTemporalSegment(const TemporalSegmentRecord& record) : cTemporalSegment() {
    m_record = record;
}

// Properties
void* cTemporalSegment::GetPropertyAddress(int id, int size) {
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    if (id == PROPERTY_SEGMENT_RECORD && size == static_cast<int>(sizeof m_record))
        return &m_record;
    return nullptr;
}

// Archive image: version, then the record. A shorter older record loads
// into the front of a zeroed one; an unknown version cannot be read on.
void cTemporalSegment::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSegmentVersion;
        WriteSegmentRecord(ar, m_record);
        return;
    }
    int32_t version = 0;
    ar >> version;
    if (version != 1 && version != 2) CArchiveException::Throw(CArchiveException::badSchema);
    m_record = TemporalSegmentRecord();
    ReadSegmentRecord(ar, m_record, version == 1 ? kWordsV1 : kWordsV2);
}
