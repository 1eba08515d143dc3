// Whole-image conversion against ImageMagick on the same files: a 1024 x 1024
// 24-bit BMP read, converted to 256 colours and written as an 8-bit BMP, by
// the median cut (type 7) and the row conversions 1, 4 and 6, beside
// `convert -colors 256` (Floyd-Steinberg, one thread); and a Lanczos3
// resampling to 512 x 512 (type 8) beside `convert -resize`. The tool's runs
// are timed by the wall clock around the command, so they include its start.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/PixmapRecords.h"
#include "image/cPixmap.h"

namespace {

constexpr int kSize = 1024;
constexpr int kLanczos3 = 4;

// A picture of smooth gradients, rings and a little noise, written once.
class Picture {
  public:
    Picture() {
        char pattern[] = "/tmp/quilo-bench-XXXXXX";
        folder_ = mkdtemp(pattern) ? pattern : "/tmp";
        cPixmap image(1, 24, kSize, kSize, 0);
        uint32_t noise = 12345;
        for (int row = 0; row < kSize; ++row) {
            uint8_t* out = image.GetRowBuffer(row);
            for (int x = 0; x < kSize; ++x) {
                noise = noise * 1103515245u + 12345u;
                const int n = int(noise >> 28) - 8;
                const int dx = x - 512, dy = row - 400;
                const int ring = ((dx * dx + dy * dy) >> 9) & 255;
                out[3 * x] = uint8_t(std::min(255, std::max(0, x / 4 + n)));
                out[3 * x + 1] = uint8_t(std::min(255, std::max(0, ring + n)));
                out[3 * x + 2] = uint8_t(std::min(255, std::max(0, row / 4 + n)));
            }
        }
        image.Save(input().c_str(), 0);
    }
    ~Picture() { std::system(("rm -rf '" + folder_ + "'").c_str()); }
    std::string input() const { return folder_ + "/in.bmp"; }
    std::string output(const char* name) const { return folder_ + "/" + name; }

  private:
    std::string folder_;
};

const Picture& picture() {
    static const Picture p;
    return p;
}

bool haveImageMagick() {
    return std::system("command -v convert >/dev/null 2>&1") == 0;
}

// BMP in, the conversion, BMP out.
void BM_PixmapTo256Colours(benchmark::State& state) {
    const int type = int(state.range(0));
    const std::string out = picture().output("ours.bmp");
    for (auto _ : state) {
        cPixmap source(picture().input().c_str(), 1);
        cPixmap destination(1, 8, kSize, kSize, 0);
        PixmapConvertInfo request{};
        request.type = type;
        request.value = 256;
        source.Convert(&destination, &request);
        destination.Save(out.c_str(), 0);
    }
}
BENCHMARK(BM_PixmapTo256Colours)
    ->ArgName("type")
    ->Arg(7)
    ->Arg(1)
    ->Arg(4)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void RunTool(benchmark::State& state, const std::string& arguments) {
    if (!haveImageMagick()) {
        state.SkipWithError("ImageMagick's convert is not installed");
        return;
    }
    const std::string command = "MAGICK_THREAD_LIMIT=1 convert '" + picture().input() + "' " +
                                arguments + " >/dev/null 2>&1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_ImageMagickTo256Colours(benchmark::State& state) {
    RunTool(state, "-limit thread 1 -dither FloydSteinberg -colors 256 BMP3:'" +
                       picture().output("theirs.bmp") + "'");
}
BENCHMARK(BM_ImageMagickTo256Colours)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PixmapResampleLanczos3(benchmark::State& state) {
    const std::string out = picture().output("ours_small.bmp");
    for (auto _ : state) {
        cPixmap source(picture().input().c_str(), 1);
        cPixmap destination(1, 24, kSize / 2, kSize / 2, 0);
        PixmapConvertInfo request{};
        request.type = PIXMAP_CONVERT_RESAMPLE;
        request.value = kLanczos3;
        source.Convert(&destination, &request);
        destination.Save(out.c_str(), 0);
    }
}
BENCHMARK(BM_PixmapResampleLanczos3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageMagickResizeLanczos(benchmark::State& state) {
    RunTool(state, "-limit thread 1 -filter Lanczos -resize 512x512 BMP3:'" +
                       picture().output("theirs_small.bmp") + "'");
}
BENCHMARK(BM_ImageMagickResizeLanczos)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
