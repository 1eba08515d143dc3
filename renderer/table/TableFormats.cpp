// The format registry: the install and detect procedures of the thirteen file
// formats, the operation slots a format fills, and the GIF and TIFF placeholders.
#include <unistd.h>

#include <cstring>

#include "renderer/system/FileHelpers.h"
#include "renderer/table/TableFormat.h"

namespace {

// The own file's formats are told apart by the type code in the header.
template <int32_t Code> int32_t detectOwnType(const char* searchPath, const char* fileName) {
    return sniffOwnHeader(searchPath, fileName) == Code ? 1 : 0;
}

} // namespace

const TableInstallProc kTableInstallProcs[TABLE_FORMAT_COUNT] = {
    installOwnFormat, installOwnFormat,  installOwnFormat, installOwnFormat, installOwnFormat,
    installOwnFormat, installOwnFormat,  installOwnFormat, installBMPFormat, installTGAFormat,
    installGIFFormat, installTIFFFormat, installPIXFormat};

const TableDetectProc kTableDetectProcs[TABLE_FORMAT_COUNT] = {
    detectOwnType<11>, detectOwnType<2>,  detectOwnType<22>, detectOwnType<28>, detectOwnType<29>,
    detectOwnType<24>, detectOwnType<23>, detectOwnType<30>, detectBMPFormat,   detectTGAFormat,
    detectNoFormat,    detectNoFormat,    detectNoFormat};

ZvStatus registerTableFormat(Table* table, ReadRowsProc readRows, WriteRowsProc writeRows,
                             TableOpProc finish, TableOpenProc open, TableOpProc readHeader,
                             TableOpProc writeHeader, TableOpProc close) {
    table->readRows = readRows;
    table->writeRows = writeRows;
    table->finish = finish;
    table->open = open;
    table->readHeader = readHeader;
    table->writeHeader = writeHeader;
    table->close = close;
    return 0;
}

// Placeholders: registered so that the indexes exist, refused when installed.
ZvStatus installGIFFormat(Table* /*table*/) {
    return tableStatus(NOT_SUPPORTED);
}

ZvStatus installTIFFFormat(Table* /*table*/) {
    return tableStatus(NOT_SUPPORTED);
}

// A BMP file begins with the bytes 'B' 'M'.
int32_t detectBMPFormat(const char* searchPath, const char* fileName) {
    int32_t fd = -1;
    if (openTableFile(fileName, TBL_MODE_OPENED | TBL_MODE_READ, searchPath, &fd) != 0) return 0;
    unsigned char magic[2] = {0, 0};
    const ssize_t n = ::read(fd, magic, 2);
    ::close(fd);
    return n == 2 && magic[0] == 'B' && magic[1] == 'M' ? 1 : 0;
}

// A TGA file is known by its name alone: it ends in ".tga" in any case.
int32_t detectTGAFormat(const char* /*searchPath*/, const char* fileName) {
    if (fileName == nullptr) return 0;
    const size_t n = std::strlen(fileName);
    if (n < 4) return 0;
    return nameCmp(fileName + n - 4, ".tga") == 0 ? 1 : 0;
}

int32_t detectNoFormat(const char* /*searchPath*/, const char* /*fileName*/) {
    return 0;
}
