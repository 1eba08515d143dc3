/*
 * Measures the formatted length, then prints into a string that size.
 */
#include "scene/FormatText.h"

#include <cstdarg>
#include <cstdio>

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // Each vsnprintf pass uses up its list.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string out;
    // A formatting error (negative length) also returns empty text.
    if (length > 0) {
        out.resize(static_cast<size_t>(length));
        std::vsnprintf(&out[0], static_cast<size_t>(length) + 1, format, args);
    }
    va_end(args);
    return out;
}
