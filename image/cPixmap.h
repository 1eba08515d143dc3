// The image object: a device-independent bitmap of 1, 4, 8, 16, 24 or 32 bits
// per pixel whose rows live in memory (the whole image or one row buffer) or
// in a BMP file read and written row by row. Rows are numbered from the top;
// row r is stored at index height - 1 - r, in memory, in the file and in the
// packed DIB alike, as BMP files keep them.
#pragma once

#include <cstdint>
#include <memory>

#include "core/cQLOobj.h"
#include "platform/classlib/CFile.h"
#include "platform/win32/win32_gdi.h"

class cQLOobarray;
struct ConvertState;
struct PixmapConvertInfo;
struct PixmapCornersFX;
struct PixmapFieldFX;
struct PixmapFillFX;
struct PixmapAccumulateFX;
struct PixmapNormaliseFX;
union PixmapFXInfo;

// Property identifiers of cPixmap.
constexpr int PROPERTY_PIXMAP_INFO_HEADER = 184;   // read only, the 40-byte info header
constexpr int PROPERTY_PIXMAP_PALETTE = 185;       // colours x 4 bytes of RGBQUAD
constexpr int PROPERTY_PIXMAP_GREY_LEVELS = 186;   // 4 bytes, 2..256
constexpr int PROPERTY_PIXMAP_BYTES_PER_ROW = 187; // 4 bytes, read only

// Status of a property of the right identifier but the wrong size.
constexpr int kPropertyWrongSize = -10000;

constexpr int32_t kPixmapKind = 35;

// Width and height in pixels.
struct PixmapSize {
    int32_t width;
    int32_t height;
};

// The info header with room for the largest palette; the first header-size
// bytes are what BMP files and packed DIBs carry.
struct PixmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD palette[256];
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the info header is 40 bytes");

class cPixmap : public cQLOobj {
    DECLARE_SERIAL(cPixmap)
  public:
    // An empty image: no pixels, no rows (creation by name).
    cPixmap();
    // An existing BMP file. loadAll reads every row into memory and closes the
    // file; otherwise the image stays backed by the open file, one row at a time.
    cPixmap(const char* fileName, int loadAll);
    // A new BMP file, created (or emptied) with its headers written at once.
    cPixmap(const char* fileName, int bits, int width, int height, int grey, int greyLevels);
    // An image in memory; wholeImage 0 keeps one row buffer. The last
    // argument is not used.
    cPixmap(int wholeImage, int bits, int width, int height, int);
    // An 8-bit image in memory with a grey ramp of greyLevels entries.
    cPixmap(int wholeImage, int width, int height, int greyLevels);
    cPixmap(const cPixmap&) = delete;
    cPixmap& operator=(const cPixmap&) = delete;

    // Virtual operations, in slot order after those of cQLOobj.
    ~cPixmap() override;
    void Serialize(CArchive& ar) override; // writes and reads nothing
    int SetProperty(int id, const void* data, int size) override;
    int GetProperty(int id, void* buffer, int size) override;
    int GetPropertySize(int id) override;
    cQLOobj* Duplicate() override; // null: images are not copied
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    void* GetPropertyAddress(int id, int size) override;
    // Writes the image to a file: 1 Sun raster, 2 TGA, any other value BMP.
    virtual void Save(const char* fileName, int format);
    // A packed DIB from the runtime's allocator (free()); the caller owns it.
    virtual void* GetDIB();
    // Writes the BMP file header, info header and palette at the start of the backing file.
    virtual void WriteFileHeader();
    virtual int GetDIBSize() const;
    // Where a row's bytes go before WriteRow stores them.
    virtual uint8_t* GetRowBuffer(int row);
    virtual void UnsupportedOpA();
    // The row's bytes (bytes-per-row of them).
    virtual uint8_t* ReadRow(int row);
    // Stores bytes-per-row bytes as the row; answers 1.
    virtual int WriteRow(int row, const uint8_t* bytes);
    // width pixels of red, green, blue, alpha; alpha is the argument except at 32 bits.
    virtual void GetRowRGBA(int row, uint8_t* out, uint8_t alpha);
    virtual void UnsupportedOpB();
    virtual void UnsupportedOpC();
    // Row conversion from 8-bit RGBA rows: BeginConvert(type, first row),
    // then one ConvertRow per row in increasing order, then EndConvert.
    virtual void BeginConvert(int type, int startRow);
    virtual void ConvertRow(const uint8_t* rgba);
    virtual void EndConvert();
    // Refuses, before anything is written, a type whose rows would not fit.
    void CheckConversion(int type) const;
    // Draws one row at (x, y) of a device context; answers the transfer's result.
    virtual int ShowRow(HDC dc, int row, int x, int y);

