// Reading BMP files into engine images.
#pragma once

#include <cstddef>

#include "platform/rwl/raster.h"

namespace rwl {
// Decodes an uncompressed BMP (1, 4, 8, 16, 24 or 32 bits per pixel, rows
// bottom-up or top-down). False, leaving image untouched, for bytes that are
// not such a BMP or are cut short.
bool decodeBmp(const unsigned char* bytes, size_t size, Image& image);
// Reads and decodes a file; false when it is missing or not a usable BMP.
bool readBmpFile(const char* fileName, Image& image);
} // namespace rwl
