// Scratch directories of the table tests.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "TableTestSupport.h"

// Makes a uniquely named directory for one test, puts files and subdirectories below it, and
// deletes the whole tree on destruction. A failed mkdtemp leaves path_ empty, which the destructor
// takes to mean that there is nothing to remove.
ScratchDir::ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/zbtable.XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp rewrites the X's in place, so it needs a writable buffer that ends in a null byte.
    buffer.push_back('\0');
    const char* made = ::mkdtemp(buffer.data());
    path_ = made != nullptr ? made : "";
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::write(const std::string& name,
                              const std::vector<unsigned char>& bytes) const {
    const std::string full = file(name);
    std::error_code ignored;
    // fopen does not make missing directories, so the parents of a nested name come first.
    std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ignored);
    FILE* f = std::fopen(full.c_str(), "wb");
    if (f != nullptr) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return full;
}

std::string ScratchDir::makeDir(const std::string& name) const {
    const std::string full = file(name);
    std::error_code ignored;
    std::filesystem::create_directories(full, ignored);
    return full;
}
