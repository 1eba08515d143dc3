// A metafile of 5,000 filled polygons in 50 colours converted through
// QLO_MetaCreate (its header's record count set, so every shape plays),
// against the peer of building the same 5,000 extrusions directly in their
// groups: the ratio is what playing the records costs over making the
// shapes. The part's BuildSolid (holes, caps, sides and the engine's nodes)
// is reported beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/cExtrusion.h"
#include "geometry/cMeta.h"
#include "geometry/cPath.h"
#include "platform/rwl/rwl20.h"
#include "platform/win32/win32_metafile.h"
#include "quilo20.h"
#include "scene/cGroup.h"

namespace {

constexpr int kPolygons = 5000;
constexpr int kColours = 50;
constexpr int kPoints = 6;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The hexagon of polygon i, on a 100 x 50 grid of cells 40 units wide.
void Hexagon(int i, int16_t xy[2 * kPoints]) {
    static const int16_t shape[2 * kPoints] = {10, 0, 30, 0, 38, 15, 30, 30, 10, 30, 2, 15};
    const int16_t x0 = int16_t((i % 100) * 40), y0 = int16_t((i / 100) * 40);
    for (int k = 0; k < kPoints; ++k) {
        xy[2 * k] = int16_t(shape[2 * k] + x0);
        xy[2 * k + 1] = int16_t(shape[2 * k + 1] + y0);
    }
}

class Writer {
  public:
    void Word(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Record(uint32_t type, std::initializer_list<uint32_t> words) {
        Word(type);
        Word(uint32_t(8 + 4 * words.size()));
        for (uint32_t w : words)
            Word(w);
        ++records;
    }
    std::vector<uint8_t> bytes;
    uint32_t records = 0;
};

std::vector<uint8_t> MakeMetafile() {
    Writer w;
    w.Record(EMR_HEADER, {0,
                          0,
                          4000,
                          2000,
                          0,
                          0,
                          4000,
                          2000,
                          ENHMETA_SIGNATURE,
                          0x10000,
                          0,
                          0,
                          kColours + 1,
                          0,
                          0,
                          0,
                          1024,
                          768,
                          320,
                          240,
                          0,
                          0,
                          0,
                          320000,
                          240000});
    for (int c = 0; c < kColours; ++c)
        w.Record(EMR_CREATEBRUSHINDIRECT,
                 {uint32_t(c + 1), 0, uint32_t(c * 5) | uint32_t(255 - c * 5) << 16, 0});
    for (int i = 0; i < kPolygons; ++i) {
        w.Record(EMR_SELECTOBJECT, {uint32_t(i % kColours + 1)});
        int16_t xy[2 * kPoints];
        Hexagon(i, xy);
        w.Word(EMR_POLYGON16);
        w.Word(8 + 16 + 4 + 4 * kPoints);
        for (uint32_t b : {0u, 0u, 4000u, 2000u})
            w.Word(b);
        w.Word(kPoints);
        for (int k = 0; k < kPoints; ++k)
            w.Word(uint16_t(xy[2 * k]) | uint32_t(uint16_t(xy[2 * k + 1])) << 16);
        ++w.records;
    }
    w.Record(EMR_EOF, {0, 16, 20});
    for (int i = 0; i < 4; ++i) {
        w.bytes[48 + size_t(i)] = uint8_t(w.bytes.size() >> (8 * i));
        w.bytes[52 + size_t(i)] = uint8_t(w.records >> (8 * i));
    }
    return w.bytes;
}

// The peer: the same extrusions made and updated in their groups.
double DirectShapes() {
    const auto start = Clock::now();
    auto root = std::make_unique<cGroup>(1);
    for (int i = 0; i < kPolygons; ++i) {
        int16_t xy[2 * kPoints];
        Hexagon(i, xy);
        auto e = std::make_unique<cExtrusion>(1);
        CObject* element = nullptr;
        e->GetContours()->GetAt(0, &element);
        auto* path = static_cast<cPath*>(element);
        path->GetPoints()->SetSize(kPoints);
        path->GetKinds()->SetSize(kPoints);
        for (int k = 0; k < kPoints; ++k) {
            path->GetPoints()->SetValue(0, k, xy[2 * k]);
            path->GetPoints()->SetValue(1, k, -xy[2 * k + 1]);
            const uint16_t kind = k == 0 ? PATH_MOVE_LINE : PATH_LINE;
            path->GetKinds()->SetAt(k, &kind);
        }
        path->SetClosed(1);
        auto group = std::make_unique<cGroup>(1);
        group->SetPart(e.release());
        root->AddChild(group.release());
    }
    root->Update();
    root->UpdateBBox();
    return Seconds(start);
}

struct Session {
    QLOSESSION session = nullptr;
    QLOOBJECT scene = nullptr;
    Session() {
        if (QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0) != QLO_OK) std::abort();
        QLO_SceneCreate(session, &scene);
    }
    ~Session() {
        QLO_ObjectDestroy(session, scene);
        QLO_SessionFinish(session);
    }
};

void BM_MetaCreate(benchmark::State& state) {
    const std::vector<uint8_t> bytes = MakeMetafile();
    Session s;
    double total = 0.0, build = 0.0;
    int shapes = 0;
    for (auto _ : state) {
        MetaCreateRecord record{};
        record.flags = kMetaFromMetafile | kMetaDropMetafile;
        record.object = reinterpret_cast<void*>(
            uintptr_t(SetEnhMetaFileBits(UINT(bytes.size()), bytes.data())));
        record.u.scene = s.scene;
        QLOOBJECT meta = nullptr;
        const auto start = Clock::now();
        if (QLO_MetaCreate(s.session, &record, &meta) != QLO_OK) std::abort();
        total += Seconds(start);
        auto* part = static_cast<cMeta*>(meta);
        shapes = part->GetInternalGroup()->GetChildCount();
        const auto solid = Clock::now();
        RwlNodeRec* node = part->BuildSolid(nullptr, nullptr);
        build += Seconds(solid);
        part->ReleaseSolid();
        rwlDestroyNode(node);
        QLO_ObjectDestroy(s.session, meta);
    }
    const double n = static_cast<double>(state.iterations());
    const double peer = DirectShapes();
    state.counters["meta_create_s"] = total / n;
    state.counters["direct_shapes_s"] = peer;
    state.counters["ratio_to_direct"] = total / n / peer;
    state.counters["build_solid_s"] = build / n;
    state.counters["shapes"] = shapes;
}
BENCHMARK(BM_MetaCreate)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
