// A scratch directory for file tests, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Makes a uniquely named directory under the system's temporary path and removes it when the
// object dies; copying is barred because two owners would remove the same tree.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zbsysXXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    // Stays empty when mkdtemp fails, which tells the destructor to remove nothing.
    std::string path_;
};
