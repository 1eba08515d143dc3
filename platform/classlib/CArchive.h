// An archive: a buffered stream of values and objects over a file, in store
// mode (writing) or load mode (reading), with a buffer size that the caller
// names.
//
// Byte format (little-endian, fixed widths), the class library's own form, so
// that streams move both ways between this library and hosts that kept them:
//   integers     1, 2 or 4 bytes as their type says; float and double as
//                their IEEE-754 bit patterns (4 and 8 bytes)
//   count        16 bits below 0xFFFF; else 0xFFFF and 32 bits
//   object       a 16-bit tag, then what it announces:
//     0x0000                a null object; nothing follows
//     0xFFFF                a new class: 16-bit schema, 16-bit name length
//                           (1 to 255), the name's bytes; then the new
//                           object's own image
//     0x8000 | c            a new object of class index c (described
//                           earlier); its image follows
//     1 .. 0x7FFE           the object with that index, stored earlier
//     0x7FFF                a 32-bit index follows: an object's, or a
//                           class's with the top bit set (0x80000000 | c)
//   Classes and objects share one index sequence, numbered from 1 in the
//   order in which the archive first stores them. The indices depend only on
//   what the archive stores, never on where in the file the archive begins.
//
// Loading checks every tag, index, length and class against what the archive
// holds and raises CArchiveException (endOfFile, badIndex, badClass,
// badSchema) instead of reading past the data or making the wrong class.
//
// Ownership on load: every object a load makes has exactly one owner when the
// outermost load returns: the caller (the object it answers), an object that
// took it (TakeOwnership, ReadOwnedObject), or the caller again when the
// outermost object is an object array that handed it on (HandOn). An object no one took makes the
// outermost load fail, since nothing would ever delete it. A failed load deletes everything it made
// once: what no owner took and what was handed on by the archive, the rest with its owners.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "platform/classlib/CObject.h"
#include "platform/classlib/PointerIndexMap.h"

class CFile;

class CArchive {
  public:
    enum Mode : unsigned { store = 0, load = 1, bNoFlushOnDelete = 2 };

    CArchive(CFile* file, unsigned mode, int bufferSize = 4096);
    // Closes the archive when Close was not called; a storing archive
    // flushes first (its errors are dropped here: call Close to see them).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return (m_nMode & load) != 0; }
    bool IsStoring() const { return (m_nMode & load) == 0; }
    CFile* GetFile() const { return m_pFile; }

    // Raw byte runs
    void Write(const void* buffer, unsigned count);
    // Reads up to count bytes; answers how many came (fewer at the end of the data).
    unsigned Read(void* buffer, unsigned count);
    // Reads exactly count bytes or raises CArchiveException::endOfFile.
    void ReadExact(void* buffer, unsigned count);

    // Store mode: writes the buffer to the file and flushes the file. Load
    // mode: gives the unread part of the buffer back to the file, so that the
    // file stands just after what the archive consumed.
    void Flush();
    // Flushes and detaches from the file (the file stays open).
    void Close();
    // Detaches without writing anything more.
    void Abort();

    // Objects: stored with their class on first use, as a back-reference after.
    void WriteObject(const CObject* object);
    // Loads an object (or null) of the required class or one derived from it;
    // null accepts any class. The caller owns a newly created object.
    CObject* ReadObject(const CRuntimeClass* required);
    // As ReadObject, for a field that owns what it points to: the object must
    // be new here, so a back-reference raises CArchiveException::badIndex
    // (two owners would delete one object twice).
    CObject* ReadOwnedObject(const CRuntimeClass* required);
    // For a field or array that owns an object it read with ReadObject: takes
    // the object for it. Raises CArchiveException::badIndex when another
    // owner read here has it already (the caller of an earlier load included),
    // or when it is still being loaded (it would own itself). ReadOwnedObject
    // takes what it answers.
    void TakeOwnership(const CObject* object);
    // For a container that never deletes its elements (the object array): the
    // element passes with the container to the caller once the outermost load
    // succeeds; a failed load deletes it. Refused as TakeOwnership refuses,
    // and inside another object, which would leave the element to no one.
    void HandOn(const CObject* object);

    // Counts of arrays: 16 bits below 0xFFFF, else 0xFFFF and 32 bits.
    void WriteCount(uint32_t count);
    uint32_t ReadCount();

    // Runs of floats, each as the float value form: one block copy on a
    // little-endian host. A failed read may leave part of the run written; an
    // empty run touches nothing (its pointer may be null).
    void WriteFloats(const float* values, size_t count) {
        if (count == 0) return;
        if (kHostLittleEndian && m_cur <= m_writeEnd && count <= (m_writeEnd - m_cur) / 4) {
            std::memcpy(m_buffer.data() + m_cur, values, 4 * count);
            m_cur += 4 * count;
            return;
        }
        WriteFloatRun(values, count);
    }
    void ReadFloats(float* values, size_t count) {
        if (count == 0) return;
        if (kHostLittleEndian && m_cur <= m_max && count <= (m_max - m_cur) / 4) {
            std::memcpy(values, m_buffer.data() + m_cur, 4 * count);
            m_cur += 4 * count;
            return;
        }
        ReadFloatRun(values, count);
    }

