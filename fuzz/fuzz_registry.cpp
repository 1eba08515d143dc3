// Registry hive files of arbitrary bytes: the current user's hive is the
// input, held in a private registry folder, and keys and values are looked up
// in it as a program reading its settings does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/win32/qlowin.h"
#include "private_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QLOWIN_REGISTRY_DIR", privateFolder().path().c_str(), 1);
    return 0;
}

namespace {

// Queries a value's size, then reads it into a buffer of that size and into
// one too small.
void readValue(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return;
    std::vector<BYTE> data(size ? size : 1);
    DWORD room = size;
    RegQueryValueExA(key, name, nullptr, &type, data.data(), &room);
    if (size > 1) {
        room = size - 1;
        RegQueryValueExA(key, name, nullptr, &type, data.data(), &room);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    privateFolder().write("HKEY_CURRENT_USER.hive", data, size);
    readValue(HKEY_CURRENT_USER, nullptr);
    readValue(HKEY_CURRENT_USER, "Setting");
    for (const char* path : {"Software", "Software\\QUILO", "software\\quilo\\guide", "A"}) {
        HKEY key = 0;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        readValue(key, "");
        readValue(key, "Setting");
        readValue(key, "a");
        RegCloseKey(key);
    }
    return 0;
}
