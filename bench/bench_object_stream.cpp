// Saving and loading object streams through the exports, to memory and to a
// file, each against a plain write() or read() of the same bytes timed in
// the same run: the largest vertex array a stream can hold (65,535 vertices
// of x, y, z: a float channel stores a 16-bit count) and a scene graph of
// 10,000 groups (a root, 100 children, 99 grandchildren each). The counter
// ratio_to_plain is the stream's time over the plain transfer's.
// BM_MakeAndDestroy/Graph10000 times only making the graph's 10,000 groups
// (each with its two arrays) and destroying them, against the same plain
// read: a floor under any load of that graph, whatever its format.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quilo20.h"

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

constexpr int32_t kVertices = 65535;

QLOOBJECT MakeVertices(QLOSESSION session) {
    QLOOBJECT vertices = nullptr;
    QLO_VertexArrayCreate(session, 7, &vertices);
    QLO_VertexArraySetSize(session, vertices, kVertices);
    for (int32_t i = 0; i < kVertices; i += 997) {
        const float p[3] = {float(i), float(i) * 0.5f, -float(i)};
        QLO_VertexArraySetPt(session, vertices, i, p);
    }
    return vertices;
}

QLOOBJECT MakeGraph(QLOSESSION session) {
    QLOOBJECT root = nullptr;
    QLO_GroupCreate(session, &root);
    for (int i = 0; i < 100; ++i) {
        QLOOBJECT child = nullptr;
        QLO_GroupCreate(session, &child);
        QLO_GroupAddChild(session, root, child);
        for (int j = 0; j < 99; ++j) {
            QLOOBJECT grandchild = nullptr;
            QLO_GroupCreate(session, &grandchild);
            QLO_GroupAddChild(session, child, grandchild);
        }
    }
    return root;
}

struct Fixture {
    explicit Fixture(QLOOBJECT (*make)(QLOSESSION)) {
        const int32_t begun = QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0);
        if (begun != QLO_OK) {
            std::fprintf(stderr, "session begin: %d\n", begun);
            std::abort();
        }
        vertices = make(session);
        if (QLO_ObjectGetSize(session, vertices, &size) != QLO_OK) std::abort();
        stream.resize(static_cast<size_t>(size));
        if (QLO_ObjectSaveMem(session, vertices, stream.data(), size) != QLO_OK) std::abort();
        file = std::tmpfile();
        fd = fileno(file);
    }
    ~Fixture() {
        std::fclose(file);
        QLO_ObjectDestroy(session, vertices);
        QLO_SessionFinish(session);
    }
    // The plain transfer of the stream's bytes through the file.
    double PlainWrite() {
        lseek(fd, 0, SEEK_SET);
        const auto t0 = Clock::now();
        if (write(fd, stream.data(), stream.size()) != static_cast<ssize_t>(stream.size()))
            std::abort();
        return Seconds(t0, Clock::now());
    }
    double PlainRead() {
        std::vector<uint8_t> into(stream.size());
        lseek(fd, 0, SEEK_SET);
        const auto t0 = Clock::now();
        if (read(fd, into.data(), into.size()) != static_cast<ssize_t>(into.size())) std::abort();
        return Seconds(t0, Clock::now());
    }
    void Report(benchmark::State& state, double streamSeconds, double plainSeconds) const {
        state.counters["bytes"] = static_cast<double>(size);
        state.counters["ratio_to_plain"] = plainSeconds > 0 ? streamSeconds / plainSeconds : 0;
    }

    QLOSESSION session = nullptr;
    QLOOBJECT vertices = nullptr;
    int32_t size = 0;
    std::vector<uint8_t> stream;
    FILE* file = nullptr;
    int fd = -1;
};

