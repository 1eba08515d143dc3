// The tracer against the peer tracing program (potrace, where installed):
// on separate discs and rings both find the same number of closed paths,
// a disc giving one and a ring two. The rings are at least six pixels thick:
// where a ring's two edges come within a pixel or two they form one region,
// which this tracer follows as one outline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "image/TraceOutlines.h"
#include "image/TraceParams.h"
#include "image_fixture.h"

namespace {

using image_test::commandOutput;
using image_test::TempFolder;

struct Shape {
    int cx, cy;
    double outer, inner; // inner 0 for a disc
};

// Bright discs and rings on black; every shape well apart from the others.
struct ShapeBitmap {
    int width, height;
    std::vector<uint8_t> grey;
    ShapeBitmap(int w, int h, const std::vector<Shape>& shapes)
        : width(w), height(h), grey(static_cast<size_t>(w) * h, 0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (const Shape& s : shapes) {
                    const double d = std::hypot(x - s.cx, y - s.cy);
                    if (d < s.outer && d >= s.inner) grey[static_cast<size_t>(y) * w + x] = 255;
                }
    }
    void writePbm(const std::string& path) const {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "P1\n%d %d\n", width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                std::fputs(grey[static_cast<size_t>(y) * width + x] != 0 ? "1 " : "0 ", f);
            std::fputc('\n', f);
        }
        std::fclose(f);
    }
};

// Closed paths in the peer's GeoJSON: one coordinate ring per line.
int peerPathCount(const std::string& pbm) {
    std::istringstream lines(commandOutput("potrace -b geojson -o - " + pbm));
    int rings = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, 2, "[[") == 0) ++rings;
    }
    return rings;
}

TEST(TracePeer, DiscsAndRingsGiveAsManyContoursAsThePeersPaths) {
    if (std::system("command -v potrace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "potrace is not installed";
    const std::vector<Shape> shapes = {
        {30, 30, 20, 0},  {90, 30, 22, 12}, {150, 30, 15, 0},   {210, 32, 25, 8},
        {30, 95, 12, 0},  {90, 95, 26, 20}, {160, 100, 30, 0},  {220, 95, 20, 12},
        {40, 170, 30, 5}, {120, 170, 8, 0}, {190, 175, 35, 25},
    };
    const ShapeBitmap bitmap(256, 220, shapes);
    TempFolder folder;
    const std::string pbm = folder.file("shapes.pbm");
    bitmap.writePbm(pbm);
    const int peer = peerPathCount(pbm);
    EXPECT_EQ(peer, 11 + 6); // a path per disc, two per ring

    cPixmap picture(1, bitmap.width, bitmap.height, 256);
    for (int y = 0; y < bitmap.height; ++y)
        picture.WriteRow(y, &bitmap.grey[static_cast<size_t>(y) * bitmap.width]);
    TraceParams request{};
    request.greyThreshold = 128;
    request.minimumSize = 3;
    request.fittingTolerance = 2.0f;
    EXPECT_EQ(static_cast<int>(traceOutlineChains(picture, request).size()), peer);
}

} // namespace
