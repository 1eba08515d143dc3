// Reads arbitrary bytes as a BMP file into tables of every data type the format reads.
#include "TableFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t start = bytesCurr();
    const std::string path = privateFolder().write("input.bmp", data, size);
    tablefuzz::readAsEach(path, "format=8", {TD_RGBA8, TD_RGB8, TD_SBRUN});
    tablefuzz::checkMemory(start);
    return 0;
}
