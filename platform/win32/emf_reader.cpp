// Enhanced-metafile checks: nothing is handed on before its size was held
// against the bytes that are there.
#include "platform/win32/emf_reader.h"

#include "platform/win32/win32_metafile.h"

namespace qlowin {

uint32_t emfWord(const uint8_t* b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

bool checkEnhMetaFile(const uint8_t* bytes, size_t size, size_t& length) {
    if (!bytes || size < kEmfHeaderMinimum) return false;
    if (emfWord(bytes, 0) != EMR_HEADER || emfWord(bytes, kEmfSignatureAt) != ENHMETA_SIGNATURE)
        return false;
    const size_t headerSize = emfWord(bytes, kEmfSizeAt);
    const size_t total = emfWord(bytes, kEmfBytesAt);
    const uint32_t records = emfWord(bytes, kEmfRecordsAt);
    const uint32_t handles = emfWord(bytes, kEmfHandlesAt) & 0xFFFF;
    // The header must not claim more bytes than there are.
    if (headerSize < kEmfHeaderMinimum || headerSize % 4 != 0 || total % 4 != 0 || total > size ||
        headerSize > total)
        return false;
    // A record whose size is wrong shifts the walk onto pieces of other
    // records; the count and the end record's place catch it. Writers differ
    // on whether the end record is counted (LibreOffice leaves it out), and
    // a count of 0 says nothing; any other count must be the walk's.
    size_t at = headerSize;
    uint32_t walked = 1;
    while (at < total) {
        if (total - at < 8) return false;
        const uint32_t type = emfWord(bytes, at);
        const size_t recordSize = emfWord(bytes, at + 4);
        if (recordSize < 8 || recordSize % 4 != 0 || recordSize > total - at) return false;
        if (!emfRecordFieldsFit(bytes + at, recordSize, handles)) return false;
        at += recordSize;
        ++walked;
        if (type == EMR_EOF) {
            if (at != total) return false;
            if (records != 0 && walked != records && walked - 1 != records) return false;
            length = total;
            return true;
        }
    }
    return false; // no end record
}

} // namespace qlowin
