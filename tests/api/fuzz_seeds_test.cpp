// The fuzz targets' seed inputs are well formed: every archive seed loads
// as one object (of the mesh class for the mesh target's seeds) and stores
// back byte for byte; every object-stream seed loads through the loading
// export and saves back byte for byte. A seed that stopped loading would
// leave its target exploring only refusals. The few seeds made to show
// something else are named in a table with what they show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/cQLOobj.h"
#include "geometry/cMesh.h"
#include "platform/classlib/classlib.h"
#include "quilo20.h"

namespace {
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

fs::path SeedFolder(const char* target) {
    const std::string data = QUILO_TEST_DATA_DIR;
    return fs::path(data.substr(0, data.rfind("/tests/"))) / "fuzz" / "seeds" / target;
}

// The seeds of a target, sorted by name.
std::vector<fs::path> Seeds(const char* target) {
    std::vector<fs::path> seeds;
    for (const fs::directory_entry& entry : fs::directory_iterator(SeedFolder(target)))
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
            seeds.push_back(entry.path());
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

enum class Outcome { RoundTrip, Refused, LoadsWithoutRoundTrip };

// Seeds that are not plain round trips, with why.
Outcome ExpectedOutcome(const char* target, const fs::path& seed) {
    static const struct {
        const char* target;
        const char* seed;
        Outcome outcome;
    } exceptions[] = {
        // An array element that no array owns: the load is refused.
        {"fuzz_archive", "cQLOobarray-unowned", Outcome::Refused},
        // A stream of two objects gives the first; it saves back alone.
        {"fuzz_object_stream", "two_objects", Outcome::LoadsWithoutRoundTrip},
    };
    for (const auto& e : exceptions)
        if (seed.filename() == e.seed && std::string(target) == e.target) return e.outcome;
    return Outcome::RoundTrip;
}

Bytes Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An object loaded as the outermost object of an archive; an object array
// hands its elements to the holder, who deletes them with it.
struct LoadedObject {
    std::unique_ptr<CObject> object;
    ~LoadedObject() {
        if (auto* array = dynamic_cast<CObArray*>(object.get()))
            for (int i = 0; i < array->GetSize(); ++i)
                delete array->GetAt(i);
    }
};

Bytes Store(CObject* object) {
    CMemFile file(256);
    {
        CArchive ar(&file, CArchive::store, 512);
        ar.WriteObject(object);
    }
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

void ExpectArchiveSeedsRoundTrip(const char* target, const CRuntimeClass* type) {
    const std::vector<fs::path> seeds = Seeds(target);
    ASSERT_FALSE(seeds.empty());
    for (const fs::path& seed : seeds) {
        SCOPED_TRACE(seed.filename().string());
        const Bytes bytes = Read(seed);
        ASSERT_FALSE(bytes.empty());
        LoadedObject loaded;
        CExceptionPtr failure = TryScope([&] {
            CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
            CArchive ar(&file, CArchive::load, 512);
            loaded.object.reset(ar.ReadObject(type));
        });
        const Outcome outcome = ExpectedOutcome(target, seed);
        if (outcome == Outcome::Refused) {
            EXPECT_NE(failure, nullptr);
            continue;
        }
        ASSERT_EQ(failure, nullptr);
        ASSERT_NE(loaded.object, nullptr);
        if (outcome == Outcome::RoundTrip) {
            EXPECT_EQ(Store(loaded.object.get()), bytes);
        }
    }
}

TEST(FuzzSeeds, ArchiveSeedsLoadAndStoreBack) {
    ExpectArchiveSeedsRoundTrip("fuzz_archive", nullptr);
}

TEST(FuzzSeeds, MeshSeedsAreMeshesThatStoreBack) {
    ExpectArchiveSeedsRoundTrip("fuzz_mesh", RUNTIME_CLASS(cMesh));
}

TEST(FuzzSeeds, ObjectStreamSeedsLoadAndSaveBack) {
    QLOSESSION session = nullptr;
    ASSERT_EQ(QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0), QLO_OK);
    for (const fs::path& seed : Seeds("fuzz_object_stream")) {
        SCOPED_TRACE(seed.filename().string());
        const Bytes bytes = Read(seed);
        QLOOBJECT object = nullptr;
        ASSERT_EQ(
            QLO_ObjectLoadMem(session, bytes.data(), static_cast<int32_t>(bytes.size()), &object),
            QLO_OK);
        int32_t size = 0;
        EXPECT_EQ(QLO_ObjectGetSize(session, object, &size), QLO_OK);
        Bytes saved(static_cast<size_t>(std::max<int32_t>(size, 0)));
        EXPECT_EQ(QLO_ObjectSaveMem(session, object, saved.data(), size), QLO_OK);
        if (ExpectedOutcome("fuzz_object_stream", seed) == Outcome::RoundTrip) {
            EXPECT_EQ(saved, bytes);
        }
        EXPECT_EQ(QLO_ObjectDestroy(session, object), QLO_OK);
    }
    EXPECT_EQ(QLO_SessionFinish(session), QLO_OK);
}

} // namespace
