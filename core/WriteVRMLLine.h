#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

class CStdioFile;

// Writes one run of VRML text: indent tab characters, then the text formatted
// with printf conventions. The caller owns the buffer and reuses it between
// calls; it grows to fit whatever the format produces, so a long name is
// written whole. Line ends come only from the format. Write errors raise the
// class library's file exception.
void WriteVRMLLine(CStdioFile* file, int indent, std::string& buffer, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void WriteVRMLLine(std::FILE* file, int indent, std::string& buffer, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The run itself, tabs and text, as the two writers above hand it on.
void FormatVRMLLine(std::string& buffer, int indent, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
