// Ini files of arbitrary bytes, read through the profile calls the way a
// caller walks one: the section names, the keys of the first section, the
// first key's value as text and as a number, into buffers of several sizes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/qlowin.h"
#include "private_folder.h"

namespace {

// The first name of a list of terminated names ("" when the list is empty).
std::string firstName(const std::vector<char>& list) {
    return std::string(list.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = privateFolder().write("input.ini", data, size);
    const char* path = file.c_str();
    for (const DWORD room : {1u, 2u, 7u, 4096u}) {
        // Exactly the room given, so that a write past it shows.
        std::vector<char> sections(room), keys(room), value(room);
        GetPrivateProfileStringA(nullptr, nullptr, "", sections.data(), room, path);
        const std::string section = firstName(sections);
        GetPrivateProfileStringA(section.c_str(), nullptr, "", keys.data(), room, path);
        const std::string key = firstName(keys);
        GetPrivateProfileStringA(section.c_str(), key.c_str(), " default ", value.data(), room,
                                 path);
    }
    std::vector<char> sections(4096), keys(4096);
    GetPrivateProfileStringA(nullptr, nullptr, "", sections.data(), 4096, path);
    GetPrivateProfileStringA(sections.data(), nullptr, "", keys.data(), 4096, path);
    GetPrivateProfileIntA(sections.data(), keys.data(), -1, path);
    return 0;
}
