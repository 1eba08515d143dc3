// Reads arbitrary bytes as the renderer's own texture file, detected by its
// type code or forced to each format index, into tables of every data type.
#include "TableFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t start = bytesCurr();
    const std::string path = privateFolder().write("input.zbt", data, size);
    // The last byte picks the format index (0 to 7) the file is opened with.
    const int format = size > 0 ? data[size - 1] % 9 : 8;
    const std::string options = format < 8 ? "format=" + std::to_string(format) : "";
    tablefuzz::readAsEach(path, options.c_str(),
                          {TD_RGBA8, TD_RGB8, TD_SBRUN, TD_BYTE, TD_BUMP, TD_DEPTH});
    tablefuzz::checkMemory(start);
    return 0;
}
