/*
 * Keeps vertex data as parallel float channels in a table of owned pointers, whose filled slots
 * normally follow a format mask. Creating, reformatting and loading pass the table to shared
 * member-table code, under a cleanup that deletes the channels and zeroes the mask on failure.
 * Accessors and the cursor go straight through the channel pointers, so the channels must exist
 * first. Interpolation normalises the time and leaves the arithmetic to a kernel.
 */
#include "core/cVertArray.h"

#include <algorithm>
#include <memory>

#include "core/MemberTable.h"
#include "core/VertInterpolationKernels.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/TryScope.h"

IMPLEMENT_SERIAL(cVertArray, cQLOobj, 100)

namespace {
constexpr int32_t kVertKind = 6;
constexpr int32_t kVertVersion = 1;

// A channel is selected when its entry shares a bit with the format. Format 10 (2 | 8) meets 7, 7,
// 6 and the three 8s, giving channels 0 to 2 and 4 to 6, while the 4 of channel 3 gives 0.
constexpr int32_t kChannelMasks[kVertChannelCount] = {
    7,   7,   6,       4,       8,       8,       8,        16,       16,       32,
    32,  32,  64,      64,      64,      64,      64,       64,       128,      128,
    128, 128, 0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200000, 0x400000, 0x800000};

std::unique_ptr<cQLOfltarray> NewChannel(int count) {
    auto channel = std::make_unique<cQLOfltarray>(0);
    if (count) channel->SetSize(count);
    return channel;
}

constexpr MemberTableLayout kChannelTable = {
    kVertVersion, kVertChannelCount, kChannelMasks, RUNTIME_CLASS(cQLOfltarray),
    [](int count) -> std::unique_ptr<cQLOarray> { return NewChannel(count); }};
} // namespace

const int32_t* GetVertChannelMasks() {
    return kChannelMasks;
}

// Construction and destruction
cVertArray::cVertArray(int create) : cQLOobj(0) {
    m_nKind = kVertKind;
    if (create) m_channels.SetSize(kVertChannelCount);
}
cVertArray::cVertArray(int mask, int count) : cQLOobj(0) {
    m_nKind = kVertKind;
    CreateChannels(mask, count);
}
cVertArray::~cVertArray() {
    DeleteChannels();
}

// Channel table
void cVertArray::CreateChannels(int mask, int count) {
    // Must come before the mask is stored, because DeleteChannels resets it to 0. The same reset
    // in the cleanup keeps a failed creation from naming channels that are gone.
    DeleteChannels();
    m_nFormat = mask;
    m_channels.SetSize(kVertChannelCount);
    TryWithCleanup([&] { ChangeTableMembers(m_channels, kChannelTable, 0, mask, count); },
                   [&] { DeleteChannels(); });
}
void cVertArray::DeleteChannels() {
    for (int i = 0; i < m_channels.GetSize(); ++i)
        RemoveChannel(i);
    m_nFormat = 0;
}
void cVertArray::SetFormat(int mask) {
    // New channels take the vertex count from before the change.
    const int count = GetCount();
    if (m_channels.GetSize() < kVertChannelCount) m_channels.SetSize(kVertChannelCount);
    // The old mask must still be in m_nFormat here, as the table code takes both masks. A failure
    // drops the channels held before the call as well, not just the new ones.
    TryWithCleanup([&] { ChangeTableMembers(m_channels, kChannelTable, m_nFormat, mask, count); },
                   [&] { DeleteChannels(); });
    m_nFormat = mask;
}
void cVertArray::AddChannel(int i) {
    // The count is taken before PutChannel removes the old channel, so replacing the sole channel
    // of 50 vertices still makes one of 50.
    PutChannel(i, NewChannel(GetCount()));
}
void cVertArray::PutChannel(int i, std::unique_ptr<cQLOfltarray> channel) {
    RemoveChannel(i);
    m_channels.SetAt(i, channel.release());
}
void cVertArray::RemoveChannel(int i) {
    std::unique_ptr<CObject> owned(m_channels.GetAt(i));
    m_channels.SetAt(i, nullptr);
}
cQLOfltarray* cVertArray::GetChannel(int i) const {
    if (i < 0 || i >= m_channels.GetSize()) return nullptr;
    return static_cast<cQLOfltarray*>(m_channels.GetAt(i));
}
int cVertArray::GetCount() const {
    for (int i = 0; i < m_channels.GetSize(); ++i)
        if (const cQLOfltarray* channel = GetChannel(i)) return channel->GetSize();
    return 0;
}
// A count given while no channel is present is not remembered: GetCount still returns 0
// afterwards.
int cVertArray::SetSize(int count) {
    for (int i = 0; i < m_channels.GetSize(); ++i)
        if (cQLOfltarray* channel = GetChannel(i)) channel->SetSize(count);
    return 1;
}

