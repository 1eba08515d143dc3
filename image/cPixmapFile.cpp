// BMP files of the image object: reading an existing file and writing the
// headers of a new one. All numbers in the file are little-endian.
#include <climits>
#include <cstring>

#include "core/cQLOException.h"
#include "image/ConvertState.h"
#include "image/cPixmap.h"
#include "platform/classlib/CException.h"

namespace {
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr uint16_t kBitmapType = 0x4D42; // "BM"

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(uint8_t*& p, uint32_t v) {
    *p++ = static_cast<uint8_t>(v);
    *p++ = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t*& p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p, v >> 16);
}

// Reads exactly count bytes, or refuses the file as ending early.
void ReadExactly(CFile& file, void* buffer, unsigned count) {
    if (file.Read(buffer, count) != count)
        CFileException::Throw(CFileException::endOfFile, -1, file.GetFileName());
}

[[noreturn]] void RefuseFile(const CFile& file) {
    CFileException::Throw(CFileException::invalidFile, -1, file.GetFileName());
}

bool IsStoredBitCount(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}
} // namespace

// Every size, offset and count the file gives is checked against the file
// before it is used: bottom-up uncompressed images of a listed bit count and a
// positive size only, a palette no longer than the bit count allows, and rows
// that lie wholly inside the file. A refused file leaves nothing behind: the
// members free what was made and the file object closes the file.
void cPixmap::ReadBitmapFile(const char* fileName, bool loadAll) {
    // A file that cannot be opened fails at its first read.
    m_file.Open(fileName, CFile::modeRead | CFile::typeBinary);
    uint8_t fileHeader[kFileHeaderSize];
    ReadExactly(m_file, fileHeader, sizeof fileHeader);
    if (Get16(fileHeader) != kBitmapType) ThrowException();
    const uint32_t bitsOffset = Get32(fileHeader + 10);

    uint8_t info[kInfoHeaderSize];
    ReadExactly(m_file, info, 4);
    if (Get32(info) != kInfoHeaderSize) ThrowException();
    ReadExactly(m_file, info + 4, kInfoHeaderSize - 4);
    const int32_t width = static_cast<int32_t>(Get32(info + 4));
    const int32_t height = static_cast<int32_t>(Get32(info + 8));
    const int bits = Get16(info + 14);
    const uint32_t compression = Get32(info + 16);
    const uint32_t coloursUsed = Get32(info + 32);
    if (width <= 0 || height <= 0 || !IsStoredBitCount(bits) || compression != 0)
        RefuseFile(m_file);
    if (bits <= 8 && coloursUsed > (1u << bits)) RefuseFile(m_file);

    const uint64_t length = m_file.GetLength();
    const int64_t bytesPerRow = ((int64_t(bits) * width + 7) / 8 + 3) / 4 * 4;
    if (bytesPerRow > (INT_MAX - kFileHeaderSize - kInfoHeaderSize - 1024) / height)
        RefuseFile(m_file);
    const int64_t rowBytes = bytesPerRow * height;
    if (uint64_t(bitsOffset) + uint64_t(rowBytes) > length)
        CFileException::Throw(CFileException::endOfFile, -1, m_file.GetFileName());
    if (loadAll && bitsOffset < uint32_t(kInfoHeaderSize)) ThrowException();

    m_bFileBacked = !loadAll;
    m_bSingleRow = !loadAll;
    Build(bits, width, height);
    m_nBitsOffset = static_cast<int32_t>(bitsOffset);

    if (bits <= 8) {
        const uint32_t entries = coloursUsed ? coloursUsed : 1u << bits;
        uint8_t palette[4 * 256];
        ReadExactly(m_file, palette, 4 * entries);
        for (uint32_t i = 0; i < entries; ++i) {
            RGBQUAD& entry = m_info->palette[i];
            entry.rgbBlue = palette[4 * i];
            entry.rgbGreen = palette[4 * i + 1];
            entry.rgbRed = palette[4 * i + 2];
            entry.rgbReserved = palette[4 * i + 3];
        }
    }

    if (loadAll) {
        m_file.Seek(bitsOffset, CFile::begin);
        ReadExactly(m_file, m_rows.get(), static_cast<unsigned>(rowBytes));
        m_file.Close();
    }
}

// The file header, then the info header and palette field by field.
void cPixmap::WriteFileHeader() {
    uint8_t bytes[kFileHeaderSize + kInfoHeaderSize + 4 * 256];
    uint8_t* p = bytes;
    const BITMAPINFOHEADER& h = m_info->header;
    Put16(p, kBitmapType);
    Put32(p, static_cast<uint32_t>(GetDIBSize() + kFileHeaderSize));
    Put16(p, 0);
    Put16(p, 0);
    Put32(p, static_cast<uint32_t>(kFileHeaderSize + m_nHeaderSize));
    Put32(p, h.biSize);
    Put32(p, static_cast<uint32_t>(h.biWidth));
    Put32(p, static_cast<uint32_t>(h.biHeight));
    Put16(p, h.biPlanes);
    Put16(p, h.biBitCount);
    Put32(p, h.biCompression);
    Put32(p, h.biSizeImage);
    Put32(p, static_cast<uint32_t>(h.biXPelsPerMeter));
    Put32(p, static_cast<uint32_t>(h.biYPelsPerMeter));
    Put32(p, h.biClrUsed);
    Put32(p, h.biClrImportant);
    for (int i = 0; i < m_nColours; ++i) {
        const RGBQUAD& entry = m_info->palette[i];
        *p++ = entry.rgbBlue;
        *p++ = entry.rgbGreen;
        *p++ = entry.rgbRed;
        *p++ = entry.rgbReserved;
    }
    m_file.Seek(0, CFile::begin);
    m_file.Write(bytes, static_cast<unsigned>(p - bytes));
}
