// Writing the image object to files: BMP through a temporary file-backed
// image, Sun raster with the class library's file object, and TGA through the
// renderer's texture tables.
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "image/PixmapWork.h"
#include "image/cPixmap.h"
#include "image/cZEB_Exception.h"
#include "platform/classlib/CException.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableContext.h"
#include "renderer/table/TableFormat.h"

namespace {
enum SaveFormat : int { SAVE_SUN_RASTER = 1, SAVE_TGA = 2 };

constexpr uint32_t kSunMagic = 0x59A66A95;
constexpr uint32_t kSunStandard = 1;
constexpr uint32_t kSunRgbMap = 1;
constexpr int kSunPlaneSize = 256;

void PutBig32(uint8_t*& p, uint32_t v) {
    *p++ = static_cast<uint8_t>(v >> 24);
    *p++ = static_cast<uint8_t>(v >> 16);
    *p++ = static_cast<uint8_t>(v >> 8);
    *p++ = static_cast<uint8_t>(v);
}

// The table of one TGA save, released on every way out.
struct TableHolder {
    Table* table = nullptr;
    TableHolder() = default;
    TableHolder(const TableHolder&) = delete;
    TableHolder& operator=(const TableHolder&) = delete;
    ~TableHolder() {
        if (table) releaseTable(table);
    }
};
} // namespace

// The image's own backing file is never the target: creating it would empty
// the rows the save is about to read.
void cPixmap::Save(const char* fileName, int format) {
    if (m_bFileBacked && m_file.m_hFile != CFile::hFileNull && fileName) {
        std::error_code error;
        if (std::filesystem::equivalent(fileName, m_file.GetFileName().GetString(), error))
            CFileException::Throw(CFileException::sharingViolation, -1, fileName);
    }
    if (format == SAVE_SUN_RASTER) {
        SaveSunRaster(fileName);
    } else if (format == SAVE_TGA) {
        SaveTga(fileName);
    } else {
        cPixmap file(fileName, GetBitsPerPixel(), m_nWidth, m_nHeight, m_bGrey, m_nGreyLevels);
        std::memcpy(file.m_info->palette, m_info->palette, size_t(m_nColours) * 4);
        file.WriteFileHeader();
        for (int row = 0; row < m_nHeight; ++row)
            file.WriteRow(row, ReadRow(row));
    }
}

// Sun raster files hold 8-bit indexed images only; other depths are refused
// before a file is made. Header words are big-endian; each row is padded to an
// even length.
void cPixmap::SaveSunRaster(const char* fileName) {
    if (GetBitsPerPixel() != 8) CNotSupportedException::Throw();
    const uint32_t paddedRow = (static_cast<uint32_t>(m_nWidth) + 1) & ~1u;
    uint8_t header[32 + 3 * kSunPlaneSize];
    uint8_t* p = header;
    PutBig32(p, kSunMagic);
    PutBig32(p, static_cast<uint32_t>(m_nWidth));
    PutBig32(p, static_cast<uint32_t>(m_nHeight));
    PutBig32(p, 8);
    PutBig32(p, paddedRow * static_cast<uint32_t>(m_nHeight));
    PutBig32(p, kSunStandard);
    PutBig32(p, kSunRgbMap);
    PutBig32(p, 3 * kSunPlaneSize);
    for (int i = 0; i < kSunPlaneSize; ++i) {
        p[i] = m_info->palette[i].rgbRed;
        p[kSunPlaneSize + i] = m_info->palette[i].rgbGreen;
        p[2 * kSunPlaneSize + i] = m_info->palette[i].rgbBlue;
    }

    CFile file;
    // A file that cannot be created fails at its first write.
    file.Open(fileName, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    file.Write(header, sizeof header);
    const auto row = AllocatePixmapBytes(paddedRow);
    for (int r = 0; r < m_nHeight; ++r) {
        std::memcpy(row.get(), ReadRow(r), static_cast<size_t>(m_nWidth));
        if (m_nWidth & 1) row[static_cast<size_t>(m_nWidth)] = 0;
        file.Write(row.get(), paddedRow);
    }
    file.Close();
}

// A file-backed RGBA table of the TGA format with its default options; rows
// go in top row first as GetRowRGBA gives them with alpha 255. Table rows
// count from the bottom of the picture, image rows from the top, so image row
// r is table row height - 1 - r: other readers see the picture upright.
void cPixmap::SaveTga(const char* fileName) {
    // The save's own table context: the texture tables' part of a library
    // context, with no search path.
    TableContext context;
    initTableContext(&context);
    TableHolder res;
    ThrowRenderError(newTable(&res.table, &context, TABLE_IN_FILE));
    const int32_t resolution[3] = {m_nWidth, m_nHeight, 1};
    ThrowRenderError(createTable(res.table, TD_RGBA8, resolution, FMT_TGA, fileName,
                                 TBL_MODE_READ_WRITE, nullptr));
    ThrowRenderError(flushTable(res.table));
    const auto rgba = AllocatePixmapBytes(size_t(m_nWidth) * 4);
    for (int row = 0; row < m_nHeight; ++row) {
        GetRowRGBA(row, rgba.get(), 255);
        const RowPos at = {0, m_nHeight - 1 - row};
        int32_t taken = 0;
        ThrowRenderError(res.table->putRows(res.table, &at, m_nWidth, &taken, rgba.get()));
    }
    Table* table = res.table;
    res.table = nullptr;
    ThrowRenderError(releaseTable(table));
}
