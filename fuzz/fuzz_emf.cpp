// Enhanced metafiles from arbitrary bytes, in memory and from a file: made,
// their header and bits copied out, and every record enumerated and read
// through its own size, as a player of the records would.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32/qlowin.h"
#include "private_folder.h"

namespace {

// Reads each byte of the record and the handle table, so that a record
// handed out beyond the metafile's bytes shows.
int readRecord(HDC, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM data) {
    auto* sum = reinterpret_cast<uint32_t*>(data);
    const auto* bytes = reinterpret_cast<const uint8_t*>(record);
    for (DWORD i = 0; i < record->nSize; ++i)
        *sum += bytes[i];
    const HGDIOBJ* entries = table->objectHandle;
    for (int i = 0; i < handles; ++i)
        *sum += entries[i] ? 1u : 0u;
    return 1;
}

void exercise(HENHMETAFILE metafile) {
    if (!metafile) return;
    const UINT headerSize = GetEnhMetaFileHeader(metafile, 0, nullptr);
    std::vector<uint32_t> header((headerSize + 3) / 4);
    GetEnhMetaFileHeader(metafile, headerSize, reinterpret_cast<ENHMETAHEADER*>(header.data()));
    const UINT size = GetEnhMetaFileBits(metafile, 0, nullptr);
    std::vector<BYTE> bits(size);
    GetEnhMetaFileBits(metafile, size, bits.data());
    uint32_t sum = 0;
    EnumEnhMetaFile(0, metafile, readRecord, &sum, nullptr);
    DeleteEnhMetaFile(metafile);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    exercise(SetEnhMetaFileBits(static_cast<UINT>(size), data));
    const std::string file = privateFolder().write("input.emf", data, size);
    exercise(GetEnhMetaFileA(file.c_str()));
    return 0;
}
