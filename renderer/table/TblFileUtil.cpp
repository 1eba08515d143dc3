// Opening a table's file along the texture search path, and positioning it
// around the format's row stream.
#include <unistd.h>

#include <cstring>

#include "renderer/system/FileHelpers.h"
#include "renderer/system/FileStream.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/TableFormat.h"
#include "renderer/table/TableText.h"

namespace {

// The table mode bits in the runtime library's open flags, always binary.
int openFlags(int32_t mode) {
    int flags = ZB_O_RDONLY | ZB_O_BINARY;
    if ((mode & TBL_MODE_WRITE) != 0) flags |= ZB_O_WRONLY;
    if ((mode & TBL_MODE_READ_WRITE) != 0) flags |= ZB_O_RDWR;
    if ((mode & TBL_MODE_TRUNCATE) != 0) flags |= ZB_O_TRUNC;
    if ((mode & TBL_MODE_CREATE) != 0) flags |= ZB_O_CREAT;
    if ((mode & TBL_MODE_EXCLUSIVE) != 0) flags |= ZB_O_EXCL;
    return flags;
}

} // namespace

ZvStatus openTableFile(const char* fileName, int32_t mode, const char* searchPath, int32_t* fd) {
    *fd = -1;
    if (fileName == nullptr) return tableStatus(OPEN_ERROR);
    const int flags = openFlags(mode);
    if ((mode & TBL_MODE_CREATE) != 0) {
        *fd = ourOpen(fileName, flags, ZB_S_IREAD | ZB_S_IWRITE);
        return *fd >= 0 ? 0 : tableStatus(CREATE_ERROR);
    }
    *fd = ourOpen(fileName, flags, 0);
    if (*fd >= 0) return 0;
    if (searchPath == nullptr || searchPath[0] == '\0') return tableStatus(OPEN_ERROR);
    char* path = copyTableText(searchPath);
    if (path == nullptr) return tableStatus(NO_MEMORY);
    ZvStatus status = tableStatus(OPEN_ERROR);
    for (char* at = path; *at != '\0';) {
        while (*at == ' ')
            ++at;
        if (*at == '\0') break;
        const char* directory = at;
        while (*at != '\0' && *at != ' ')
            ++at;
        char* name = joinDirName(directory, static_cast<size_t>(at - directory), fileName);
        if (name == nullptr) {
            status = tableStatus(NO_MEMORY);
            break;
        }
        *fd = ourOpen(name, flags, 0);
        freeBytes(name);
        if (*fd >= 0) {
            status = 0;
            break;
        }
    }
    freeBytes(path);
    return status;
}

// Reading after a seek starts afresh: buffered rows and the partial row go.
ZvStatus seekForRead(int32_t fd, FileStream* stream, int64_t offset) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return tableStatus(READ_ERROR);
    if (stream != nullptr) {
        stream->cursor = nullptr;
        stream->available = 0;
        stream->carry = nullptr;
        stream->carryCount = 0;
    }
    return 0;
}

// Rows handed out before the seek are written where they belong first.
ZvStatus seekForWrite(int32_t fd, FileStream* stream, int64_t offset) {
    if (stream != nullptr && stream->cursor != nullptr) stream->write(stream, 1);
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return tableStatus(SEEK_ERROR);
    return 0;
}
