// Archive buffering, values and objects.
#include "platform/classlib/CArchive.h"

#include <cstring>
#include <memory>

#include "platform/classlib/CException.h"
#include "platform/classlib/CFile.h"

namespace {
constexpr uint32_t kNullTag = 0;
constexpr uint32_t kNewClassTag = 0x7FFFFFFF;
constexpr uint32_t kClassFlag = 0x80000000;
constexpr uint32_t kMaxIndex = 0x7FFFFFFE;
constexpr uint32_t kMaxClassName = 255;
constexpr int kMinBuffer = 16;
} // namespace

// Construction and closing
CArchive::CArchive(CFile* file, unsigned mode, int bufferSize)
    : m_pFile(file), m_nMode(mode),
      m_buffer(static_cast<size_t>(bufferSize < kMinBuffer ? kMinBuffer : bufferSize)) {}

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
    m_cur = m_max = 0;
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
    uint8_t b[8];
    for (unsigned i = 0; i < bytes; ++i)
        b[i] = static_cast<uint8_t>(value >> (8 * i));
    Write(b, bytes);
}

uint64_t CArchive::ReadLE(unsigned bytes) {
    uint8_t b[8];
    ReadExact(b, bytes);
    uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(b[i]) << (8 * i);
    return value;
}

CArchive& CArchive::operator<<(uint8_t v) {
    WriteLE(v, 1);
    return *this;
}
CArchive& CArchive::operator<<(uint16_t v) {
    WriteLE(v, 2);
    return *this;
}
CArchive& CArchive::operator<<(uint32_t v) {
    WriteLE(v, 4);
    return *this;
}
CArchive& CArchive::operator<<(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return *this << bits;
}
CArchive& CArchive::operator<<(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    WriteLE(bits, 8);
    return *this;
}

CArchive& CArchive::operator>>(uint8_t& v) {
    v = static_cast<uint8_t>(ReadLE(1));
    return *this;
}
CArchive& CArchive::operator>>(int8_t& v) {
    v = static_cast<int8_t>(static_cast<uint8_t>(ReadLE(1)));
    return *this;
}
CArchive& CArchive::operator>>(uint16_t& v) {
    v = static_cast<uint16_t>(ReadLE(2));
    return *this;
}
CArchive& CArchive::operator>>(int16_t& v) {
    v = static_cast<int16_t>(static_cast<uint16_t>(ReadLE(2)));
    return *this;
}
CArchive& CArchive::operator>>(uint32_t& v) {
    v = static_cast<uint32_t>(ReadLE(4));
    return *this;
}
CArchive& CArchive::operator>>(int32_t& v) {
    v = static_cast<int32_t>(static_cast<uint32_t>(ReadLE(4)));
    return *this;
}
CArchive& CArchive::operator>>(float& v) {
    const uint32_t bits = static_cast<uint32_t>(ReadLE(4));
    std::memcpy(&v, &bits, 4);
    return *this;
}
CArchive& CArchive::operator>>(double& v) {
    const uint64_t bits = ReadLE(8);
    std::memcpy(&v, &bits, 8);
    return *this;
}

// Storing objects
void CArchive::WriteObject(const CObject* object) {
    RequireStoring();
    if (!object) {
        *this << kNullTag;
        return;
    }
    const auto seen = m_storedObjects.find(object);
    if (seen != m_storedObjects.end()) {
        *this << seen->second;
        return;
    }
    const CRuntimeClass* rtc = object->GetRuntimeClass();
    if (!rtc->IsSerializable()) CArchiveException::Throw(CArchiveException::badClass);
    if (m_storedObjects.size() >= kMaxIndex || m_storedClasses.size() >= kMaxIndex)
        CArchiveException::Throw(CArchiveException::badIndex);

    const auto known = m_storedClasses.find(rtc);
    if (known != m_storedClasses.end()) {
        *this << (kClassFlag | known->second);
    } else {
        const uint32_t length = static_cast<uint32_t>(std::strlen(rtc->m_lpszClassName));
        *this << kNewClassTag << rtc->m_wSchema << length;
        Write(rtc->m_lpszClassName, length);
        const uint32_t number = static_cast<uint32_t>(m_storedClasses.size() + 1);
        m_storedClasses.emplace(rtc, number);
    }
    // Numbered before its image, so that the image may refer back to it.
    const uint32_t number = static_cast<uint32_t>(m_storedObjects.size() + 1);
    m_storedObjects.emplace(object, number);
    const_cast<CObject*>(object)->Serialize(*this);
}

