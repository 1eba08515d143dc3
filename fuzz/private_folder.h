// A private temporary folder for one fuzz run, so that targets reading files
// hand the reader a real file without touching anyone else's. It goes, with
// its files, when the process ends.
#pragma once

#include <ftw.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class PrivateFolder {
  public:
    PrivateFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quilo-fuzz-XXXXXX";
        if (!mkdtemp(&pattern[0])) std::abort();
        path_ = pattern;
    }
    ~PrivateFolder() { nftw(path_.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS); }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const { return path_; }

    // Writes the bytes to the named file in the folder, replacing it, and
    // answers its full path.
    std::string write(const char* name, const uint8_t* data, size_t size) const {
        const std::string file = path_ + "/" + name;
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) std::abort();
        const bool ok = std::fwrite(data, 1, size, f) == size;
        if (std::fclose(f) != 0 || !ok) std::abort();
        return file;
    }

  private:
    static int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
        return std::remove(path);
    }
    std::string path_;
};

// The run's one folder, made on first use.
inline const PrivateFolder& privateFolder() {
    static const PrivateFolder folder;
    return folder;
}
