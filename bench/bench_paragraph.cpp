// A paragraph of 1,000 DejaVu Sans glyphs of prose placed by their advances,
// bevel style 2: the paragraph's Update (outlines from the font and each
// glyph's extrusion update), then BuildSolid (holes and orientation, caps,
// side patches and the engine's nodes). Update runs beside FreeType reading
// the same 1,000 outlines, and the counters give the ratio, the split of one
// Update and BuildSolid by stage, and the process's peak memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "core/cVertArray.h"
#include "geometry/cExtrusion.h"
#include "geometry/cExtrusionCap.h"
#include "geometry/cExtrusionSide.h"
#include "geometry/cMesh.h"
#include "geometry/cParagraph.h"
#include "geometry/cTrueType.h"
#include "platform/rwl/rwl20.h"
#include "platform/win32/qlowin.h"
#include "scene/cGroup.h"

#ifdef QUILO_BENCH_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#endif

namespace {

constexpr int kGlyphs = 1000;
const char kProse[] =
    "It was the best of times, it was the worst of times, it was the age of wisdom, it was "
    "the age of foolishness, it was the epoch of belief, it was the epoch of incredulity, it "
    "was the season of Light, it was the season of Darkness, it was the spring of hope. ";

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

LOGFONTA Font() {
    LOGFONTA f{};
    f.lfHeight = -72;
    f.lfWeight = FW_NORMAL;
    std::strcpy(f.lfFaceName, "DejaVu Sans");
    return f;
}

// The advance of each character at an em of 72.
void Advances(int widths[256]) {
    const LOGFONTA f = Font();
    HFONT font = CreateFontIndirectA(&f);
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, font);
    GetCharWidth32A(dc, 0, 255, widths);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

// 1,000 characters of prose, blanks included, each glyph in a group moved by
// the advances before it.
std::unique_ptr<cParagraph> MakeParagraph() {
    int widths[256] = {};
    Advances(widths);
    auto p = std::make_unique<cParagraph>(0);
    int32_t style = BEVEL_ROUNDED;
    p->SetProperty(PROPERTY_BEVEL_STYLE, &style, 4);
    const LOGFONTA font = Font();
    float x = 0.0f;
    const size_t length = std::strlen(kProse);
    for (int i = 0; i < kGlyphs; ++i) {
        const unsigned char c = static_cast<unsigned char>(kProse[static_cast<size_t>(i) % length]);
        auto group = std::make_unique<cGroup>(1);
        Matrix4 m;
        m.SetIdentity();
        m.m[3] = x;
        group->Set4x4Matrix(m, MATRIX_REPLACE);
        auto glyph = std::make_unique<cTrueType>(c);
        glyph->SetFont(font);
        group->SetPart(glyph.release());
        p->GetInternalGroup()->AddChild(group.release());
        x += static_cast<float>(widths[c]);
    }
    return p;
}

template <class Visit> void ForEachGlyph(cParagraph& p, Visit visit) {
    cGroup* g = p.GetInternalGroup();
    for (int i = 0; i < g->GetChildCount(); ++i)
        visit(*static_cast<cExtrusion*>(g->GetChild(i)->GetPart()));
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

#ifdef QUILO_BENCH_FREETYPE
// The peer: FreeType loads and walks the same outlines from the font file.
double FreeTypeOutlines() {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) return 0.0;
    if (FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face) != 0) {
        FT_Done_FreeType(library);
        return 0.0;
    }
    FT_Set_Char_Size(face, 0, 72 * 64, 72, 72);
    FT_Outline_Funcs walk{};
    walk.move_to = [](const FT_Vector*, void* n) { return ++*static_cast<int*>(n), 0; };
    walk.line_to = walk.move_to;
    walk.conic_to = [](const FT_Vector*, const FT_Vector*, void* n) {
        return ++*static_cast<int*>(n), 0;
    };
    walk.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void* n) {
        return ++*static_cast<int*>(n), 0;
    };
    const size_t length = std::strlen(kProse);
    int visited = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kGlyphs; ++i) {
        const unsigned char c = static_cast<unsigned char>(kProse[static_cast<size_t>(i) % length]);
        if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
            FT_Outline_Decompose(&face->glyph->outline, &walk, &visited);
    }
    const double seconds = Seconds(start);
    benchmark::DoNotOptimize(visited);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return seconds;
}
#endif

void BM_ParagraphUpdate(benchmark::State& state) {
    auto p = MakeParagraph();
    double total = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        p->Update();
        total += Seconds(start);
    }
    const double each = total / static_cast<double>(state.iterations());
#ifdef QUILO_BENCH_FREETYPE
    const double peer = FreeTypeOutlines();
    state.counters["freetype_s"] = peer;
    if (peer > 0.0) state.counters["ratio_to_freetype"] = each / peer;
#endif
    state.counters["update_s"] = each;
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ParagraphUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);

// One Update, then BuildSolid, timed by stage: the glyphs' outlines and
// updates, the generated data with holes and parts, the caps' and sides'
// engine nodes, and the rest of the paragraph's build (grouping nodes).
void BM_ParagraphBuildSolid(benchmark::State& state) {
    double outlines = 0, groups = 0, caps = 0, sides = 0, engine = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto p = MakeParagraph();
        state.ResumeTiming();
        auto start = Clock::now();
        p->Update();
        outlines += Seconds(start);
        start = Clock::now();
        ForEachGlyph(*p, [](cExtrusion& e) { e.BuildGroup(); });
        groups += Seconds(start);
        // The parts' engine nodes, made and dropped stage by stage.
        ForEachGlyph(*p, [&](cExtrusion& e) {
            cGroup* g = e.GetInternalGroup();
            for (int i = 0; g && i < g->GetChildCount(); ++i) {
                cPart* part = g->GetChild(i)->GetPart();
                const bool cap = dynamic_cast<cExtrusionCap*>(part) != nullptr;
                const auto t = Clock::now();
                rwlDestroyNode(part->BuildSolid(nullptr, nullptr));
                (cap ? caps : sides) += Seconds(t);
            }
        });
        start = Clock::now();
        RwlNodeRec* node = p->BuildSolid(nullptr, nullptr);
        const double whole = Seconds(start);
        engine += whole;
        p->ReleaseSolid();
        rwlDestroyNode(node);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["outlines_s"] = outlines / n;
    state.counters["holes_and_parts_s"] = groups / n;
    state.counters["caps_s"] = caps / n;
    state.counters["sides_s"] = sides / n;
    state.counters["build_solid_s"] = engine / n;
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ParagraphBuildSolid)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
