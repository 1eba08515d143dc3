// Checking the bytes of an enhanced metafile. Internal to the layer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qlowin {

// Fixed offsets and sizes of the header record.
constexpr size_t kEmfHeaderMinimum = 88;
constexpr size_t kEmfSizeAt = 4;
constexpr size_t kEmfSignatureAt = 40;
constexpr size_t kEmfBytesAt = 48;
constexpr size_t kEmfRecordsAt = 52;
constexpr size_t kEmfHandlesAt = 56;

// Little-endian words of the bytes.
uint32_t emfWord(const uint8_t* bytes, size_t at);

// Checks the header and walks every record: each at least 8 bytes, a
// multiple of 4, within the metafile's byte count, the last an EMR_EOF that
// ends exactly at the header's byte count. The header's record count, unless
// 0, is the number of records walked (the header itself counted), or one
// fewer for writers that leave the end record out.
// On success sets length to the header's byte count (bytes after it are not
// part of the metafile).
// Every record of a kind the layer knows must also hold its fields (see
// emfRecordFieldsFit).
bool checkEnhMetaFile(const uint8_t* bytes, size_t size, size_t& length);

// The record of size bytes (at least 8), one after the header, holds the
// fields of its kind (and is no second header), and its object indices fit
// a handle table of the given count.
bool emfRecordFieldsFit(const uint8_t* record, size_t size, uint32_t handles);

} // namespace qlowin
