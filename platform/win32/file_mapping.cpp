// Named file mappings over POSIX shared memory. The process that creates a
// name removes it again when it closes its last handle; views stay valid
// until they are unmapped.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/win32/handle_table.h"
#include "platform/win32/win32_kernel.h"

namespace qlowin {
namespace {

// Mappings are POSIX shared-memory objects held by handles, and a view is an mmap of such an
// object. Creating or opening a name fills a Mapping and issues a handle that shares it;
// MapViewOfFile looks the handle up and maps a range within the recorded size. The destructor
// closes the descriptor and, for the creator, unlinks the name, so error paths need no cleanup of
// their own. Views are tracked apart from the mappings, by address, and do not keep them alive.
struct Mapping {
    int fd = -1;
    size_t size = 0;
    std::string shmName;
    bool created = false;
    ~Mapping() {
        if (fd >= 0) close(fd);
        if (created) shm_unlink(shmName.c_str());
    }
};

struct Views {
    std::map<const void*, size_t> lengths;
};
// Length of each mapped view by its address: munmap needs it, while UnmapViewOfFile is given the
// address alone.
Views g_views;

// Shared-memory names are flat: the mapping name with '/' made harmless.
std::string shmNameFor(const char* name) {
    // shm_open wants one leading slash and no other, so "a/b" becomes "/qlowin-map-a_b".
    std::string s = "/qlowin-map-";
    for (const char* p = name; *p; ++p)
        s.push_back(*p == '/' ? '_' : *p);
    return s;
}

} // namespace
} // namespace qlowin

using namespace qlowin;

extern "C" HANDLE CreateFileMappingA(HANDLE file, void*, DWORD protect, DWORD sizeHigh,
                                     DWORD sizeLow, const char* name) {
    const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    if (file != INVALID_HANDLE_VALUE || !name || !*name || size == 0 ||
        (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        // Only named mappings of the paging file are needed here.
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto m = std::make_shared<Mapping>();
    m->shmName = shmNameFor(name);
    // O_EXCL makes this call fail if the name exists, which tells the creator, who must unlink it
    // later, from a process that merely joins.
    m->fd = shm_open(m->shmName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    bool existed = false;
    if (m->fd < 0) {
        m->fd = shm_open(m->shmName.c_str(), O_RDWR, 0600);
        existed = m->fd >= 0;
    } else {
        m->created = true;
    }
    if (m->fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    struct stat st {};
    if (fstat(m->fd, &st) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // A new object has size 0 and gets its length here. A larger existing one is never shrunk,
    // since others may have mapped its end.
    if (static_cast<uint64_t>(st.st_size) < size &&
        ftruncate(m->fd, static_cast<off_t>(size)) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // This is the size asked for, even if the existing object is larger, and it bounds the views
    // of this handle.
    m->size = static_cast<size_t>(size);
    const HANDLE h = issueHandle(HandleKind::FileMapping, m);
    // Set last, because a caller learns only from this code that a valid handle refers to an
    // object that was already there.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

extern "C" HANDLE OpenFileMappingA(DWORD, BOOL, const char* name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto m = std::make_shared<Mapping>();
    m->shmName = shmNameFor(name);
    m->fd = shm_open(m->shmName.c_str(), O_RDWR, 0600);
    struct stat st {};
    if (m->fd < 0 || fstat(m->fd, &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    m->size = static_cast<size_t>(st.st_size);
    SetLastError(ERROR_SUCCESS);
    return issueHandle(HandleKind::FileMapping, m);
}

extern "C" void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                               size_t bytes) {
    auto m = lookup<Mapping>(mapping, HandleKind::FileMapping);
    const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    // mmap takes only offsets that are multiples of the page size.
    if (!m || offset > m->size || (offset % static_cast<uint64_t>(sysconf(_SC_PAGESIZE))) != 0) {
        SetLastError(m ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Zero bytes means the rest of the mapping: size 12288 at offset 4096 gives 8192. The offset
    // was checked above, so the subtraction cannot wrap.
    if (bytes == 0) bytes = m->size - static_cast<size_t>(offset);
    if (bytes > m->size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const int prot = (access & FILE_MAP_WRITE) ? PROT_READ | PROT_WRITE : PROT_READ;
    void* p = mmap(nullptr, bytes, prot, MAP_SHARED, m->fd, static_cast<off_t>(offset));
    if (p == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    g_views.lengths[p] = bytes;
    return p;
}

extern "C" BOOL UnmapViewOfFile(const void* view) {
    auto it = g_views.lengths.find(view);
    if (it == g_views.lengths.end()) return FALSE;
    munmap(const_cast<void*>(view), it->second);
    g_views.lengths.erase(it);
    return TRUE;
}

// Kernel handles close through the handle table: the object's destructor
// does the work.
extern "C" BOOL CloseHandle(HANDLE handle) {
    if (releaseHandle(handle, HandleKind::FileMapping) ||
        releaseHandle(handle, HandleKind::Process))
        return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}
