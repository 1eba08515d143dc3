// The image object: construction, properties, rows and whole-image transfers.
#include "image/cPixmap.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/VRMLKeywordTable.h"
#include "core/WriteVRMLLine.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "image/ConvertState.h"
#include "platform/classlib/CException.h"

// Merge needs the runtime class made here to tell pixmaps from other objects in its array.
IMPLEMENT_SERIAL(cPixmap, cQLOobj, 100)

namespace {
// Keywords of the texture node.
constexpr int kKeywordTexture2 = 18;
constexpr int kKeywordOpen = 38;
constexpr int kKeywordClose = 39;
constexpr int kKeywordImage = 100;

std::unique_ptr<uint8_t[]> AllocateBytes(size_t count) {
    uint8_t* block = new (std::nothrow) uint8_t[count > 0 ? count : 1];
    if (!block) CMemoryException::Throw();
    return std::unique_ptr<uint8_t[]>(block);
}

// Depths up to 8 bits have a palette, 16 entries at 4 bits for instance. Deeper images have 0
// entries, so their header is 40 bytes and their palette property has size 0.
int ColoursOf(int bits) {
    return bits <= 8 ? 1 << bits : 0;
}

void SetEntry(RGBQUAD& entry, int red, int green, int blue) {
    entry.rgbRed = static_cast<BYTE>(red);
    entry.rgbGreen = static_cast<BYTE>(green);
    entry.rgbBlue = static_cast<BYTE>(blue);
    entry.rgbReserved = 0;
}
} // namespace

// Construction
cPixmap::cPixmap() : cQLOobj(0), m_info(new PixmapInfo{}) {
    m_nKind = kPixmapKind;
    m_info->header.biSize = 40;
    m_info->header.biPlanes = 1;
    // Even a count of 0 allocates one byte, so the row pointer is not null in an empty image.
    m_rows = AllocateBytes(0);
}

cPixmap::cPixmap(const char* fileName, int loadAll) : cQLOobj(0) {
    m_nKind = kPixmapKind;
    ReadBitmapFile(fileName, loadAll != 0);
}

