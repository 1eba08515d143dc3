#pragma once

#include <cstdint>
#include <memory>

#include "core/InterpolationRequest.h"
#include "core/Vector3.h"
#include "core/cQLOfltarray.h"
#include "core/cQLOobj.h"
#include "platform/classlib/CObArray.h"

constexpr int PROPERTY_VERTEX_FORMAT = 101; // 4 bytes
constexpr int kVertChannelCount = 30;

// The channel mask of each of the 30 channels: channel i is present when the
// format ANDed with its mask is non-zero (x, y for 7; z for 6; w for 4; ...).
const int32_t* GetVertChannelMasks();

// Vertices as up to 30 parallel float channels, chosen by the format mask:
// 1 x, y; 2 x, y, z; 4 x, y, z, w; 8 normal; 16 u, v; 32, 64 and 128 three,
// six and four further values; 0x10000 to 0x400000 one user channel each;
// 0x800000 key times. Every present channel holds the vertex count of values.
// Accessors check neither the index nor the presence of a channel.
class cVertArray : public cQLOobj {
    DECLARE_SERIAL(cVertArray)
  public:
    // Non-zero: an empty channel table (mask 0); 0, as dynamic creation
    // passes it, leaves the table to the archive.
    explicit cVertArray(int create = 0);
    cVertArray(int mask, int count);
    ~cVertArray() override;

    void Serialize(CArchive& ar) override;
    // Writing the format (101) changes it as SetFormat does, so that mask and
    // channels always agree.
    int SetProperty(int id, const void* data, int size) override;
    void* GetPropertyAddress(int id, int size) override;

    // Channel table. On a failed creation every channel is deleted and the
    // exception passes on.
    void CreateChannels(int mask, int count);
    void DeleteChannels(); // also sets the mask to 0
    void SetFormat(int mask);
    // Create or drop one channel without touching the mask, for work that
    // needs a channel for one operation.
    void AddChannel(int i);
    void RemoveChannel(int i);

    int GetFormat() const { return m_nFormat; }
    cQLOfltarray* GetChannel(int i) const;
    // The element count of the first present channel, 0 without channels.
    int GetCount() const;
    int SetSize(int count);

    float GetValue(int channel, int index) const;
    void SetValue(int channel, int index, float value);
    void GetPoint(int index, Vector3& out) const;
    void SetPoint(int index, const Vector3& p);
    void GetNormal(int index, Vector3& out) const;
    void SetNormal(int index, const Vector3& n);
    void SetUV(int index, float u, float v);

    // Takes the source's vertex count and the values of every channel this
    // array holds; a channel the source lacks is left at 0.0.
    void CopyFrom(const cVertArray& source);

    // Normalises the request's time by its span (1.0 unless positive) and
    // start and hands this array, as keys, to the kernel of the type.
    void Interpolate(const InterpolationRequest& request, cVertArray* keyTimes, cVertArray* out);

  private:
    void PutChannel(int i, std::unique_ptr<cQLOfltarray> channel);
    float* Channel(int i) const { return GetChannel(i)->GetArray().GetData(); }

    CObArray m_channels; // cQLOfltarray per channel, owned; null when absent
    int32_t m_nFormat = 0;
};

// Reads an object that must be a cVertArray (or null).
CArchive& operator>>(CArchive& ar, cVertArray*& array);

// Walks the x, y and z channels of a vertex array; the caller counts.
struct VertCursor {
    explicit VertCursor(cVertArray* array);
    void Rewind();
    void Get(Vector3& v);
    void Put(const Vector3& v);

    cVertArray* array;
    float* x = nullptr;
    float* y = nullptr;
    float* z = nullptr;
    int index = 0;
};