    // The effect that the record's type names; other types do nothing.
    void FX(const PixmapFXInfo* effect);
    // Converts this image into the destination as the request's type says.
    // The destination is checked before anything is written: this image's
    // size (resampling: any) and a depth the type serves.
    void Convert(cPixmap* destination, const PixmapConvertInfo* request);
    // The destination's rows: grey levels, then 255 above the value, else 0.
    void Threshold(cPixmap* destination, int value);
    // One channel (0 red, 1 green, 2 blue, 3 alpha) as the destination's bytes.
    void ExtractChannel(cPixmap* destination, int channel);
    // Every channel raised to the exponent, modulo 256, into 24 or 32 bits.
    void ApplyGamma(cPixmap* destination, float exponent);
    // The renderer's key-colour operation into a 32-bit destination.
    void KeyMerge(cPixmap* destination, int operation, const uint8_t key[4]);
    // A new group whose part extrudes the closed cubic outlines of the
    // image's bright regions, as the request (a TraceParams) asks; null when
    // no region gives an outline. Without the geometry module it refuses with
    // the class library's not-supported exception.
    cQLOobj* TraceOutlines(const void* request);

    PixmapSize GetSize() const { return {m_nWidth, m_nHeight}; }
    // Rows bottom-up into or out of the buffer, each bytes-per-row long.
    void GetBits(uint8_t* buffer);
    void SetBits(const uint8_t* buffer);
    // Appends the rows of each pixmap of the array, top row first.
    void Merge(cQLOobarray* sources);

    int GetBitsPerPixel() const { return m_info->header.biBitCount; }
    int GetBytesPerRow() const { return m_nBytesPerRow; }
    int GetColours() const { return m_nColours; }
    int GetHeaderSize() const { return m_nHeaderSize; }
    int GetBitsOffset() const { return m_nBitsOffset; }
    int GetGreyLevels() const { return m_nGreyLevels; }
    bool IsGrey() const { return m_bGrey != 0; }
    bool IsFileBacked() const { return m_bFileBacked != 0; }
    bool IsSingleRow() const { return m_bSingleRow != 0; }
    bool IsConverting() const { return m_pConvert != nullptr; }
    const PixmapInfo& GetInfo() const { return *m_info; }
    const RGBQUAD* GetPalette() const { return m_info->palette; }

  private:
    // Makes the info header with its default palette and the row memory.
    void Build(int bits, int width, int height);
    void ReadBitmapFile(const char* fileName, bool loadAll);
    // Stored index of a row; a row outside the image is refused.
    int StoredIndex(int row) const;
    uint8_t* RowInMemory(int row);
    void SeekRow(int row);
    void DitherRow(const uint8_t* rgba, uint8_t* out);
    void DiffuseRow(const uint8_t* rgba, uint8_t* out);
    void SaveSunRaster(const char* fileName);
    void FXCorners(const PixmapCornersFX& fx);
    void FXField(const PixmapFieldFX& fx);
    void FXFill(const PixmapFillFX& fx);
    void FXAccumulate(const PixmapAccumulateFX& fx);
    void FXNormalise(const PixmapNormaliseFX& fx);
    // BeginConvert whose palette mapping searches only the first entries.
    void BeginConvertWith(int type, int startRow, int paletteEntries);
    // Sends the progress message of a row pass; false when the answer stops it.
    bool ReportProgress(HWND window, int rowsDone) const;
    void SaveTga(const char* fileName);

    int32_t m_bFileBacked = 0;
    int32_t m_bSingleRow = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nBytesPerRow = 0;
    int32_t m_nRowMemorySize = 0;
    int32_t m_bGrey = 0;
    int32_t m_nGreyLevels = 0;
    std::unique_ptr<PixmapInfo> m_info;
    int32_t m_nHeaderSize = 40;
    int32_t m_nBitsOffset = 54;
    std::unique_ptr<uint8_t[]> m_rows;
    std::unique_ptr<ConvertState> m_pConvert;
    CFile m_file;
    std::unique_ptr<uint32_t[]> m_effectSums;
    int32_t m_nColours = 0;
};
