// Key-colour and alpha operations over whole RGBA8 tables, row by row.
#include <cstring>

#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/DerivedTables.h"
#include "renderer/table/ImageOps.h"

namespace {

// The row buffer lives as long as the call, on every path.
struct RowBuffer {
    unsigned char* p;
    // At least one byte is requested, so a null p means a failed allocation, not an empty table.
    explicit RowBuffer(size_t n) : p(static_cast<unsigned char*>(allocBytes(n > 0 ? n : 1))) {}
    ~RowBuffer() { freeBytes(p); }
    // A copy would free the same block twice.
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;
};

} // namespace

// Operation 0 derives alpha from colour, 1 clears texels equal to the given key colour, and 2 does
// the same with the source's texel at (0, 0) as key. Each row is read, changed and written before
// the next, so an error part way leaves the earlier rows written.
ZvStatus procImg(Table* source, Table* destination, const char* options) {
    if (source->dataType != TD_RGBA8 || destination->dataType != TD_RGBA8)
        return tableStatus(NOT_SUPPORTED);
    if (source->lastDim != destination->lastDim) return tableStatus(TABLES_DIFFERENT_SIZE);
    if (source->lastDim > 1) return tableStatus(NUM_DIMENSIONS_NOT_SUPPORTED);
    const int32_t width = source->resolution[0];
    const int32_t height = source->lastDim == 1 ? source->resolution[1] : 1;
    if (width != destination->resolution[0] ||
        (source->lastDim == 1 && height != destination->resolution[1]))
        return tableStatus(TABLES_DIFFERENT_SIZE);
    if ((destination->flags & TBL_MIPPED) != 0) return tableStatus(FORMAT_NOT_SUPPORTED);
    RowBuffer row(static_cast<size_t>(width > 0 ? width : 0) * 4);
    if (row.p == nullptr) return tableStatus(NO_MEMORY);

    // A missing operation stays -1, so null or empty options end in INFO_MISSING at the switch.
    int32_t operation = -1;
    float key[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    if (options != nullptr && options[0] != '\0') {
        const ParamDesc desc[] = {{"operation", &operation, PT_INT, 1},
                                  {"keycolor", key, PT_COLOR, 1},
                                  {nullptr, nullptr, 0, 0}};
        const ZvStatus status = parseOptions(desc, options);
        if (status != 0) return status;
    }
    unsigned char keyColour[4] = {0, 0, 0, 0};
    switch (operation) {
    case 0:
        break;
    case 1:
        for (int32_t c = 0; c < 4; ++c) {
            // Written as a negation so that NaN fails along with the -1 of an omitted key. A
            // channel of 300 becomes 255, and 12.7 becomes 12.
            if (!(key[c] >= 0.0f)) return tableStatus(INFO_MISSING);
            keyColour[c] =
                static_cast<unsigned char>(key[c] > 255.0f ? 255 : static_cast<int32_t>(key[c]));
        }
        break;
    case 2: {
        const RowPos origin = {0, 0};
        int32_t delivered = 0;
        const ZvStatus status = source->getRows(source, &origin, 1, &delivered, keyColour);
        if (status != 0) return status;
        break;
    }
    case -1:
        return tableStatus(INFO_MISSING);
    default:
        return tableStatus(INVALID_ARGUMENT);
    }

    for (int32_t y = 0; y < height; ++y) {
        const RowPos at = {0, y};
        int32_t moved = 0;
        ZvStatus status = source->getRows(source, &at, width, &moved, row.p);
        if (status != 0) return status;
        for (int32_t x = 0; x < width; ++x) {
            unsigned char* t = row.p + 4 * x;
            if (operation == 0) {
                // The mean is truncated: (10, 20, 40) sums to 70 and gives alpha 23.
                t[3] = static_cast<unsigned char>((t[0] + t[1] + t[2]) * 0.3333333333333333);
            } else if (std::memcmp(t, keyColour, 4) == 0) {
                // Alpha takes part in the match, so a texel with the key's colour but another
                // alpha stays as it is.
                std::memset(t, 0, 4);
            }
        }
        status = destination->putRows(destination, &at, width, &moved, row.p);
        if (status != 0) return status;
    }
    copyTableInfo(source, destination);
    // The flags are changed after the info copy so that nothing it writes can replace them.
    if (operation == 0) destination->flags |= TBL_ALPHA_FROM_COLOR;
    destination->flags &= ~TBL_NO_ALPHA;
    return flushTable(destination);
}