    // Values. There are no 64-bit integer forms: long is 64 bits here, and
    // every integer field of the formats is 32 bits wide or less, so a long
    // must be narrowed on purpose.
    CArchive& operator<<(uint8_t v) { return Put<1>(v); }
    CArchive& operator<<(int8_t v) { return Put<1>(static_cast<uint8_t>(v)); }
    CArchive& operator<<(uint16_t v) { return Put<2>(v); }
    CArchive& operator<<(int16_t v) { return Put<2>(static_cast<uint16_t>(v)); }
    CArchive& operator<<(uint32_t v) { return Put<4>(v); }
    CArchive& operator<<(int32_t v) { return Put<4>(static_cast<uint32_t>(v)); }
    CArchive& operator<<(float v) { return Put<4>(Bits<uint32_t>(v)); }
    CArchive& operator<<(double v) { return Put<8>(Bits<uint64_t>(v)); }
    CArchive& operator<<(const CObject* object) {
        WriteObject(object);
        return *this;
    }

    CArchive& operator>>(uint8_t& v) { return Get<1>(v); }
    CArchive& operator>>(int8_t& v) { return Get<1>(v); }
    CArchive& operator>>(uint16_t& v) { return Get<2>(v); }
    CArchive& operator>>(int16_t& v) { return Get<2>(v); }
    CArchive& operator>>(uint32_t& v) { return Get<4>(v); }
    CArchive& operator>>(int32_t& v) { return Get<4>(v); }
    CArchive& operator>>(float& v) { return Get<4>(v); }
    CArchive& operator>>(double& v) { return Get<8>(v); }
    CArchive& operator>>(CObject*& object) {
        object = ReadObject(nullptr);
        return *this;
    }

  private:
    static constexpr bool kHostLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

    template <class Word, class T> static Word Bits(T value) {
        static_assert(sizeof(Word) == sizeof(T), "a value form is its type's width");
        Word bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    // Fixed widths go straight to and from the buffer when they fit (the
    // common case, kept inline); the rest take the general path, which also
    // raises the mode and end-of-data errors.
    template <unsigned N> CArchive& Put(uint64_t value) {
        if (kHostLittleEndian && m_cur + N <= m_writeEnd) {
            std::memcpy(m_buffer.data() + m_cur, &value, N);
            m_cur += N;
            return *this;
        }
        WriteLE(value, N);
        return *this;
    }
    template <unsigned N, class T> CArchive& Get(T& v) {
        static_assert(sizeof(T) == N, "a value form is its type's width");
        if (kHostLittleEndian && m_cur + N <= m_max) {
            std::memcpy(&v, m_buffer.data() + m_cur, N);
            m_cur += N;
            return *this;
        }
        using Word = std::conditional_t<
            N == 8, uint64_t,
            std::conditional_t<N == 4, uint32_t, std::conditional_t<N == 2, uint16_t, uint8_t>>>;
        const Word bits = static_cast<Word>(ReadLE(N));
        std::memcpy(&v, &bits, N);
        return *this;
    }

    void WriteFloatRun(const float* values, size_t count);
    void ReadFloatRun(float* values, size_t count);
    void WriteLE(uint64_t value, unsigned bytes);
    uint64_t ReadLE(unsigned bytes);
    void FlushBuffer();
    void RequireStoring() const;
    void RequireLoading() const;
    void WriteIndex(uint32_t index, uint32_t bigFlag);
    const CRuntimeClass* ReadClassDescription();
    CObject* ReadObjectImpl(const CRuntimeClass* required, bool mustBeNew);
    struct LoadedEntry;
    // The entry of an object this archive made and still holds, or null.
    LoadedEntry* EntryOf(const CObject* object);
    CObject* ReadReference(uint32_t index, const CRuntimeClass* required, bool mustBeNew) const;
    void Take(const CObject* object, bool handedOn);
    bool HasUnownedFrom(size_t first) const;
    void DiscardLoadedFrom(size_t first);

    CFile* m_pFile;
    unsigned m_nMode;
    std::vector<uint8_t> m_buffer;
    size_t m_cur = 0;      // next byte to read or write in the buffer
    size_t m_max = 0;      // load mode: end of the bytes in the buffer; else 0
    size_t m_writeEnd = 0; // store mode with a file: the buffer's size; else 0

    // Store mode: the indices given so far, from one sequence
    PointerIndexMap m_storedObjects;
    PointerIndexMap m_storedClasses;
    uint32_t m_nextIndex = 1;
    // Load mode: entry index - 1 is a class or an object (null once a failed
    // load deleted it), with what the load knows of the object: whether an
    // owner took it, whether it was handed on (the archive deletes it on a
    // failed load), whether its Serialize is running.
    enum EntryFlag : uint8_t { kOwned = 1, kHandedOn = 2, kInProgress = 4 };
    struct LoadedEntry {
        const CRuntimeClass* rtc; // the class of a class entry, else null
        CObject* object;
        uint8_t flags;
    };
    std::vector<LoadedEntry> m_loaded;
    // Load mode: the entry of each object made here (the latest, should an
    // address come again after a failed load deleted its first object)
    PointerIndexMap m_entryOf;
    // Load mode: objects taken that this archive did not make
    std::unordered_set<const CObject*> m_ownedElsewhere;
    // Load mode: how many objects' Serialize are running
    size_t m_depth = 0;
};
