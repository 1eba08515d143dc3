// The include-layering check, used by IncludeLayering_test.cpp: every
// #include line of the sources under a root is resolved to a file and held
// against the table of folders each folder may include.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// One include that runs against the layering.
struct LayeringViolation {
    std::string file;     // the including file, relative to the root
    int line;             // its line number
    std::string included; // the text between the quotes or angle brackets
    std::string from;     // the folder of the including file
    std::string to;       // the folder of the included file
    std::string reason;   // why it is refused
};

// "renderer/table/TableContext.cpp:4: includes "renderer/core/LibContext.h":
// renderer/table may not include renderer/core".
std::string describe(const LayeringViolation& violation);
void PrintTo(const LayeringViolation& violation, std::ostream* out);

// The folder a file (relative to the root) belongs to: "platform/win32",
// "renderer/table", "core", "tests/renderer/table", "include", ...
std::string layerOf(const std::string& relativePath);

// Whether a file of folder `from` may include a file of folder `to`.
bool mayInclude(const std::string& from, const std::string& to);

// Every include of every source under root that the layering refuses. Build
// folders (those that hold a CMakeCache.txt) and hidden folders are skipped.
std::vector<LayeringViolation> findLayeringViolations(const std::filesystem::path& root);
