#pragma once

#include "core/cQLOobj.h"
#include "scene/TemporalMotorRecord.h"

// An animation motor: one fixed record (property 203) whose two object
// fields the motor owns: an object array, deleted with its contents, and a
// vertex array.
class cTemporalMotor : public cQLOobj {
    DECLARE_SERIAL(cTemporalMotor)
  public:
    cTemporalMotor();
    // Copies the record and takes the objects it names.
    explicit cTemporalMotor(const TemporalMotorRecord& record);
    ~cTemporalMotor() override;
    cTemporalMotor(const cTemporalMotor&) = delete;

    void Serialize(CArchive& ar) override;
    // A record written here hands the motor the objects it names; the
    // objects the record named before are left to the caller.
    void* GetPropertyAddress(int id, int size) override;

    const TemporalMotorRecord& GetRecord() const { return m_record; }

  private:
    void DeleteObjects();

    TemporalMotorRecord m_record;
};
