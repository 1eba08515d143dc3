// The whole-image conversions that run on the renderer's texture tables:
// two memory RGBA tables, the source's rows put into the first, the
// renderer's operation from the first into the second, and the second's rows
// back into the destination. Failing statuses raise cZEB_Exception; tables
// and buffers are given back on every way out.
#include "image/PixmapTables.h"

#include <cstdio>
#include <memory>
#include <new>

#include "core/cQLOException.h"
#include "image/PixmapWork.h"
#include "image/cPixmap.h"
#include "image/cZEB_Exception.h"
#include "platform/classlib/CException.h"
#include "renderer/table/ImageOps.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableContext.h"

namespace {
constexpr int kConvertCopy = 0;
constexpr int kConvertDirect = 3;

// The two memory tables of one operation, with their own table context.
class TablePair {
  public:
    TablePair(int sourceWidth, int sourceHeight, int width, int height) {
        initTableContext(&m_context);
        m_source = Make("memIDsrc", sourceWidth, sourceHeight);
        m_destination = Make("memIDdest", width, height);
    }
    ~TablePair() {
        ReleaseSource();
        if (m_destination) releaseTable(m_destination);
    }
    TablePair(const TablePair&) = delete;
    TablePair& operator=(const TablePair&) = delete;

    Table* Source() const { return m_source; }
    Table* Destination() const { return m_destination; }
    void ReleaseSource() {
        if (m_source) releaseTable(m_source);
        m_source = nullptr;
    }

    // The image's rows, alpha 255, into the source table.
    void PutImage(cPixmap& image, uint8_t* buffer) {
        const PixmapSize size = image.GetSize();
        for (int row = 0; row < size.height; ++row) {
            image.GetRowRGBA(row, buffer, 255);
            const RowPos at = {0, row};
            int32_t taken = 0;
            ThrowRenderError(m_source->putRows(m_source, &at, size.width, &taken, buffer));
        }
    }
    void GetRow(int row, int width, uint8_t* buffer) {
        const RowPos at = {0, row};
        int32_t delivered = 0;
        ThrowRenderError(m_destination->getRows(m_destination, &at, width, &delivered, buffer));
    }

  private:
    Table* Make(const char* name, int width, int height) {
        Table* table = nullptr;
        ThrowRenderError(newTable(&table, &m_context, TABLE_IN_MEMORY));
        // Kept at once, so that a failing set-up still releases it.
        if (!m_source)
            m_source = table;
        else
            m_destination = table;
        const int32_t resolution[3] = {width, height, 1};
        ThrowRenderError(createTable(table, TD_RGBA8, resolution, ORG_2D, name, 0, nullptr));
        return table;
    }

    TableContext m_context;
    Table* m_source = nullptr;
    Table* m_destination = nullptr;
};

} // namespace

void ResamplePixmap(cPixmap* source, int width, int height, int filter, cPixmap* destination) {
    // Rows of width pixels at 16, 24 or 32 bits fit the destination's rows.
    const int depth = destination->GetBitsPerPixel();
    if ((depth != 16 && depth != 24 && depth != 32) || destination->GetSize().width != width ||
        destination->GetSize().height != height)
        ThrowException();
    const PixmapSize from = source->GetSize();
    const int widest = from.width > width ? from.width : width;
    const auto buffer = AllocatePixmapBytes(size_t(widest) * 4);
    TablePair tables(from.width, from.height, width, height);
    tables.PutImage(*source, buffer.get());
    char options[32];
    std::snprintf(options, sizeof options, "type=%d", filter);
    ThrowRenderError(resizeTable(tables.Source(), tables.Destination(), options));
    tables.ReleaseSource();

    const int bits = destination->GetBitsPerPixel();
    destination->BeginConvert(bits == 24 || bits == 16 ? kConvertDirect : kConvertCopy, 0);
    EndConvertOnExit end(*destination);
    for (int row = 0; row < height; ++row) {
        tables.GetRow(row, width, buffer.get());
        destination->ConvertRow(buffer.get());
    }
}

// Operation 1 names its key colour, its bytes written unsigned; the
// renderer refuses operations other than 0, 1 and 2.
void cPixmap::KeyMerge(cPixmap* destination, int operation, const uint8_t key[4]) {
    // The table's rows go to the destination unchanged: 32 bits, this size.
    const PixmapSize size = destination->GetSize();
    if (destination->GetBitsPerPixel() != 32 || size.width != m_nWidth || size.height != m_nHeight)
        ThrowException();
    const auto buffer = AllocatePixmapBytes(size_t(m_nWidth) * 4);
    TablePair tables(m_nWidth, m_nHeight, m_nWidth, m_nHeight);
    char options[96];
    if (operation == 1)
        std::snprintf(options, sizeof options, "operation=%d keycolor=%u,%u,%u,%u", operation,
                      unsigned(key[0]), unsigned(key[1]), unsigned(key[2]), unsigned(key[3]));
    else
        std::snprintf(options, sizeof options, "operation=%d ", operation);
    tables.PutImage(*this, buffer.get());
    ThrowRenderError(procImg(tables.Source(), tables.Destination(), options));
    for (int row = 0; row < m_nHeight; ++row) {
        tables.GetRow(row, m_nWidth, buffer.get());
        destination->WriteRow(row, buffer.get());
    }
}
