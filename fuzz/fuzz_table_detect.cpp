// Table-file detection on arbitrary bytes. The first byte gives the length of
// an option text that follows it and whether the file is named as a TGA file;
// the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "private_folder.h"
#include "renderer/table/TableContext.h"
#include "renderer/table/TableFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t optionLength = std::min<size_t>(data[0] & 0x3F, size - 1);
    const std::string options(reinterpret_cast<const char*>(data + 1), optionLength);
    const char* name = (data[0] & 0x40) != 0 ? "input.tga" : "input";
    const std::string file =
        privateFolder().write(name, data + 1 + optionLength, size - 1 - optionLength);

    static TableContext context = [] {
        TableContext made{};
        initTableContext(&made);
        return made;
    }();

    int32_t format = -2;
    detectFormat(nullptr, file.c_str(), &context, &format, options.c_str());
    if (format < -1 || format >= TABLE_FORMAT_COUNT) std::abort();
    detectFormat(privateFolder().path().c_str(), name, &context, &format, nullptr);
    if (format < -1 || format >= TABLE_FORMAT_COUNT) std::abort();

    const int32_t type = sniffOwnHeader(nullptr, file.c_str());
    const int32_t own = ownFormatOfType(type);
    if (own < -1 || own > FMT_OWN_DEPTH) std::abort();
    return 0;
}
