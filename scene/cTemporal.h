#pragma once

#include <cstdint>

#include "core/cQLOobj.h"

class cQLOobarray;

// Property identifiers of the animation classes.
constexpr int PROPERTY_TEMPORAL_RECORDS = 200; // cTemporal: record array, sizeof(void*) bytes
constexpr int PROPERTY_TEMPORAL_FLAG = 201;    // cTemporal: flag, 4 bytes
constexpr int PROPERTY_SEGMENT_RECORD = 202;   // cTemporalSegment: 76 bytes
constexpr int PROPERTY_MOTOR_RECORD = 203;     // cTemporalMotor: sizeof(TemporalMotorRecord)

// The animation holder that any object may carry (its property 7): an array
// of animation records, segments and motors, that the holder owns. The
// library keeps, copies, stores and frees the records; it never plays them.
class cTemporal : public cQLOobj {
    DECLARE_SERIAL(cTemporal)
  public:
    // 1 starts with an empty record array; 0, as creation by name passes
    // it, leaves the array to the archive.
    explicit cTemporal(int create = 0);
    ~cTemporal() override; // deletes every record, then the array
    cTemporal(const cTemporal&) = delete;

    void Serialize(CArchive& ar) override;
    void* GetPropertyAddress(int id, int size) override;

    cQLOobarray* GetRecords() const { return m_pRecords; }
    int32_t GetFlag() const { return m_nFlag; }

  private:
    void DeleteRecords();

    cQLOobarray* m_pRecords = nullptr; // owned, with every record in it
    int32_t m_nFlag = 1;
};

// Reads an object that must be a cTemporal (or null).
CArchive& operator>>(CArchive& ar, cTemporal*& holder);
