// The format of an existing table file: a "format" option, the detect
// procedures from PIX down to BMP, then the own file's header.
#include <unistd.h>

#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"
#include "renderer/table/OwnFormat.h"
#include "renderer/table/TableFormat.h"

namespace {

// Finds which registered format can read an existing table file, trying the cheapest evidence
// first. An explicit option settles the matter without touching the file; otherwise the detect
// procedures are asked in descending index order and the first match wins. After that the
// fixed-size own header is read, and its type code is mapped to a format. When nothing matches,
// one more open separates a file that can't be opened from one that is merely unknown.
constexpr int32_t kSniffBytes = 1024;
constexpr int32_t kTypeOffset = 168;

uint32_t readLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t readBE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[3]) | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[0]) << 24;
}

// The result is signed, so a stored code of 0x8000 or above becomes negative and matches no case
// in ownFormatOfType.
int16_t readLE16(const unsigned char* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

int16_t readBE16(const unsigned char* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[1] | p[0] << 8));
}

} // namespace

// The header is read in either byte order; a file shorter than the header is none.
int32_t sniffOwnHeader(const char* searchPath, const char* fileName) {
    int32_t fd = -1;
    if (openTableFile(fileName, TBL_MODE_OPENED | TBL_MODE_READ, searchPath, &fd) != 0) return -1;
    unsigned char header[kSniffBytes];
    int32_t have = 0;
    // A single read may return fewer bytes than asked for, so reading goes on until the header is
    // full; end of file and errors both end the loop.
    while (have < kSniffBytes) {
        const ssize_t n = ::read(fd, header + have, static_cast<size_t>(kSniffBytes - have));
        if (n <= 0) break;
        have += static_cast<int32_t>(n);
    }
    ::close(fd);
    if (have < kSniffBytes) return -1;
    // The byte order in which the magic number matches is also the one used for the type code.
    if (readLE32(header) == static_cast<uint32_t>(OWN_MAGIC)) return readLE16(header + kTypeOffset);
    if (readBE32(header) == static_cast<uint32_t>(OWN_MAGIC)) return readBE16(header + kTypeOffset);
    return -1;
}

// Several codes may share a format, as 2 and 21 do. The -1 that sniffOwnHeader gives for a foreign
// file falls to the default and stays -1.
int32_t ownFormatOfType(int32_t typeCode) {
    switch (typeCode) {
    case 2:
    case 21:
        return FMT_OWN_RGBA;
    case 11:
        return FMT_OWN_RUNS;
    case 22:
        return FMT_OWN_MIP;
    case 23:
        return FMT_OWN_RGBA1D;
    case 24:
        return FMT_OWN_BYTES1D;
    case 28:
        return FMT_OWN_MIP28;
    case 29:
        return FMT_OWN_BUMP;
    case 30:
        return FMT_OWN_DEPTH;
    default:
        return -1;
    }
}

// A "format" option names a registered file format or is refused: the values
// 100 to 105 name no file format and are never used as an index.
ZvStatus detectFormat(const char* searchPath, const char* fileName, TableContext* context,
                      int32_t* format, const char* options) {
    *format = -1;
    const TableContextView view = tableContextView(context);
    if (options != nullptr && options[0] != '\0') {
        int32_t given = -1;
        const ParamDesc table[] = {{"format", &given, PT_INT, 1}, {nullptr, nullptr, 0, 0}};
        const ZvStatus status = parseOptions(table, options);
        if (status != 0) return status;
        // The initial -1 survives when the options hold no "format", and detection then goes on as
        // if none were given.
        if (given != -1) {
            if (given < 0 || given >= view.formatCount) return tableStatus(FORMAT_NOT_SUPPORTED);
            *format = given;
            return 0;
        }
    }
    for (int32_t index = FMT_PIX; index >= FMT_BMP; --index) {
        // The context may have fewer formats registered than the constants name, so higher indexes
        // are skipped before the array is read.
        if (index >= view.formatCount) continue;
        const TableDetectProc detect = view.detectProcs[index];
        if (detect != nullptr && detect(searchPath, fileName) != 0) {
            *format = index;
            return 0;
        }
    }
    const int32_t own = ownFormatOfType(sniffOwnHeader(searchPath, fileName));
    if (own >= 0) {
        *format = own;
        return 0;
    }
    int32_t fd = -1;
    const ZvStatus opened =
        openTableFile(fileName, TBL_MODE_OPENED | TBL_MODE_READ, searchPath, &fd);
    // Running out of memory is passed on as it is; other failures become one open error.
    if (opened != 0) return (opened & 0xFFFF) == NO_MEMORY ? opened : tableStatus(OPEN_ERROR);
    ::close(fd);
    return tableStatus(CANT_DETERMINE_FORMAT);
}
