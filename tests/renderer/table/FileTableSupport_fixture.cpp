// Helpers of the file-format tests.
#include <cstdio>

#include "FileTableSupport.h"

// Makes or opens file tables for the tests, moves whole images through them row by row, and
// handles raw file bytes and command output. The two table makers report through status and return
// the table even when createTable or OpenTable fails, so a caller judges success by status and
// still has a table to release. The image helpers go through the table's own putRows and getRows
// and size themselves by its current level.
Table* makeFileTable(TableContext* context, int32_t dataType, int32_t w, int32_t h, int32_t format,
                     const std::string& path, const char* options, ZvStatus* status) {
    Table* table = nullptr;
    *status = newTable(&table, context, TABLE_IN_FILE);
    if (*status != 0) return table;
    const int32_t resolution[3] = {w, h, 1};
    *status =
        createTable(table, dataType, resolution, format, path.c_str(), TBL_MODE_WRITE, options);
    return table;
}

Table* openFileTable(TableContext* context, int32_t dataType, const std::string& path,
                     const char* options, ZvStatus* status, int32_t mode) {
    Table* table = nullptr;
    *status = newTable(&table, context, TABLE_IN_FILE);
    if (*status != 0) return table;
    *status = OpenTable(table, dataType, nullptr, path.c_str(), mode, options);
    return table;
}

ZvStatus writeImage(Table* table, const Bytes& texels, bool bottomUp) {
    int32_t size[2] = {0, 0};
    getLevelResolution(table, size);
    const int32_t w = size[0];
    // A table with lastDim 0 is a single row, whatever size[1] holds.
    const int32_t h = table->lastDim >= 1 ? size[1] : 1;
    for (int32_t k = 0; k < h; ++k) {
        // Only the order of writing changes: y picks both the target row and the source bytes, so
        // with h = 3 the rows go 2, 1, 0 and the image stays upright.
        const int32_t y = bottomUp ? h - 1 - k : k;
        const RowPos at = {0, y};
        int32_t taken = 0;
        const ZvStatus status = table->putRows(
            table, &at, w, &taken, texels.data() + static_cast<size_t>(y) * w * table->texelSize);
        if (status != 0) return status;
    }
    return flushTable(table);
}

Bytes readImage(Table* table, ZvStatus* status) {
    int32_t size[2] = {0, 0};
    getLevelResolution(table, size);
    const int32_t w = size[0];
    const int32_t h = table->lastDim >= 1 ? size[1] : 1;
    Bytes out(static_cast<size_t>(w) * h * table->texelSize);
    *status = 0;
    // The first failure ends the loop, and rows not reached stay zero in a buffer of full size.
    for (int32_t y = 0; y < h && *status == 0; ++y) {
        const RowPos at = {0, y};
        int32_t delivered = 0;
        *status = table->getRows(table, &at, w, &delivered,
                                 out.data() + static_cast<size_t>(y) * w * table->texelSize);
    }
    return out;
}

Bytes fileBytes(const std::string& path) {
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    unsigned char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return out;
}

void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

// Low half first: 0x12345678 becomes 78 56 34 12.
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Only standard output is collected. A failed popen gives an empty string, and the exit status is
// not passed on.
std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    ::pclose(p);
    return out;
}
