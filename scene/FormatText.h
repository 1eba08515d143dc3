#pragma once

#include <string>

// printf formatting into a string that grows to fit, so descriptions are
// never cut off nor written past a buffer.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
