/*
 * Supplies the image tests with scratch files, raw bytes and comparison pixels. A temporary folder
 * lives exactly as long as its object. The readers return an empty result when a file or pipe
 * can't be opened, so callers need to check for content before comparing.
 */
#include "image_fixture.h"

#include <ftw.h>
#include <unistd.h>

#include <sstream>

namespace image_test {

namespace {
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}
} // namespace

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quilo-image-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern holds
    // the real folder name afterwards.
    if (!::mkdtemp(&pattern[0])) std::abort();
    path_ = pattern;
}

// FTW_DEPTH reports a folder after its contents, so remove finds it already empty; FTW_PHYS keeps
// the walk from following symbolic links.
TempFolder::~TempFolder() {
    ::nftw(path_.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
}

std::string dataFile(const std::string& name) {
    return std::string(QUILO_TEST_DATA_DIR) + "/" + name;
}

Bytes fileBytes(const std::string& path) {
    Bytes out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return out;
}

// A failed ASSERT leaves only this function, so the calling test carries on.
void writeBytes(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

RgbImage readPlainPixels(const std::string& text) {
    std::istringstream in(text);
    std::string magic;
    int maximum = 0;
    RgbImage image;
    in >> magic >> image.width >> image.height >> maximum;
    if (magic != "P3" || maximum != 255) return {};
    int v = 0;
    while (in >> v)
        image.values.push_back(v);
    return image;
}

std::string commandOutput(const std::string& command) {
    std::string out;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    ::pclose(p);
    return out;
}

bool haveImageTool() {
    return std::system(
               "command -v convert >/dev/null 2>&1 && command -v identify >/dev/null 2>&1") == 0;
}

Bytes rgbaRows(cPixmap& pixmap, uint8_t alpha) {
    const PixmapSize size = pixmap.GetSize();
    // Rows are packed at four bytes per pixel: with width 3, row 2 starts at byte 24.
    Bytes out(size_t(size.width) * size.height * 4);
    for (int row = 0; row < size.height; ++row)
        pixmap.GetRowRGBA(row, out.data() + size_t(row) * size.width * 4, alpha);
    return out;
}

} // namespace image_test