cPixmap::cPixmap(const char* fileName, int bits, int width, int height, int grey, int greyLevels)
    : cQLOobj(0) {
    m_nKind = kPixmapKind;
    // These flags and the grey levels must be set before Build, which reads them to size the row
    // memory, check the levels and choose the palette. The single row serves as the buffer between
    // the file and its callers.
    m_bFileBacked = 1;
    m_bSingleRow = 1;
    m_bGrey = grey != 0;
    m_nGreyLevels = greyLevels;
    Build(bits, width, height);
    // A file that cannot be created fails at its first write, the header.
    m_file.Open(fileName, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    WriteFileHeader();
}

// With wholeImage 0 one row of memory stands for every row: reads and writes of any valid row
// reach the same bytes. The last parameter is ignored.
cPixmap::cPixmap(int wholeImage, int bits, int width, int height, int) : cQLOobj(0) {
    m_nKind = kPixmapKind;
    m_bSingleRow = wholeImage == 0;
    Build(bits, width, height);
}

cPixmap::cPixmap(int wholeImage, int width, int height, int greyLevels) : cQLOobj(0) {
    m_nKind = kPixmapKind;
    m_bSingleRow = wholeImage == 0;
    m_bGrey = 1;
    m_nGreyLevels = greyLevels;
    Build(8, width, height);
}

cPixmap::~cPixmap() = default;

// The info header with its default palette, the header size, the bits offset
// and the row memory, made together. Sizes whose rows or packed DIB would not
// fit a 32-bit size, and a grey ramp of other than 2 to 256 levels, are refused.
void cPixmap::Build(int bits, int width, int height) {
    // 15 and 16 bits share one layout, two bytes per pixel with five bits per channel, as
    // GetRowRGBA unpacks it.
    if (bits == 15) bits = 16;
    if (bits < 1 || bits > 32 || width < 0 || height < 0) ThrowException();
    if (m_bGrey && (m_nGreyLevels < 2 || m_nGreyLevels > 256)) ThrowException();
    // Rounds up to whole bytes, then to a multiple of 4: 10 pixels at 24 bits take 30 bytes and
    // are stored in 32.
    const int64_t bytesPerRow = ((int64_t(bits) * width + 7) / 8 + 3) / 4 * 4;
    const int64_t rows = m_bSingleRow ? 1 : height;
    const int colours = ColoursOf(bits);
    const int64_t headerSize = 40 + 4 * colours;
    // Dividing the limit avoids a product that could overflow even 64 bits. The full height counts
    // even when one row is kept, because GetDIBSize and the file offsets cover all rows.
    if (height > 0 && bytesPerRow > (INT_MAX - 14 - headerSize) / height) ThrowException();
    if (bytesPerRow > INT_MAX) ThrowException();

    // The fields change only after the size checks, so a refused size leaves them as they were.
    m_nWidth = width;
    m_nHeight = height;
    m_nBytesPerRow = static_cast<int32_t>(bytesPerRow);
    m_nRowMemorySize = static_cast<int32_t>(bytesPerRow * rows);
    m_nColours = colours;
    m_nHeaderSize = static_cast<int32_t>(headerSize);
    m_nBitsOffset = 14 + m_nHeaderSize;

    m_info.reset(new PixmapInfo{});
    BITMAPINFOHEADER& h = m_info->header;
    h.biSize = 40;
    h.biWidth = width;
    // A positive height marks a bottom-up bitmap, the order StoredIndex assumes.
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biSizeImage = static_cast<DWORD>(bytesPerRow * height);
    RGBQUAD* palette = m_info->palette;
    if (bits == 8 && m_bGrey) {
        for (int i = 0; i < m_nGreyLevels; ++i) {
            // Four levels give 0, 85, 170 and 255. At least two levels keep the divisor above 0;
            // entries past the last level stay black.
            const int v = i * 255 / (m_nGreyLevels - 1);
            SetEntry(palette[i], v, v, v);
        }
    } else if (bits == 8) {
        // A 6x6x6 colour cube in steps of 51: red 1, green 2, blue 3 is entry 36 + 12 + 3 = 51,
        // the colour (51, 102, 153). Entries 216 to 255 stay black.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    SetEntry(palette[36 * r + 6 * g + b], 51 * r, 51 * g, 51 * b);
    } else if (bits == 4) {
        // Bits 2, 1 and 0 of the index switch red, green and blue, so entry 5 is magenta. Entries
        // 8 to 15 stay black.
        for (int i = 0; i < 8; ++i)
            SetEntry(palette[i], i & 4 ? 255 : 0, i & 2 ? 255 : 0, i & 1 ? 255 : 0);
    } else if (bits == 1) {
        SetEntry(palette[1], 255, 255, 255);
    }

    m_rows = AllocateBytes(static_cast<size_t>(m_nRowMemorySize));
    if (m_bSingleRow) {
        std::memset(m_rows.get(), 0, static_cast<size_t>(m_nRowMemorySize));
    } else {
        // k counts stored rows from the bottom of the picture, and the fill byte repeats every 256
        // rows.
        for (int k = 0; k < height; ++k)
            std::memset(m_rows.get() + size_t(k) * m_nBytesPerRow, k & 0xFF,
                        static_cast<size_t>(m_nBytesPerRow));
    }
}

// Archives and copies: a pixmap is neither.
void cPixmap::Serialize(CArchive&) {}

cQLOobj* cPixmap::Duplicate() {
    return nullptr;
}

// Properties
void* cPixmap::GetPropertyAddress(int id, int size) {
    // The base class is asked first, so an id it answers never reaches the fields below.
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    if (size != 4) return nullptr;
    if (id == PROPERTY_PIXMAP_GREY_LEVELS) return &m_nGreyLevels;
    if (id == PROPERTY_PIXMAP_BYTES_PER_ROW) return &m_nBytesPerRow;
    return nullptr;
}

int cPixmap::SetProperty(int id, const void* data, int size) {
    if (id == PROPERTY_PIXMAP_PALETTE) {
        // The whole palette or nothing: 1024 bytes at 8 bits, 64 at 4 bits.
        if (size != m_nColours * 4) return kPropertyWrongSize;
        CopyPropertyIn(m_info->palette, data, size);
        return kPropertyOk;
    }
    // The row length sizes every row operation: it never changes.
    if (id == PROPERTY_PIXMAP_BYTES_PER_ROW) return kPropertyUnknown;
    if (id == PROPERTY_PIXMAP_GREY_LEVELS) {
        int32_t levels = 0;
        if (size != 4 || !data) return kPropertyUnknown;
        std::memcpy(&levels, data, 4);
        // The range is the one Build demands of a grey image. The value then passes to the base
        // class; nothing here recomputes the palette's ramp.
        if (levels < 2 || levels > 256) return kPropertyUnknown;
    }
    return cQLOobj::SetProperty(id, data, size);
}

int cPixmap::GetProperty(int id, void* buffer, int size) {
    if (id == PROPERTY_PIXMAP_INFO_HEADER) {
        if (size != 40) return kPropertyWrongSize;
        CopyPropertyOut(buffer, &m_info->header, size);
        return kPropertyOk;
    }
    if (id == PROPERTY_PIXMAP_PALETTE) {
        if (size != m_nColours * 4) return kPropertyWrongSize;
        CopyPropertyOut(buffer, m_info->palette, size);
        return kPropertyOk;
    }
    return cQLOobj::GetProperty(id, buffer, size);
}

int cPixmap::GetPropertySize(int id) {
    if (id == PROPERTY_PIXMAP_PALETTE) return m_nColours * 4;
    return cQLOobj::GetPropertySize(id);
}

// Operations that refuse their work
void cPixmap::UnsupportedOpA() {
    CNotSupportedException::Throw();
}

void cPixmap::UnsupportedOpB() {
    CNotSupportedException::Throw();
}

void cPixmap::UnsupportedOpC() {
    CNotSupportedException::Throw();
}

// Rows
int cPixmap::StoredIndex(int row) const {
    // Callers count rows from the top while storage starts at the bottom: of 10 rows, row 0 is
    // stored as 9. Some callers use this only for its range check and drop the result.
    if (row < 0 || row >= m_nHeight) ThrowException();
    return m_nHeight - 1 - row;
}

uint8_t* cPixmap::RowInMemory(int row) {
    return m_rows.get() + size_t(StoredIndex(row)) * m_nBytesPerRow;
}

void cPixmap::SeekRow(int row) {
    // With a bits offset of 54 and 10 rows of 32 bytes, row 0 starts at 54 + 9 * 32 = 342. The
    // product is taken in 64 bits.
    m_file.Seek(int64_t(m_nBitsOffset) + int64_t(StoredIndex(row)) * m_nBytesPerRow, CFile::begin);
}

uint8_t* cPixmap::GetRowBuffer(int row) {
    // For a file-backed image this is the shared buffer, not loaded with the row; the caller fills
    // it and passes it to WriteRow, as SetBits does.
    if (m_bFileBacked || m_bSingleRow) {
        StoredIndex(row);
        return m_rows.get();
    }
    return RowInMemory(row);
}

// The pointer belongs to the pixmap. In a file-backed image the next read overwrites the bytes it
// points to, so use or copy a row before asking for another.
uint8_t* cPixmap::ReadRow(int row) {
    if (m_bFileBacked) {
        SeekRow(row);
        const unsigned size = static_cast<unsigned>(m_nBytesPerRow);
        if (m_file.Read(m_rows.get(), size) != size)
            CFileException::Throw(CFileException::endOfFile, -1, m_file.GetFileName());
        return m_rows.get();
    }
    if (m_bSingleRow) {
        StoredIndex(row);
        return m_rows.get();
    }
    return RowInMemory(row);
}

int cPixmap::WriteRow(int row, const uint8_t* bytes) {
    if (m_bFileBacked) {
        SeekRow(row);
        // Takes a full stored row, padding included, from bytes. The row buffer in memory is not
        // updated.
        m_file.Write(bytes, static_cast<unsigned>(m_nBytesPerRow));
        return 1;
    }
    uint8_t* place = m_bSingleRow ? (StoredIndex(row), m_rows.get()) : RowInMemory(row);
    // The bytes may be the row itself, or another row of this image (a merge with itself).
    std::memmove(place, bytes, static_cast<size_t>(m_nBytesPerRow));
    return 1;
}

void cPixmap::GetRowRGBA(int row, uint8_t* out, uint8_t alpha) {
    const uint8_t* in = ReadRow(row);
    const RGBQUAD* palette = m_info->palette;
    const int bits = GetBitsPerPixel();
    // out must hold four bytes per pixel. A depth without a case below leaves it untouched.
    for (int x = 0; x < m_nWidth; ++x) {
        uint8_t* p = out + size_t(x) * 4;
        switch (bits) {
        case 1: {
            // The leftmost pixel is the highest bit. Set bits become white and clear bits black,
            // whatever the palette holds.
            const uint8_t v = (in[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
            p[0] = p[1] = p[2] = v;
            break;
        }
        case 4:
        case 8: {
            // At 4 bits the even pixel is the high half: a byte 0xA3 gives entry 10, then entry 3.
            const int index = bits == 8 ? in[x] : (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4;
            p[0] = palette[index].rgbRed;
            p[1] = palette[index].rgbGreen;
            p[2] = palette[index].rgbBlue;
            break;
        }
        case 16: {
            // The low byte comes first. Each channel is shifted up by 3, so the brightest value is
            // 248, not 255.
            const int word = in[2 * x] | (in[2 * x + 1] << 8);
            p[0] = static_cast<uint8_t>(((word >> 10) & 31) << 3);
            p[1] = static_cast<uint8_t>(((word >> 5) & 31) << 3);
            p[2] = static_cast<uint8_t>((word & 31) << 3);
            break;
        }
        case 24:
            p[0] = in[3 * x + 2];
            p[1] = in[3 * x + 1];
            p[2] = in[3 * x];
            break;
        case 32:
            // 32-bit pixels are copied in their stored order and keep their own fourth byte; the
            // alpha argument is not used.
            std::memcpy(p, in + size_t(x) * 4, 4);
            continue;
        default:
            return;
        }
        p[3] = alpha;
    }
}

int cPixmap::ShowRow(HDC dc, int row, int x, int y) {
    const uint8_t* bits = ReadRow(row);
    return SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(m_nWidth), 1, 0, 0, 0, 1, bits,
                             reinterpret_cast<const BITMAPINFO*>(m_info.get()), DIB_RGB_COLORS);
}

// Whole-image transfers
int cPixmap::GetDIBSize() const {
    return m_nHeight * m_nBytesPerRow + m_nHeaderSize;
}

// Returns a malloc block that passes to the caller: header, palette, then the rows bottom first,
// without the 14 bytes of a file header.
void* cPixmap::GetDIB() {
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(GetDIBSize())));
    if (!block) CMemoryException::Throw();
    // Reading a row can throw, for example at the end of a short file, and the block has no other
    // owner yet.
    try {
        std::memcpy(block, m_info.get(), static_cast<size_t>(m_nHeaderSize));
        uint8_t* at = block + m_nHeaderSize;
        for (int k = 0; k < m_nHeight; ++k, at += m_nBytesPerRow)
            std::memcpy(at, ReadRow(m_nHeight - 1 - k), static_cast<size_t>(m_nBytesPerRow));
    } catch (...) {
        std::free(block);
        throw;
    }
    return block;
}

void cPixmap::GetBits(uint8_t* buffer) {
    // A single-row image in memory moves one row, every other image all of them, so the buffer
    // needs count times the row length. Its rows lie bottom first, as in SetBits.
    const int count = m_bSingleRow && !m_bFileBacked ? 1 : m_nHeight;
    for (int i = 0; i < count; ++i)
        std::memcpy(buffer + size_t(count - 1 - i) * m_nBytesPerRow, ReadRow(i),
                    static_cast<size_t>(m_nBytesPerRow));
}

void cPixmap::SetBits(const uint8_t* buffer) {
    const int count = m_bSingleRow && !m_bFileBacked ? 1 : m_nHeight;
    for (int i = 0; i < count; ++i) {
        std::memcpy(GetRowBuffer(i), buffer + size_t(count - 1 - i) * m_nBytesPerRow,
                    static_cast<size_t>(m_nBytesPerRow));
        // The copy above only reached the shared buffer; it must go to the file before the next
        // row replaces it.
        if (m_bFileBacked) WriteRow(i, m_rows.get());
    }
}

// Every source is checked before the first row is written: each must be a
// pixmap with this row length, and together they must fit this image.
void cPixmap::Merge(cQLOobarray* sources) {
    const CObArray& array = sources->GetArray();
    const int count = array.GetSize();
    int64_t rows = 0;
    for (int i = 0; i < count; ++i) {
        CObject* element = array.GetAt(i);
        if (!element) continue;
        if (!element->IsKindOf(RUNTIME_CLASS(cPixmap))) ThrowException();
        const auto* source = static_cast<const cPixmap*>(element);
        // Only the row length has to agree, since rows are copied as bytes with no change of depth
        // or palette.
        if (source->m_nBytesPerRow != m_nBytesPerRow) ThrowException();
        rows += source->m_nHeight;
    }
    if (rows > m_nHeight) ThrowException();
    // Sources are stacked from row 0 down in array order. Sources of 3 and 4 rows in an image of
    // 10 fill rows 0 to 6 and leave 7 to 9 as they were.
    int next = 0;
    for (int i = 0; i < count; ++i) {
        auto* source = static_cast<cPixmap*>(array.GetAt(i));
        if (!source) continue;
        for (int r = 0; r < source->m_nHeight; ++r)
            WriteRow(next++, source->ReadRow(r));
    }
}

// VRML: a texture node of 32-bit words, red in the highest byte, row 0 first.
void cPixmap::OutputVRML(CStdioFile* file, int indent, cQLOobj*) {
    std::string line;
    WriteVRMLLine(file, indent, line, "%s %s\n", VRMLKeywordTable[kKeywordTexture2],
                  VRMLKeywordTable[kKeywordOpen]);
    WriteVRMLLine(file, indent + 1, line, "%s %d %d %d\n", VRMLKeywordTable[kKeywordImage],
                  m_nWidth, m_nHeight, 4);
    const auto rgba = AllocateBytes(size_t(m_nWidth) * 4);
    for (int row = 0; row < m_nHeight; ++row) {
        WriteVRMLLine(file, indent + 1, line, " ");
        GetRowRGBA(row, rgba.get(), 255);
        for (int x = 0; x < m_nWidth; ++x) {
            const uint8_t* p = rgba.get() + size_t(x) * 4;
            // Red 255, green 128, blue 0 and alpha 255 print as 0xFF8000FF. Leading zeros are
            // dropped, so opaque blue is 0xFFFF.
            const unsigned word = (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) |
                                  (unsigned(p[2]) << 8) | unsigned(p[3]);
            WriteVRMLLine(file, 0, line, "0x%X ", word);
        }
        WriteVRMLLine(file, indent + 1, line, "\n");
    }
    WriteVRMLLine(file, indent, line, "%s\n", VRMLKeywordTable[kKeywordClose]);
}
