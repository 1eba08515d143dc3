#pragma once

#include <cstdint>
#include <memory>

#include "platform/classlib/CObject.h"

// The object model's growable array of floats. It grows to exactly the size
// asked unless a growth step is set, so callers that append many values set
// the size once.
class cFloatArray : public CObject {
    DECLARE_SERIAL(cFloatArray)
  public:
    cFloatArray() = default;
    ~cFloatArray() override = default;
    cFloatArray(const cFloatArray&) = delete;
    cFloatArray& operator=(const cFloatArray&) = delete;

    int GetSize() const { return m_nSize; }
    float GetAt(int index) const { return m_pData[index]; }
    void SetAt(int index, float value) { m_pData[index] = value; }
    float& ElementAt(int index) { return m_pData[index]; }
    float* GetData() { return m_pData.get(); }
    const float* GetData() const { return m_pData.get(); }

    // New elements are 0.0; growBy -1 keeps the stored step; size 0 frees the
    // block. A negative size is refused with the not-supported exception.
    void SetSize(int count, int growBy = -1);
    void SetAtGrow(int index, float value);
    // count copies of value before index; past the end the gap is 0.0.
    void InsertAt(int index, float value, int count = 1);
    // Moves the tail down; the capacity stays.
    void RemoveAt(int index, int count = 1);

    // Archive form: a 16-bit count, then each element. An array of more than
    // 65535 elements cannot be written and raises the archive exception.
    void Serialize(CArchive& ar) override;

  private:
    std::unique_ptr<float[]> m_pData;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;
};
