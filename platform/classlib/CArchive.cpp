// Archive buffering, values and objects.
#include "platform/classlib/CArchive.h"

#include <cstring>
#include <memory>

#include "platform/classlib/CException.h"
#include "platform/classlib/CFile.h"

namespace {
constexpr uint16_t kNullTag = 0;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;    // with a class index below kBigIndexTag
constexpr uint16_t kBigIndexTag = 0x7FFF; // a 32-bit index follows
constexpr uint32_t kBigClassFlag = 0x80000000;
// Classes and objects an archive may number; also bounds what a load keeps.
constexpr uint32_t kMaxIndex = 0x3FFFFFFE;
constexpr uint32_t kMaxClassName = 255;
constexpr uint16_t kBigCount = 0xFFFF;
constexpr int kMinBuffer = 16;

// Fixed widths are one load or store: on a little-endian host the low N
// bytes of the value are its first N bytes in memory.
constexpr bool kHostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

template <unsigned N> uint64_t DecodeLE(const uint8_t* from) {
    uint64_t value = 0;
    if (kHostLittleEndian) {
        std::memcpy(&value, from, N);
        return value;
    }
    for (unsigned i = 0; i < N; ++i)
        value |= static_cast<uint64_t>(from[i]) << (8 * i);
    return value;
}

template <unsigned N> void EncodeLE(uint64_t value, uint8_t* to) {
    if (kHostLittleEndian) {
        std::memcpy(to, &value, N);
        return;
    }
    for (unsigned i = 0; i < N; ++i)
        to[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t DecodeLE(const uint8_t* from, unsigned bytes) {
    switch (bytes) {
    case 1:
        return DecodeLE<1>(from);
    case 2:
        return DecodeLE<2>(from);
    case 4:
        return DecodeLE<4>(from);
    case 8:
        return DecodeLE<8>(from);
    default:
        break;
    }
    uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(from[i]) << (8 * i);
    return value;
}

void EncodeLE(uint64_t value, uint8_t* to, unsigned bytes) {
    switch (bytes) {
    case 1:
        EncodeLE<1>(value, to);
        return;
    case 2:
        EncodeLE<2>(value, to);
        return;
    case 4:
        EncodeLE<4>(value, to);
        return;
    case 8:
        EncodeLE<8>(value, to);
        return;
    default:
        break;
    }
    for (unsigned i = 0; i < bytes; ++i)
        to[i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

// Construction and closing
CArchive::CArchive(CFile* file, unsigned mode, int bufferSize)
    : m_pFile(file), m_nMode(mode),
      m_buffer(static_cast<size_t>(bufferSize < kMinBuffer ? kMinBuffer : bufferSize)) {
    if (m_pFile && IsStoring()) m_writeEnd = m_buffer.size();
}

CArchive::~CArchive() {
    if (!m_pFile) return;
    if (m_nMode & bNoFlushOnDelete) {
        Abort();
        return;
    }
    try {
        Close();
    } catch (CException* e) {
        e->Delete();
        Abort();
    }
}

void CArchive::Close() {
    if (!m_pFile) return;
    Flush();
    Abort();
}

void CArchive::Abort() {
    m_pFile = nullptr;
    m_cur = m_max = m_writeEnd = 0;
}

void CArchive::Flush() {
    if (!m_pFile) return;
    if (IsStoring()) {
        FlushBuffer();
        m_pFile->Flush();
    } else if (m_max > m_cur) {
        // Give the unread bytes back; a file that cannot seek keeps its place.
        try {
            m_pFile->Seek(-static_cast<int64_t>(m_max - m_cur), CFile::current);
        } catch (CException* e) {
            e->Delete();
        }
        m_cur = m_max = 0;
    }
}

void CArchive::FlushBuffer() {
    if (m_cur) {
        const size_t n = m_cur;
        m_cur = 0;
        m_pFile->Write(m_buffer.data(), static_cast<unsigned>(n));
    }
}

void CArchive::RequireStoring() const {
    if (!IsStoring()) CArchiveException::Throw(CArchiveException::readOnly);
    if (!m_pFile) CArchiveException::Throw(CArchiveException::generic);
}

void CArchive::RequireLoading() const {
    if (!IsLoading()) CArchiveException::Throw(CArchiveException::writeOnly);
    if (!m_pFile) CArchiveException::Throw(CArchiveException::generic);
}

// Raw byte runs
void CArchive::Write(const void* buffer, unsigned count) {
    RequireStoring();
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // Most writes are a few bytes that fit in the buffer as it stands.
    if (count <= m_buffer.size() - m_cur) {
        if (count) std::memcpy(m_buffer.data() + m_cur, bytes, count);
        m_cur += count;
        return;
    }
    while (count > 0) {
        if (m_cur == m_buffer.size()) FlushBuffer();
        const size_t room = m_buffer.size() - m_cur;
        const size_t n = count < room ? count : room;
        std::memcpy(m_buffer.data() + m_cur, bytes, n);
        m_cur += n;
        bytes += n;
        count -= static_cast<unsigned>(n);
    }
}

unsigned CArchive::Read(void* buffer, unsigned count) {
    RequireLoading();
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Most reads are a few bytes already in the buffer.
    if (count <= m_max - m_cur) {
        if (count) std::memcpy(bytes, m_buffer.data() + m_cur, count);
        m_cur += count;
        return count;
    }
    unsigned done = 0;
    while (done < count) {
        if (m_cur == m_max) {
            // Refill the buffer from the file.
            m_cur = 0;
            m_max = m_pFile->Read(m_buffer.data(), static_cast<unsigned>(m_buffer.size()));
            if (m_max == 0) break;
        }
        const size_t left = m_max - m_cur;
        const size_t n = count - done < left ? count - done : left;
        std::memcpy(bytes + done, m_buffer.data() + m_cur, n);
        m_cur += n;
        done += static_cast<unsigned>(n);
    }
    return done;
}

void CArchive::ReadExact(void* buffer, unsigned count) {
    if (Read(buffer, count) != count) CArchiveException::Throw(CArchiveException::endOfFile);
}

// Values, little-endian
void CArchive::WriteLE(uint64_t value, unsigned bytes) {
    if (m_pFile && IsStoring() && bytes <= m_buffer.size() - m_cur) {
        // Straight into the buffer; Write would pass the same checks.
        EncodeLE(value, m_buffer.data() + m_cur, bytes);
        m_cur += bytes;
        return;
    }
    uint8_t b[8];
    for (unsigned i = 0; i < bytes; ++i)
        b[i] = static_cast<uint8_t>(value >> (8 * i));
    Write(b, bytes);
}

uint64_t CArchive::ReadLE(unsigned bytes) {
    if (m_pFile && IsLoading() && bytes <= m_max - m_cur) {
        // Straight from the buffer; Read would pass the same checks.
        const uint64_t value = DecodeLE(m_buffer.data() + m_cur, bytes);
        m_cur += bytes;
        return value;
    }
    uint8_t b[8];
    ReadExact(b, bytes);
    uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(b[i]) << (8 * i);
    return value;
}

// Counts
void CArchive::WriteCount(uint32_t count) {
    if (count < kBigCount) {
        *this << static_cast<uint16_t>(count);
    } else {
        *this << kBigCount << count;
    }
}

uint32_t CArchive::ReadCount() {
    uint16_t count = 0;
    *this >> count;
    if (count != kBigCount) return count;
    uint32_t big = 0;
    *this >> big;
    return big;
}

// Float runs that do not fit the buffer as it stands
void CArchive::WriteFloatRun(const float* values, size_t count) {
    if (kHostLittleEndian) {
        // Whole buffers at a time, so that no count is narrowed.
        const auto* bytes = reinterpret_cast<const uint8_t*>(values);
        for (size_t left = count * 4; left > 0;) {
            const unsigned n = left < m_buffer.size() ? static_cast<unsigned>(left)
                                                      : static_cast<unsigned>(m_buffer.size());
            Write(bytes, n);
            bytes += n;
            left -= n;
        }
        return;
    }
    for (size_t i = 0; i < count; ++i)
        *this << values[i];
}

void CArchive::ReadFloatRun(float* values, size_t count) {
    if (kHostLittleEndian) {
        auto* bytes = reinterpret_cast<uint8_t*>(values);
        for (size_t left = count * 4; left > 0;) {
            const unsigned n = left < m_buffer.size() ? static_cast<unsigned>(left)
                                                      : static_cast<unsigned>(m_buffer.size());
            ReadExact(bytes, n);
            bytes += n;
            left -= n;
        }
        return;
    }
    for (size_t i = 0; i < count; ++i)
        *this >> values[i];
}

// Storing objects
void CArchive::WriteIndex(uint32_t index, uint32_t bigFlag) {
    if (index < kBigIndexTag) {
        *this << static_cast<uint16_t>(index | (bigFlag ? kClassTag : 0));
    } else {
        *this << kBigIndexTag << (index | bigFlag);
    }
}

void CArchive::WriteObject(const CObject* object) {
    RequireStoring();
    if (!object) {
        *this << kNullTag;
        return;
    }
    if (const uint32_t* seen = m_storedObjects.Find(object)) {
        WriteIndex(*seen, 0);
        return;
    }
    const CRuntimeClass* rtc = object->GetRuntimeClass();
    if (!rtc->IsSerializable()) CArchiveException::Throw(CArchiveException::badClass);
    // A new class and its object take two indices.
    if (m_nextIndex + 1 > kMaxIndex) CArchiveException::Throw(CArchiveException::badIndex);

    if (const uint32_t* known = m_storedClasses.Find(rtc)) {
        WriteIndex(*known, kBigClassFlag);
    } else {
        const uint32_t length = static_cast<uint32_t>(std::strlen(rtc->m_lpszClassName));
        if (length == 0 || length > kMaxClassName || rtc->m_wSchema > 0xFFFF)
            CArchiveException::Throw(CArchiveException::badClass);
        *this << kNewClassTag << static_cast<uint16_t>(rtc->m_wSchema)
              << static_cast<uint16_t>(length);
        Write(rtc->m_lpszClassName, length);
        m_storedClasses.Set(rtc, m_nextIndex++);
    }
    // Numbered before its image, so that the image may refer back to it.
    m_storedObjects.Set(object, m_nextIndex++);
    const_cast<CObject*>(object)->Serialize(*this);
}

// Loading objects
const CRuntimeClass* CArchive::ReadClassDescription() {
    uint16_t schema = 0, length = 0;
    *this >> schema >> length;
    if (length == 0 || length > kMaxClassName)
        CArchiveException::Throw(CArchiveException::badClass);
    char name[kMaxClassName + 1];
    ReadExact(name, length);
    name[length] = '\0';
    const CRuntimeClass* rtc = CRuntimeClass::FromName(name);
    if (!rtc || !rtc->IsSerializable()) CArchiveException::Throw(CArchiveException::badClass);
    if (rtc->m_wSchema != schema) CArchiveException::Throw(CArchiveException::badSchema);
    if (m_loaded.size() >= kMaxIndex) CArchiveException::Throw(CArchiveException::badIndex);
    m_loaded.push_back({rtc, nullptr, 0});
    return rtc;
}

CObject* CArchive::ReadObject(const CRuntimeClass* required) {
    return ReadObjectImpl(required, false);
}

CObject* CArchive::ReadOwnedObject(const CRuntimeClass* required) {
    CObject* object = ReadObjectImpl(required, true);
    if (object) EntryOf(object)->flags |= kOwned; // new here, so no owner had it
    return object;
}

CArchive::LoadedEntry* CArchive::EntryOf(const CObject* object) {
    const uint32_t* slot = m_entryOf.Find(object);
    if (!slot || m_loaded[*slot].object != object) return nullptr;
    return &m_loaded[*slot];
}

void CArchive::Take(const CObject* object, bool handedOn) {
    if (!object) return;
    LoadedEntry* entry = EntryOf(object);
    if (!entry) {
        // Not made here: it can only be refused for a second owner.
        if (!m_ownedElsewhere.insert(object).second)
            CArchiveException::Throw(CArchiveException::badIndex);
        return;
    }
    if (entry->flags & (kInProgress | kOwned))
        CArchiveException::Throw(CArchiveException::badIndex);
    entry->flags |= kOwned;
    if (handedOn) entry->flags |= kHandedOn;
}

void CArchive::TakeOwnership(const CObject* object) {
    Take(object, false);
}

void CArchive::HandOn(const CObject* object) {
    // Only the outermost object's elements reach a holder (the caller):
    // a container inside another object has no one to pass them to.
    if (object && m_depth != 1) CArchiveException::Throw(CArchiveException::badIndex);
    Take(object, true);
}

bool CArchive::HasUnownedFrom(size_t first) const {
    for (size_t i = first; i < m_loaded.size(); ++i)
        if (m_loaded[i].object && !(m_loaded[i].flags & kOwned)) return true;
    return false;
}

// After a failed load nothing made inside it is reachable: the objects owners
// took went with their owners, and the archive deletes the rest (those no
// owner took and those handed on by containers that never delete), each once.
void CArchive::DiscardLoadedFrom(size_t first) {
    std::vector<CObject*> orphans;
    for (size_t i = first; i < m_loaded.size(); ++i) {
        CObject* object = m_loaded[i].object;
        const uint8_t flags = m_loaded[i].flags;
        m_loaded[i].object = nullptr;
        m_loaded[i].flags = 0;
        if (!object) continue;
        if ((flags & kHandedOn) || !(flags & kOwned)) orphans.push_back(object);
    }
    for (CObject* object : orphans)
        delete object;
}

// An index read from a tag: null, an object loaded earlier, or a refusal.
CObject* CArchive::ReadReference(uint32_t index, const CRuntimeClass* required,
                                 bool mustBeNew) const {
    if (index == 0) return nullptr;
    if (mustBeNew || index > m_loaded.size() || m_loaded[index - 1].rtc ||
        !m_loaded[index - 1].object)
        CArchiveException::Throw(CArchiveException::badIndex);
    CObject* object = m_loaded[index - 1].object;
    if (required && !object->IsKindOf(required))
        CArchiveException::Throw(CArchiveException::badClass);
    return object;
}

CObject* CArchive::ReadObjectImpl(const CRuntimeClass* required, bool mustBeNew) {
    RequireLoading();
    uint16_t tag = 0;
    *this >> tag;
    // The tag as a 32-bit index: a class's with the top bit set.
    uint32_t index = 0;
    if (tag == kBigIndexTag) {
        *this >> index;
    } else if (tag != kNewClassTag) {
        index = (tag & kClassTag) ? (kBigClassFlag | (tag & ~kClassTag)) : tag;
    }

    const CRuntimeClass* rtc = nullptr;
    if (tag == kNewClassTag) {
        rtc = ReadClassDescription();
    } else if (!(index & kBigClassFlag)) {
        return ReadReference(index, required, mustBeNew);
    } else {
        const uint32_t number = index & ~kBigClassFlag;
        if (number == 0 || number > m_loaded.size() || !m_loaded[number - 1].rtc)
            CArchiveException::Throw(CArchiveException::badIndex);
        rtc = m_loaded[number - 1].rtc;
    }
    if (required && !rtc->IsDerivedFrom(required))
        CArchiveException::Throw(CArchiveException::badClass);
    if (m_loaded.size() >= kMaxIndex) CArchiveException::Throw(CArchiveException::badIndex);

    const bool outermost = m_depth == 0;
    std::unique_ptr<CObject> object(rtc->CreateObject());
    const size_t slot = m_loaded.size();
    m_loaded.push_back({nullptr, object.get(), kInProgress});
    m_entryOf.Set(object.get(), static_cast<uint32_t>(slot));
    ++m_depth;
    try {
        object->Serialize(*this);
        // What no owner took and the caller does not get would never be
        // deleted: the load fails instead.
        if (outermost && HasUnownedFrom(slot + 1))
            CArchiveException::Throw(CArchiveException::badIndex);
    } catch (...) {
        --m_depth;
        m_loaded[slot].object = nullptr; // no later back-reference reaches it
        m_loaded[slot].flags = 0;
        object.reset();
        if (outermost) DiscardLoadedFrom(slot + 1);
        throw;
    }
    --m_depth;
    m_loaded[slot].flags &= static_cast<uint8_t>(~kInProgress);
    // The caller owns what an outermost load answers; a later owner in this
    // archive would delete it a second time.
    if (outermost) m_loaded[slot].flags |= kOwned;
    return object.release();
}
