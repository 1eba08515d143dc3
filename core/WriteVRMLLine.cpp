#include "core/WriteVRMLLine.h"

#include "core/CoreRaise.h"

#include <cstdarg>

// Formats the tabs and the text into the caller's buffer, sized to the exact
// length vsnprintf reports, and hands the whole run to the file.
void WriteVRMLLine(std::FILE* file, int indent, std::string& buffer, const char* format, ...) {
    const size_t tabs = indent > 0 ? static_cast<size_t>(indent) : 0;
    buffer.assign(tabs, '\t');

    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length > 0) {
        buffer.resize(tabs + static_cast<size_t>(length));
        // The string keeps room for its terminating NUL past size().
        std::vsnprintf(&buffer[tabs], static_cast<size_t>(length) + 1, format, args);
    }
    va_end(args);

    if (std::fputs(buffer.c_str(), file) == EOF) RaiseFileWriteFailure();
}
