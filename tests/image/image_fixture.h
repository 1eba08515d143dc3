// Helpers of the image tests: a private folder for written files, whole-file
// reads, plain-text pixel files and the image tool's answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image/cPixmap.h"

namespace image_test {

using Bytes = std::vector<uint8_t>;

// A folder of its own for each test's files, removed with what it holds.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string dataFile(const std::string& name);
Bytes fileBytes(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);

// The pixels of a plain (P3) pixel file, red, green, blue per pixel, rows from the top.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<int> values;
};
RgbImage readPlainPixels(const std::string& text);

// The standard output of a shell command.
std::string commandOutput(const std::string& command);
bool haveImageTool();

// Every row of the pixmap through GetRowRGBA, top row first.
Bytes rgbaRows(cPixmap& pixmap, uint8_t alpha = 255);

// Owning pointer of an object of the model.
template <class T> using Owned = std::unique_ptr<T>;

} // namespace image_test
