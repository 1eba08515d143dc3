// Text files of arbitrary bytes read line by line through the class
// library's stream file.
#include <cstddef>
#include <cstdint>

#include "platform/classlib/classlib.h"
#include "private_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = privateFolder().write("input.txt", data, size);
    CExceptionPtr failure = TryScope([&] {
        CStdioFile in(file.c_str(), CFile::modeRead);
        CString line;
        unsigned length = 0;
        while (in.ReadString(line))
            length += static_cast<unsigned>(line.GetLength());
        (void)length;
    });
    return 0;
}
