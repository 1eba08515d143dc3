#pragma once

#include <cstdio>
#include <string>

// Writes one run of VRML text to the file: indent tab characters, then the
// text formatted with printf conventions. The caller owns the buffer and reuses
// it between calls; it grows to fit whatever the format produces, so a long
// name is written whole. Line ends come only from the format.
void WriteVRMLLine(std::FILE* file, int indent, std::string& buffer, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
