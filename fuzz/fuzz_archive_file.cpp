// Loads an object of any registered class from arbitrary archive bytes held
// in a real file, through a class-library file on its descriptor and an
// archive with a small buffer, so that refills and short reads meet every
// boundary of the data. The first byte picks the buffer size.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/classlib/classlib.h"

namespace {

// One file for the run, rewritten for each input.
int inputFile() {
    static const int fd = [] {
        const int made = memfd_create("fuzz_archive_file", 0);
        if (made < 0) std::abort();
        return made;
    }();
    return fd;
}

constexpr int kBufferSizes[] = {16, 17, 23, 31, 64, 512};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int bufferSize = kBufferSizes[data[0] % (sizeof kBufferSizes / sizeof *kBufferSizes)];
    const int fd = inputFile();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != ssize_t(size - 1) ||
        lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    CFile file(fd);
    CExceptionPtr failure = TryScope([&] {
        CArchive archive(&file, CArchive::load, bufferSize);
        std::unique_ptr<CObject> object(archive.ReadObject(nullptr));
        if (auto* array = dynamic_cast<CObArray*>(object.get()))
            for (int i = 0; i < array->GetSize(); ++i)
                delete array->GetAt(i);
        // What follows the object, read the way the object stream reads its
        // header, in runs that cross the buffer's end.
        uint8_t rest[97];
        while (archive.Read(rest, sizeof rest) == sizeof rest) {
        }
        archive.Close();
    });
    return 0;
}
