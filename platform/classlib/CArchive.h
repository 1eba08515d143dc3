// An archive: a buffered stream of values and objects over a file, in store
// mode (writing) or load mode (reading), with a buffer size that the caller
// names.
//
// Byte format (little-endian, fixed widths):
//   integers     1, 2 or 4 bytes as their type says; float and double as
//                their IEEE-754 bit patterns (4 and 8 bytes)
//   string       32-bit byte count, then the bytes (no terminator)
//   object       a 32-bit tag, then what it announces:
//     0x00000000            a null object; nothing follows
//     0x7FFFFFFF            a class description follows: 32-bit schema,
//                           32-bit name length (1 to 255), the name's bytes;
//                           then the new object's own image
//     0x80000000 | c        a new object of class number c (described
//                           earlier); its image follows
//     1 .. 0x7FFFFFFE       the object with that number, stored earlier
//   Classes and objects are numbered from 1 in the order in which the archive
//   first stores them, each on its own count. The numbers depend only on what
//   the archive stores, never on where in the file the archive begins.
//
// Loading checks every tag, number, length and class against what the
// archive holds and raises CArchiveException (endOfFile, badIndex, badClass,
// badSchema) instead of reading past the data or making the wrong class.
// An object whose image fails to load is deleted before the exception
// leaves, so classes stay destructible after a partial Serialize.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/classlib/CObject.h"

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
    // owner read here has it already, or when it is still being loaded (it
    // would own itself). ReadOwnedObject takes what it answers.
    void TakeOwnership(const CObject* object);

    // Values. There are no 64-bit integer forms: long is 64 bits here, and
    // every integer field of the formats is 32 bits wide or less, so a long
    // must be narrowed on purpose.
    CArchive& operator<<(uint8_t v);
    CArchive& operator<<(int8_t v) { return *this << static_cast<uint8_t>(v); }
    CArchive& operator<<(uint16_t v);
    CArchive& operator<<(int16_t v) { return *this << static_cast<uint16_t>(v); }
    CArchive& operator<<(uint32_t v);
    CArchive& operator<<(int32_t v) { return *this << static_cast<uint32_t>(v); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const CObject* object) {
        WriteObject(object);
        return *this;
    }

    CArchive& operator>>(uint8_t& v);
    CArchive& operator>>(int8_t& v);
    CArchive& operator>>(uint16_t& v);
    CArchive& operator>>(int16_t& v);
    CArchive& operator>>(uint32_t& v);
    CArchive& operator>>(int32_t& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(CObject*& object) {
        object = ReadObject(nullptr);
        return *this;
    }

  private:
    void WriteLE(uint64_t value, unsigned bytes);
    uint64_t ReadLE(unsigned bytes);
    void FlushBuffer();
    void RequireStoring() const;
    void RequireLoading() const;
    const CRuntimeClass* ReadClassDescription();
    CObject* ReadObjectImpl(const CRuntimeClass* required, bool mustBeNew);
    void DiscardLoadedFrom(size_t first);

    CFile* m_pFile;
    unsigned m_nMode;
    std::vector<uint8_t> m_buffer;
    size_t m_cur = 0; // next byte to read or write in the buffer
    size_t m_max = 0; // load mode: end of the bytes in the buffer

    // Store mode: numbers given so far
    std::unordered_map<const CObject*, uint32_t> m_storedObjects;
    std::unordered_map<const CRuntimeClass*, uint32_t> m_storedClasses;
    // Load mode: index number - 1
    std::vector<CObject*> m_loadedObjects;
    std::vector<const CRuntimeClass*> m_loadedClasses;
    // Load mode: objects an owner has taken, and those whose Serialize runs
    std::unordered_set<const CObject*> m_ownedObjects;
    std::unordered_set<const CObject*> m_objectsInProgress;
};
