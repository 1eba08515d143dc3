// OpenTable on arbitrary bytes with an arbitrary option text, in any format:
// the first byte is the option text's length, the second picks the data type
// and the file's name (so that detection by name meets every format); the
// text and then the file follow. Each level opened is read row by row, and
// counted memory must come back.
#include <algorithm>

#include "TableFuzz.h"

namespace {
const char* const kNames[] = {"input", "input.tga", "input.bmp", "input.pix", "input.zbt"};
const int32_t kDataTypes[] = {TD_RGBA8, TD_RGB8, TD_SBRUN, TD_BYTE, TD_BUMP, TD_DEPTH};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t start = bytesCurr();
    const size_t optionLength = std::min<size_t>(data[0], size - 2);
    const std::string options(reinterpret_cast<const char*>(data + 2), optionLength);
    const char* name = kNames[(data[1] >> 3) % (sizeof kNames / sizeof *kNames)];
    const int32_t dataType = kDataTypes[(data[1] & 7) % (sizeof kDataTypes / sizeof *kDataTypes)];
    const std::string path =
        privateFolder().write(name, data + 2 + optionLength, size - 2 - optionLength);
    tablefuzz::readAsEach(path, options.c_str(), {dataType});
    tablefuzz::checkMemory(start);
    return 0;
}