void BM_SaveMem(benchmark::State& state, QLOOBJECT (*make)(QLOSESSION)) {
    Fixture f(make);
    std::vector<uint8_t> buffer(f.stream.size());
    double streamSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        QLO_ObjectSaveMem(f.session, f.vertices, buffer.data(), f.size);
        const double s = Seconds(t0, Clock::now());
        state.SetIterationTime(s);
        streamSeconds += s;
        plainSeconds += f.PlainWrite();
    }
    f.Report(state, streamSeconds, plainSeconds);
}

void BM_LoadMem(benchmark::State& state, QLOOBJECT (*make)(QLOSESSION)) {
    Fixture f(make);
    f.PlainWrite();
    double streamSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        QLOOBJECT loaded = nullptr;
        const auto t0 = Clock::now();
        QLO_ObjectLoadMem(f.session, f.stream.data(), f.size, &loaded);
        const double s = Seconds(t0, Clock::now());
        state.SetIterationTime(s);
        streamSeconds += s;
        QLO_ObjectDestroy(f.session, loaded);
        plainSeconds += f.PlainRead();
    }
    f.Report(state, streamSeconds, plainSeconds);
}

void BM_SaveFile(benchmark::State& state, QLOOBJECT (*make)(QLOSESSION)) {
    Fixture f(make);
    double streamSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        lseek(f.fd, 0, SEEK_SET);
        const auto t0 = Clock::now();
        QLO_ObjectSaveFile(f.session, f.fd, f.vertices);
        const double s = Seconds(t0, Clock::now());
        state.SetIterationTime(s);
        streamSeconds += s;
        plainSeconds += f.PlainWrite();
    }
    f.Report(state, streamSeconds, plainSeconds);
}

void BM_LoadFile(benchmark::State& state, QLOOBJECT (*make)(QLOSESSION)) {
    Fixture f(make);
    f.PlainWrite();
    double streamSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        QLOOBJECT loaded = nullptr;
        lseek(f.fd, 0, SEEK_SET);
        const auto t0 = Clock::now();
        QLO_ObjectLoadFile(f.session, f.fd, &loaded);
        const double s = Seconds(t0, Clock::now());
        state.SetIterationTime(s);
        streamSeconds += s;
        QLO_ObjectDestroy(f.session, loaded);
        plainSeconds += f.PlainRead();
    }
    f.Report(state, streamSeconds, plainSeconds);
}
void BM_MakeAndDestroy(benchmark::State& state, QLOOBJECT (*make)(QLOSESSION)) {
    Fixture f(make);
    f.PlainWrite();
    std::vector<QLOOBJECT> groups(10000);
    double makeSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (QLOOBJECT& group : groups)
            QLO_GroupCreate(f.session, &group);
        for (QLOOBJECT group : groups)
            QLO_ObjectDestroy(f.session, group);
        const double s = Seconds(t0, Clock::now());
        state.SetIterationTime(s);
        makeSeconds += s;
        plainSeconds += f.PlainRead();
    }
    f.Report(state, makeSeconds, plainSeconds);
}
} // namespace

// Every stream case on both objects, and the graph's construction floor.
[[maybe_unused]] const bool kRegistered = [] {
    using Case = void (*)(benchmark::State&, QLOOBJECT(*)(QLOSESSION));
    const struct {
        const char* name;
        Case run;
    } cases[] = {{"BM_SaveMem", BM_SaveMem},
                 {"BM_LoadMem", BM_LoadMem},
                 {"BM_SaveFile", BM_SaveFile},
                 {"BM_LoadFile", BM_LoadFile}};
    const struct {
        const char* name;
        QLOOBJECT (*make)(QLOSESSION);
    } objects[] = {{"VertexArray", MakeVertices}, {"Graph10000", MakeGraph}};
    auto add = [](const std::string& name, Case run, QLOOBJECT (*make)(QLOSESSION)) {
        benchmark::RegisterBenchmark(name.c_str(), run, make)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (const auto& o : objects)
        for (const auto& c : cases)
            add(std::string(c.name) + "/" + o.name, c.run, o.make);
    add("BM_MakeAndDestroy/Graph10000", BM_MakeAndDestroy, MakeGraph);
    return true;
}();
