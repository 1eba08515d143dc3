#include "core/WriteVRMLLine.h"

#include <cerrno>

#include "platform/classlib/CException.h"
#include "platform/classlib/CStdioFile.h"

// Formatting: the buffer is sized to the exact length vsnprintf reports.
void FormatVRMLLine(std::string& buffer, int indent, const char* format, va_list args) {
    const size_t tabs = indent > 0 ? static_cast<size_t>(indent) : 0;
    buffer.assign(tabs, '\t');
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return;
    buffer.resize(tabs + static_cast<size_t>(length));
    // The string keeps room for its terminating NUL past size().
    std::vsnprintf(&buffer[tabs], static_cast<size_t>(length) + 1, format, args);
}

// Writing to the class library's text file and to a runtime stream.
void WriteVRMLLine(CStdioFile* file, int indent, std::string& buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatVRMLLine(buffer, indent, format, args);
    va_end(args);
    file->WriteString(buffer.c_str());
}
void WriteVRMLLine(std::FILE* file, int indent, std::string& buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatVRMLLine(buffer, indent, format, args);
    va_end(args);
    if (std::fputs(buffer.c_str(), file) == EOF) CFileException::ThrowErrno(errno);
}
