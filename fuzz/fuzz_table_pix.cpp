// Reads arbitrary bytes as a PIX file of a size taken from the first two bytes.
#include "TableFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t start = bytesCurr();
    const std::string path = privateFolder().write("input.pix", data + 2, size - 2);
    const std::string options =
        "format=12 resolution=" + std::to_string(data[0] % 64) + "," + std::to_string(data[1] % 64);
    tablefuzz::readAsEach(path, options.c_str(), {TD_RGBA8, TD_RGB8, TD_SBRUN});
    tablefuzz::checkMemory(start);
    return 0;
}
