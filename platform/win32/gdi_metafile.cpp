// Enhanced metafiles: handles that own their bytes.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/win32/emf_reader.h"
#include "platform/win32/handle_table.h"
#include "platform/win32/win32_metafile.h"

using namespace qlowin;

namespace {

// Metafile files larger than this are refused.
constexpr size_t kMaxFileBytes = size_t(1) << 30;

// Owned through the handle table and not changed once its handle is issued. The length is in
// bytes, while words counts 32-bit units.
struct EnhMetaFile {
    std::vector<uint32_t> words; // the bytes, word-aligned for the records handed out
    size_t length = 0;
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(words.data()); }
};

// Both ways of making a metafile, from memory and from a file, end here. The bytes are copied, so
// the caller may free its buffer afterwards.
HENHMETAFILE makeMetaFile(const uint8_t* bits, size_t size) {
    size_t length = 0;
    if (!checkEnhMetaFile(bits, size, length)) return 0;
    try {
        auto metafile = std::make_shared<EnhMetaFile>();
        // The length found by the check, not the size passed in, decides what is kept. It must be
        // a multiple of 4, or the division would leave too little room for the copy: 108 bytes
        // take 27 words.
        metafile->words.resize(length / 4);
        std::memcpy(metafile->words.data(), bits, length);
        metafile->length = length;
        return issueHandle(HandleKind::EnhMetaFile, metafile);
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes a null handle, so that this exception does not leave the
        // extern "C" callers.
        return 0;
    }
}

std::shared_ptr<EnhMetaFile> lookupMetaFile(HENHMETAFILE handle) {
    return lookup<EnhMetaFile>(handle, HandleKind::EnhMetaFile);
}

} // namespace

extern "C" HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* bits) {
    return makeMetaFile(bits, size);
}

extern "C" HENHMETAFILE GetEnhMetaFileA(const char* fileName) {
    if (!fileName) return 0;
    // Opening at the end makes tellg answer the file size; the seek back to 0 must then come
    // before the read.
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in) return 0;
    const std::streamoff size = in.tellg();
    if (size < 0 || size_t(size) > kMaxFileBytes) return 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return 0;
    return makeMetaFile(bytes.data(), bytes.size());
}

extern "C" UINT GetEnhMetaFileBits(HENHMETAFILE handle, UINT size, BYTE* bits) {
    auto metafile = lookupMetaFile(handle);
    if (!metafile) return 0;
    // A null buffer asks for the size needed, so callers can ask first, allocate, and call again.
    if (!bits) return UINT(metafile->length);
    const size_t copied = std::min<size_t>(size, metafile->length);
    std::memcpy(bits, metafile->bytes(), copied);
    return UINT(copied);
}

extern "C" UINT GetEnhMetaFileHeader(HENHMETAFILE handle, UINT size, ENHMETAHEADER* header) {
    auto metafile = lookupMetaFile(handle);
    if (!metafile) return 0;
    // The size comes from the metafile's own header record, not from sizeof(ENHMETAHEADER). A
    // smaller buffer receives just the first bytes, and the answer says how many.
    const size_t headerSize = emfWord(metafile->bytes(), kEmfSizeAt);
    if (!header) return UINT(headerSize);
    const size_t copied = std::min<size_t>(size, headerSize);
    std::memcpy(header, metafile->bytes(), copied);
    return UINT(copied);
}

extern "C" BOOL EnumEnhMetaFile(HDC dc, HENHMETAFILE handle, ENHMFENUMPROC proc, void* data,
                                const RECT*) {
    // The enumeration holds the metafile, so that a callback may delete it.
    const std::shared_ptr<EnhMetaFile> metafile = lookupMetaFile(handle);
    if (!metafile || !proc) return FALSE;
    const uint8_t* bytes = metafile->bytes();
    // Only the low 16 bits are the count: 0x00010005 gives 5. At least one slot is needed, as slot
    // 0 is written below.
    const int handleCount = std::max<int>(1, int(emfWord(bytes, kEmfHandlesAt) & 0xFFFF));
    std::vector<HGDIOBJ> table(size_t(handleCount), 0);
    // Slot 0 names the metafile itself. The other slots start at 0 and keep what the callback
    // stores in them from one record to the next.
    table[0] = handle;
    // The records were checked when the metafile was made.
    size_t at = 0;
    while (at < metafile->length) {
        const auto* record = reinterpret_cast<const ENHMETARECORD*>(bytes + at);
        // A callback that answers 0 stops the walk, and the caller gets FALSE.
        if (!proc(dc, reinterpret_cast<HANDLETABLE*>(table.data()), record, handleCount,
                  reinterpret_cast<LPARAM>(data)))
            return FALSE;
        // The second word of a record is its size in bytes, so a 108-byte record at 0 puts the
        // next at 108.
        at += emfWord(bytes, at + 4);
    }
    return TRUE;
}

extern "C" BOOL DeleteEnhMetaFile(HENHMETAFILE handle) {
    return releaseHandle(handle, HandleKind::EnhMetaFile) ? TRUE : FALSE;
}