// Accessors
float cVertArray::GetValue(int channel, int index) const {
    return Channel(channel)[index];
}
void cVertArray::SetValue(int channel, int index, float value) {
    Channel(channel)[index] = value;
}
void cVertArray::GetPoint(int index, Vector3& out) const {
    out.Set(Channel(0)[index], Channel(1)[index], Channel(2)[index]);
}
void cVertArray::SetPoint(int index, const Vector3& p) {
    Channel(0)[index] = p.x;
    Channel(1)[index] = p.y;
    Channel(2)[index] = p.z;
}
void cVertArray::GetNormal(int index, Vector3& out) const {
    out.Set(Channel(4)[index], Channel(5)[index], Channel(6)[index]);
}
void cVertArray::SetNormal(int index, const Vector3& n) {
    Channel(4)[index] = n.x;
    Channel(5)[index] = n.y;
    Channel(6)[index] = n.z;
}
void cVertArray::SetUV(int index, float u, float v) {
    Channel(7)[index] = u;
    Channel(8)[index] = v;
}

// Copy
void cVertArray::CopyFrom(const cVertArray& source) {
    const int count = source.GetCount();
    // Resizing comes before the data pointers are fetched, since it may move the storage. The
    // channel set stays as it is: source channels this array lacks are skipped.
    SetSize(count);
    for (int i = 0; i < m_channels.GetSize(); ++i) {
        cQLOfltarray* channel = GetChannel(i);
        if (!channel || count == 0) continue;
        float* to = channel->GetArray().GetData();
        if (const cQLOfltarray* from = source.GetChannel(i))
            std::copy(from->GetArray().GetData(), from->GetArray().GetData() + count, to);
        else
            std::fill(to, to + count, 0.0f);
    }
}

// Interpolation dispatch
void cVertArray::Interpolate(const InterpolationRequest& r, cVertArray* keyTimes, cVertArray* out) {
    const float span = r.span > 0.0f ? r.span : 1.0f;
    // Not clamped: with start 10 and span 20, time 15 gives 0.25 and time 40 gives 1.5. A span of
    // 0 counts as 1, so time 15 then gives 5.
    const float t = (r.time - r.start) / span;
    const VertInterpolationKernels* k = GetVertInterpolationKernels();
    if (!k) return;
    switch (r.type) {
    case 0:
        if (k->linear) k->linear(t, span, r.start, this, keyTimes, out);
        break;
    case 1:
        if (k->rotation) k->rotation(t, span, r.start, this, keyTimes, out);
        break;
    case 2:
        if (k->path) k->path(t, this, keyTimes, r.tension, r.bias, out);
        break;
    case 4:
        if (k->arcTable) k->arcTable(this, out, r.tension, r.bias);
        break;
    case 5:
        if (k->pathFrame) k->pathFrame(t, this, keyTimes, r.tension, r.bias, out);
        break;
    case 6:
        if (k->matrix) k->matrix(t, span, r.start, this, keyTimes, r.tension, r.bias, out);
        break;
    default: // 3 and anything else: nothing
        break;
    }
}

// Properties
int cVertArray::SetProperty(int id, const void* data, int size) {
    if (id == PROPERTY_VERTEX_FORMAT && size == static_cast<int>(sizeof(m_nFormat))) {
        int32_t mask;
        CopyPropertyIn(&mask, data, size);
        SetFormat(mask);
        return kPropertyOk;
    }
    return cQLOobj::SetProperty(id, data, size);
}
void* cVertArray::GetPropertyAddress(int id, int size) {
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    if (id == PROPERTY_VERTEX_FORMAT && size == static_cast<int>(sizeof(m_nFormat)))
        return &m_nFormat;
    return nullptr;
}

// Archive image: version, channel count, mask, then each channel as an object.
// Loading refuses a count other than 30, a channel of another class, a
// channel that disagrees with the mask or with the vertex count, and a channel
// stored before (a back-reference): such a table would be used out of bounds
// or deleted twice.
void cVertArray::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar);
    if (ar.IsStoring()) {
        StoreMemberTable(ar, kChannelTable, m_nFormat, m_channels);
        return;
    }
    // Read before the old channels are deleted, so a header that throws leaves them in place. The
    // mask stays local until the members have loaded; a failure there leaves no channels and mask
    // 0.
    const int32_t mask = LoadMemberTableHeader(ar, kChannelTable);
    DeleteChannels();
    m_channels.SetSize(kVertChannelCount);
    TryWithCleanup([&] { LoadMemberTableMembers(ar, kChannelTable, mask, m_channels); },
                   [&] { DeleteChannels(); });
    m_nFormat = mask;
}

CArchive& operator>>(CArchive& ar, cVertArray*& array) {
    array = static_cast<cVertArray*>(ar.ReadObject(RUNTIME_CLASS(cVertArray)));
    return ar;
}

// Cursor over x, y and z
VertCursor::VertCursor(cVertArray* a) : array(a) {
    Rewind();
}
void VertCursor::Rewind() {
    // Needs channels 0 to 2, so a format with 2 or 4 set; format 1 alone has no z. The pointers
    // are raw, so call Rewind again after anything that resizes or replaces these channels.
    x = array->GetChannel(0)->GetArray().GetData();
    y = array->GetChannel(1)->GetArray().GetData();
    z = array->GetChannel(2)->GetArray().GetData();
    index = 0;
}
void VertCursor::Get(Vector3& v) {
    v.Set(*x++, *y++, *z++);
    ++index;
}
// Shares its position with Get: after one Get from the start, Put writes vertex 1, not vertex 0.
// Changing vertices in place takes a second cursor.
void VertCursor::Put(const Vector3& v) {
    *x++ = v.x;
    *y++ = v.y;
    *z++ = v.z;
    ++index;
}