// Loading objects
const CRuntimeClass* CArchive::ReadClassDescription() {
    uint32_t schema = 0, length = 0;
    *this >> schema >> length;
    if (length == 0 || length > kMaxClassName)
        CArchiveException::Throw(CArchiveException::badClass);
    char name[kMaxClassName + 1];
    ReadExact(name, length);
    name[length] = '\0';
    const CRuntimeClass* rtc = CRuntimeClass::FromName(name);
    if (!rtc || !rtc->IsSerializable()) CArchiveException::Throw(CArchiveException::badClass);
    if (rtc->m_wSchema != schema) CArchiveException::Throw(CArchiveException::badSchema);
    m_loadedClasses.push_back(rtc);
    return rtc;
}

CObject* CArchive::ReadObject(const CRuntimeClass* required) {
    return ReadObjectImpl(required, false);
}

CObject* CArchive::ReadOwnedObject(const CRuntimeClass* required) {
    CObject* object = ReadObjectImpl(required, true);
    if (object) m_ownedObjects.insert(object); // new here, so no owner had it
    return object;
}

// After a failed load nothing made inside it is reachable: the owned objects
// went with their owners, and those no owner took are deleted here, each once.
void CArchive::DiscardLoadedFrom(size_t first) {
    std::vector<CObject*> unowned;
    for (size_t i = first; i < m_loadedObjects.size(); ++i) {
        CObject* object = m_loadedObjects[i];
        m_loadedObjects[i] = nullptr;
        if (!object) continue;
        if (m_ownedObjects.erase(object) == 0) unowned.push_back(object);
    }
    for (CObject* object : unowned)
        delete object;
}

void CArchive::TakeOwnership(const CObject* object) {
    if (!object) return;
    if (m_objectsInProgress.count(object) || !m_ownedObjects.insert(object).second)
        CArchiveException::Throw(CArchiveException::badIndex);
}

CObject* CArchive::ReadObjectImpl(const CRuntimeClass* required, bool mustBeNew) {
    RequireLoading();
    uint32_t tag = 0;
    *this >> tag;
    if (tag == kNullTag) return nullptr;

    if (tag != kNewClassTag && !(tag & kClassFlag)) {
        // A back-reference to an object loaded earlier.
        if (mustBeNew || tag > m_loadedObjects.size() || !m_loadedObjects[tag - 1])
            CArchiveException::Throw(CArchiveException::badIndex);
        CObject* object = m_loadedObjects[tag - 1];
        if (required && !object->IsKindOf(required))
            CArchiveException::Throw(CArchiveException::badClass);
        return object;
    }

    const CRuntimeClass* rtc = nullptr;
    if (tag == kNewClassTag) {
        rtc = ReadClassDescription();
    } else {
        const uint32_t number = tag & ~kClassFlag;
        if (number == 0 || number > m_loadedClasses.size())
            CArchiveException::Throw(CArchiveException::badIndex);
        rtc = m_loadedClasses[number - 1];
    }
    if (required && !rtc->IsDerivedFrom(required))
        CArchiveException::Throw(CArchiveException::badClass);

    const bool outermost = m_objectsInProgress.empty();
    std::unique_ptr<CObject> object(rtc->CreateObject());
    const size_t slot = m_loadedObjects.size();
    m_loadedObjects.push_back(object.get());
    m_objectsInProgress.insert(object.get());
    try {
        object->Serialize(*this);
    } catch (...) {
        m_objectsInProgress.erase(object.get());
        m_loadedObjects[slot] = nullptr; // no later back-reference reaches it
        object.reset();
        if (outermost) DiscardLoadedFrom(slot + 1);
        throw;
    }
    m_objectsInProgress.erase(object.get());
    return object.release();
}
