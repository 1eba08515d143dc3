// Outline tracing of a 1024 x 1024 bitmap of a few hundred discs, rings and
// squares, against potrace on the same bitmap as PBM (where installed). Our
// time covers the trace from the pixmap in memory to the filled contour
// paths; potrace's covers its whole run from reading the file to writing
// GeoJSON. Both times, both contour counts and the ratio are printed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/cQLOobarray.h"
#include "geometry/TracedContours.h"
#include "geometry/cPath.h"
#include "image/TraceOutlines.h"
#include "image/TraceParams.h"
#include "image/cPixmap.h"

namespace {

// The whole picture is laid out from this size: 16 cells of 64 pixels fill a row. It must stay a
// multiple of 8, since the PBM writer packs eight pixels to a byte and adds no padding.
constexpr int kSize = 1024;

// The bitmap: shapes in the cells of a 16 x 16 grid (64 pixels each), 130
// discs, 60 rings and 40 squares, 290 closed paths in all, placed by a fixed
// sequence so every run traces the same picture.
struct Bitmap {
    std::vector<uint8_t> grey = std::vector<uint8_t>(static_cast<size_t>(kSize) * kSize, 0);
    int paths = 0;
    Bitmap() {
        // A linear congruential generator; the unsigned arithmetic wraps at 32 bits by definition.
        // The draw comes from the high half because the low bits of such a sequence repeat after
        // short periods. next(n) gives 0 to n - 1.
        uint32_t state = 12345u;
        auto next = [&state](int range) {
            state = state * 1103515245u + 12345u;
            return static_cast<int>((state >> 16) % static_cast<uint32_t>(range));
        };
        for (int cell = 0; cell < 230; ++cell) {
            // The centre moves at most 4 pixels from the middle of its cell, so it lies 28 to 36
            // pixels from the cell's left and top edges.
            const int cx = (cell % 16) * 64 + 32 + next(9) - 4;
            const int cy = (cell / 16) * 64 + 32 + next(9) - 4;
            // The radius is 14 to 25. With the centre at 28 to 36, a shape covers at most pixels 3
            // to 61 of its 64-pixel cell, so neighbours never merge and the writes below need no
            // bounds check.
            const int outer = 14 + next(12);
            const int kind = cell < 130 ? 0 : cell < 190 ? 1 : 2;
            const int inner = kind == 1 ? outer - 8 - next(4) : 0;
            // A ring has two outlines, its rim and its hole.
            paths += kind == 1 ? 2 : 1;
            for (int y = cy - outer; y <= cy + outer; ++y)
                for (int x = cx - outer; x <= cx + outer; ++x) {
                    const double d = std::hypot(x - cx, y - cy);
                    // Squares take the whole loop area, 2 * outer + 1 pixels a side.
                    const bool on = kind == 2 ? true : d < outer && d >= inner;
                    if (on) grey[static_cast<size_t>(y) * kSize + x] = 255;
                }
        }
    }
};

// Built on the first call and shared afterwards. Both benchmarks read it before their timed loops,
// so drawing it is not measured.
const Bitmap& bitmap() {
    static const Bitmap b;
    return b;
}

// Carries the results from the benchmarks to the summary in main. A theirPaths of -1 means there
// is no potrace figure to print.
struct Figures {
    double ours = 0.0, theirs = 0.0;
    int ourContours = 0, theirPaths = -1;
} gFigures;

TraceParams request() {
    TraceParams p{};
    p.greyThreshold = 128;
    p.minimumSize = 3;
    p.fittingTolerance = 2.0f;
    return p;
}

void BM_TraceOutlines(benchmark::State& state) {
    cPixmap picture(1, kSize, kSize, 256);
    for (int y = 0; y < kSize; ++y)
        picture.WriteRow(y, &bitmap().grey[static_cast<size_t>(y) * kSize]);
    const TraceParams p = request();
    double best = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Creating the empty paths is inside the timed span, since fillTracedContours needs them
        // in place to write its results.
        cQLOobarray contours(1);
        for (int i = 0; i < kMaxTracedOutlines; ++i) {
            CObject* path = new cPath(1);
            contours.Add(&path);
        }
        const TracedOutlines outlines = traceOutlineChains(picture, p);
        fillTracedContours(contours, outlines);
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The time is recorded before the paths are deleted, so clean-up is not counted.
        state.SetIterationTime(t);
        best = std::fmin(best, t);
        gFigures.ourContours = contours.GetSize();
        for (int i = 0; i < contours.GetSize(); ++i) {
            CObject* path = nullptr;
            contours.GetAt(i, &path);
            delete path;
        }
    }
    gFigures.ours = best;
    state.counters["contours"] = gFigures.ourContours;
}
BENCHMARK(BM_TraceOutlines)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Counts the lines whose first characters after any spaces are "[[", so it relies on each ring
// opening on its own line. Returns -1 if the file cannot be opened.
int countRings(const std::string& json) {
    std::FILE* f = std::fopen(json.c_str(), "r");
    if (f == nullptr) return -1;
    int rings = 0;
    char line[1 << 16];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        const char* p = line;
        while (*p == ' ')
            ++p;
        if (p[0] == '[' && p[1] == '[') ++rings;
    }
    std::fclose(f);
    return rings;
}

void BM_Potrace(benchmark::State& state) {
    if (std::system("command -v potrace >/dev/null 2>&1") != 0) {
        state.SkipWithError("potrace is not installed");
        return;
    }
    // The process id keeps the files of simultaneous runs apart.
    const std::string base = "/tmp/quilo_bench_trace_" + std::to_string(getpid());
    const std::string pbm = base + ".pbm", json = base + ".json";
    {
        std::FILE* f = std::fopen(pbm.c_str(), "wb");
        std::fprintf(f, "P4\n%d %d\n", kSize, kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; x += 8) {
                unsigned byte = 0;
                // PBM puts the leftmost pixel in the highest bit: pixels 0 and 3 alone give 0x80 |
                // 0x10 = 0x90.
                for (int b = 0; b < 8; ++b)
                    if (bitmap().grey[static_cast<size_t>(y) * kSize + x + b] != 0)
                        byte |= 0x80u >> b;
                std::fputc(static_cast<int>(byte), f);
            }
        std::fclose(f);
    }
    const std::string command = "potrace -b geojson -o " + json + " " + pbm;
    double best = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("potrace failed");
            break;
        }
        // This includes starting the shell and the potrace process.
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(t);
        best = std::fmin(best, t);
    }
    gFigures.theirs = best;
    // The rings must be counted before the file is removed below.
    gFigures.theirPaths = countRings(json);
    state.counters["paths"] = gFigures.theirPaths;
    std::remove(pbm.c_str());
    std::remove(json.c_str());
}
BENCHMARK(BM_Potrace)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// A main of its own, so that the summary can follow once both benchmarks have left their best
// times in gFigures.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("bitmap %d x %d, %d closed paths drawn\n", kSize, kSize, bitmap().paths);
    std::printf("ours: %.2f ms, %d contours\n", gFigures.ours * 1e3, gFigures.ourContours);
    if (gFigures.theirPaths >= 0)
        std::printf("potrace: %.2f ms, %d paths; potrace / ours = %.2fx\n", gFigures.theirs * 1e3,
                    gFigures.theirPaths, gFigures.theirs / gFigures.ours);
    return 0;
}
