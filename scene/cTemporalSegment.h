#pragma once

#include "core/cQLOobj.h"
#include "scene/TemporalSegmentRecord.h"

// An animation segment: one fixed record (property 202) that the library
// keeps and stores without reading it.
class cTemporalSegment : public cQLOobj {
    DECLARE_SERIAL(cTemporalSegment)
  public:
    cTemporalSegment();
    explicit cTemporalSegment(const TemporalSegmentRecord& record);

    void Serialize(CArchive& ar) override;
    void* GetPropertyAddress(int id, int size) override;

    const TemporalSegmentRecord& GetRecord() const { return m_record; }

  private:
    TemporalSegmentRecord m_record;
};
