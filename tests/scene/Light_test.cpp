// Lights: descriptions and their shadow-map files, engine lights, VRML nodes
// and archive images with the upgrade of the first record layout.
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cQLOException.h"
#include "core/core_fixture.h"
#include "platform/classlib/CStdioFile.h"
#include "platform/rwl/rwl20.h"
#include "scene/cLight.h"

using core_test::Catch;
using core_test::Load;
using core_test::PutU32;
using core_test::Store;
using Bytes = std::vector<uint8_t>;
namespace lf = light_field;

namespace {

// A failed stat of whatever cause counts as absent. The path is followed through links, so a
// dangling link counts as absent too.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The callback for nftw in TearDown. remove() deletes a directory only once it is empty, so the
// walk has to be depth-first. A non-zero result ends the walk early.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

// Points the temporary folder at a private one for the test's lifetime.
class LightTest : public testing::Test {
  protected:
    // An unset TMPDIR and an empty one both lead to a folder under /tmp, but hadTmp_ keeps them
    // apart so that TearDown can put back exactly what was there.
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        saved_ = base ? base : "";
        hadTmp_ = base != nullptr;
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // buffer. folder_ is set only after that succeeds.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quilo-light-XXXXXX";
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        folder_ = pattern;
        ::setenv("TMPDIR", folder_.c_str(), 1);
    }
    // The environment goes back first, then the folder. FTW_DEPTH visits the contents before their
    // directory, and FTW_PHYS removes a link itself instead of walking into its target.
    void TearDown() override {
        if (hadTmp_)
            ::setenv("TMPDIR", saved_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        ::nftw(folder_.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
    }
    // The files in the private folder.
    int FileCount() const {
        // Counts directory entries, hidden ones included. Subfolders count too, but not what they
        // hold.
        int count = 0;
        std::string command = "ls -A '" + folder_ + "' | wc -l";
        if (FILE* p = ::popen(command.c_str(), "r")) {
            // -1 can't equal an expected count, so unreadable output fails the test instead of
            // passing as an empty folder.
            if (std::fscanf(p, "%d", &count) != 1) count = -1;
            ::pclose(p);
        }
        return count;
    }
    std::string folder_;

  private:
    // Means something only when hadTmp_ is true. It is a copy because setenv may invalidate the
    // pointer that getenv returned.
    std::string saved_;
    bool hadTmp_ = false;
};

// The three default colour parts differ, so swapped channels would show in the expected texts. The
// offsets are in bytes, hence steps of 4 from one float to the next. Fields not set here keep what
// LightRecord starts with.
LightRecord Record(int32_t type, float r = 1.0f, float g = 0.5f, float b = 0.0f) {
    LightRecord rec;
    rec.SetInt(lf::kType, type);
    rec.SetFloat(lf::kColour, r);
    rec.SetFloat(lf::kColour + 4, g);
    rec.SetFloat(lf::kColour + 8, b);
    return rec;
}

// Writes three consecutive floats, 12 bytes in all, starting at byte offset at.
void SetVector(LightRecord& rec, unsigned at, float x, float y, float z) {
    rec.SetFloat(at, x);
    rec.SetFloat(at + 4, y);
    rec.SetFloat(at + 8, z);
}

// Copies the closing NUL as well and checks no bounds: the caller must see that at + length + 1
// stays within the slot. A 50-byte local slot therefore takes at most 49 characters.
void SetName(LightRecord& rec, unsigned at, const std::string& name) {
    std::memcpy(rec.bytes + at, name.c_str(), name.size() + 1);
}

// Reading stops at the first NUL or after size bytes, so a slot filled to its last byte is still
// read within its bounds.
std::string Slot(const cLight& light, unsigned at, unsigned size) {
    const char* p = reinterpret_cast<const char*>(light.GetRecord().bytes + at);
    return std::string(p, strnlen(p, size));
}

// Returns copies of the entries, so a result stays valid after rwlTestClearLog.
std::vector<std::string> Log() {
    std::vector<std::string> out;
    for (int i = 0; i < rwlTestLogCount(); ++i)
        out.emplace_back(rwlTestLogEntry(i));
    return out;
}

// OutputVRML needs a CFile, so the text goes through a real file. It lies directly in /tmp and not
// in the fixture's folder, which keeps it out of FileCount.
std::string VRML(cLight& light, int indent) {
    char path[] = "/tmp/quilo-light-vrml-XXXXXX";
    // mkstemp is used to reserve a unique name. The descriptor is closed at once because
    // CStdioFile opens the path again itself.
    const int fd = ::mkstemp(path);
    ::close(fd);
    {
        CStdioFile file(path, CFile::modeCreate | CFile::modeWrite);
        light.OutputVRML(&file, indent, nullptr);
        // Closing flushes the buffered text; the stream below would otherwise risk reading a short
        // file.
        file.Close();
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    ::remove(path);
    return text.str();
}

} // namespace

TEST_F(LightTest, IsCreatedByNameSwitchedOff) {
    // The class is found by its name as a string, which depends on its runtime class being
    // registered. The unique_ptr owns the object and light just borrows it.
    std::unique_ptr<CObject> object(CRuntimeClass::CreateObject("cLight"));
    auto* light = dynamic_cast<cLight*>(object.get());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetKind(), kLightKind);
    // Bit 1 of the flags means switched off, so a new light stays dark until the bit is cleared.
    EXPECT_EQ(light->GetRecord().GetInt(lf::kFlags), 1);
    EXPECT_EQ(light->GetRecord().GetInt(lf::kType), 0);
    LightRecord rec;
    EXPECT_EQ(light->GetProperty(PROPERTY_LIGHT_RECORD, rec.bytes, 380), 0);
    // The size must be that of the current record, 380 bytes. 164, the size of the first layout,
    // is refused.
    EXPECT_EQ(light->GetProperty(PROPERTY_LIGHT_RECORD, rec.bytes, 164), kPropertyUnknown);
    EXPECT_EQ(light->Duplicate(), nullptr);
}

TEST_F(LightTest, AmbientAndDirectedDescriptions) {
    cLight ambient(Record(LIGHT_AMBIENT));
    EXPECT_EQ(ambient.BuildDescription(), "ambient color=1.000,0.500,0.000 flags=0");
    LightRecord rec = Record(LIGHT_DIRECTED, 0.25f, 0.25f, 0.25f);
    SetVector(rec, lf::kPosition, 1, 2, 3);
    SetVector(rec, lf::kDirectedDirection, 0, -1, 0);
    cLight directed(rec);
    EXPECT_EQ(directed.BuildDescription(),
              "directed position=1.000,2.000,3.000 direction=0.000,-1.000,0.000 "
              "color=0.250,0.250,0.250 flags=0");
    // Type 6 has no description, and the result is an empty text and not an exception.
    EXPECT_EQ(cLight(Record(6)).BuildDescription(), "");
    EXPECT_EQ(FileCount(), 0);
}

// Shadow bit 1 gives 34 (32 + 2), bit 2 gives 2 and bit 4 gives 32. They combine by or, not by
// adding: shadow 3 gives 34, not 36. Light flag 8 contributes 4, so shadow 7 with flag 8 gives 38.
// With the off bit also set, flags 9, that 4 is dropped and the result is 0.
TEST_F(LightTest, FlagValuesFromShadowBitsAndLightFlags) {
    struct Case {
        int32_t shadow, flags;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "flags=0"},  {1, 0, "flags=34"}, {2, 0, "flags=2"}, {4, 0, "flags=32"},
        {3, 0, "flags=34"}, {0, 8, "flags=4"},  {0, 9, "flags=0"}, {7, 8, "flags=38"},
    };
    for (const Case& c : cases) {
        // An ambient light has the shortest text, so the flags are the only part that varies
        // between the cases.
        LightRecord rec = Record(LIGHT_AMBIENT);
        rec.SetInt(lf::kShadowBits, c.shadow);
        rec.SetInt(lf::kFlags, c.flags);
        cLight light(rec);
        EXPECT_EQ(light.BuildDescription(),
                  std::string("ambient color=1.000,0.500,0.000 ") + c.text)
            << c.shadow << " " << c.flags;
    }
}

// Named slots are used as they stand: the texts are exact.
TEST_F(LightTest, ShadowedLightsWriteTheirDefaults) {
    LightRecord inf = Record(LIGHT_INFINITE, 1, 1, 1);
    // The length of 2 is deliberate: the text shows 2.000, so BuildDescription writes the
    // direction as stored. Update is what normalises it.
    SetVector(inf, lf::kInfiniteDirection, 0, 0, 2);
    SetName(inf, lf::kInfiniteMap, "/maps/a");
    cLight infinite(inf);
    EXPECT_EQ(infinite.BuildDescription(),
              "infinite direction=0.000,0.000,2.000 color=1.000,1.000,1.000 flags=0 "
              "sMapName=/maps/a xRes=300 yRes=300 resFactor=3.000 noise=0.200 numSamples=10");

    LightRecord loc = Record(LIGHT_LOCAL, 1, 1, 1);
    SetVector(loc, lf::kPosition, 1, 2, 3);
    // The six map names lie 50 bytes apart, one slot for each sMapName number. Filling them all
    // keeps BuildDescription from making files.
    for (unsigned k = 0; k < 6; ++k)
        SetName(loc, lf::kLocalMaps + 50 * k, "m" + std::to_string(k));
    // A value that is set survives, here xRes=64, while yRes beside it falls back to 300.
    loc.SetInt(lf::kLocalXRes, 64);
    // A negative noise counts as unset and is written as the default 0.200.
    loc.SetFloat(lf::kLocalNoise, -1.0f);
    cLight local(loc);
    EXPECT_EQ(local.BuildDescription(),
              "local position=1.000,2.000,3.000 color=1.000,1.000,1.000 flags=0 "
              "falloff=1.000,0.000,0.000 sMapName0=m0 sMapName1=m1 sMapName2=m2 sMapName3=m3 "
              "sMapName4=m4 sMapName5=m5 xRes=64 yRes=300 resFactor=3.000 noise=0.200 "
              "numSamples=1024 ");
    // The falloff default of 1,0,0 is written back, so building a description changes the light's
    // record.
    EXPECT_EQ(local.GetRecord().GetFloat(lf::kLocalFalloff), 1.0f); // kept in the record

    LightRecord sp = Record(LIGHT_SPOT, 1, 1, 1);
    SetVector(sp, lf::kPosition, 0, 1, 0);
    SetVector(sp, lf::kSpotDirection, 0, -1, 0);
    // Negative zero equals zero as a float but has different bits. It must still count as unset
    // and give the default falloff of 1, which a bytewise comparison with zero would miss.
    SetVector(sp, lf::kSpotFalloff, -0.0f, 0, 0);
    SetName(sp, lf::kSpotMap, "/maps/s");
    cLight spot(sp);
    // The two spaces after the map name and the one at the end belong to the expected text.
    EXPECT_EQ(spot.BuildDescription(),
              "spot position=0.000,1.000,0.000 direction=0.000,-1.000,0.000 "
              "color=1.000,1.000,1.000 flags=0 sMapName=/maps/s  xRes=300 yRes=300 "
              "resFactor=3.000 noise=0.200 numSamples=10 numEntries=1024 ");
    EXPECT_EQ(spot.GetRecord().GetFloat(lf::kSpotFalloff), 1.0f);
    EXPECT_EQ(FileCount(), 0);
}

TEST_F(LightTest, RawTextPassesUnchangedUpToTheRecordsEnd) {
    LightRecord rec = Record(LIGHT_RAW);
    SetName(rec, lf::kRawText, "user name=\"a b\" x=1");
    EXPECT_EQ(cLight(rec).BuildDescription(), "user name=\"a b\" x=1");
    // Leaves no NUL anywhere in the text, so its length has to come from the record's size: kSize
    // - kRawText characters.
    std::memset(rec.bytes + lf::kRawText, 'z', LightRecord::kSize - lf::kRawText);
    EXPECT_EQ(cLight(rec).BuildDescription(), std::string(LightRecord::kSize - lf::kRawText, 'z'));
}

TEST_F(LightTest, ShadowMapNamesAreReusedUntilAStore) {
    cLight light(Record(LIGHT_INFINITE));
    // With an empty map slot, BuildDescription creates a file in the temporary folder and stores
    // its name in the record. That is why the slot can be read afterwards.
    const std::string first = light.BuildDescription();
    const std::string name = Slot(light, lf::kInfiniteMap, 288);
    // rfind with position 0 tests for a prefix: the name must start with the private folder and
    // "/qlo".
    EXPECT_EQ(name.rfind(folder_ + "/qlo", 0), 0u) << name;
    EXPECT_TRUE(Exists(name));
    EXPECT_NE(first.find("sMapName=" + name + " "), std::string::npos);
    // The slot is now filled, so a second call makes no new file and gives the same text.
    EXPECT_EQ(light.BuildDescription(), first);
    EXPECT_EQ(FileCount(), 1);

    // Storing has side effects on the light: its own map file is deleted and the slot emptied. The
    // next description therefore has to make a file under a new name.
    const Bytes image = Store([&](CArchive& ar) { light.Serialize(ar); });
    EXPECT_FALSE(Exists(name));
    EXPECT_EQ(Slot(light, lf::kInfiniteMap, 288), "");
    light.BuildDescription();
    const std::string second = Slot(light, lf::kInfiniteMap, 288);
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, name);

    cLight local(Record(LIGHT_LOCAL));
    local.BuildDescription();
    std::vector<std::string> names;
    for (unsigned k = 0; k < 6; ++k)
        names.push_back(Slot(local, lf::kLocalMaps + 50 * k, 50));
    for (unsigned k = 0; k < 6; ++k) {
        EXPECT_TRUE(Exists(names[k])) << k;
        // Compares each name with the earlier ones, so all pairs are covered: two faces sharing a
        // file would overwrite each other's map.
        for (unsigned j = 0; j < k; ++j)
            EXPECT_NE(names[j], names[k]);
    }
    local.RemoveShadowMapFiles();
    for (const std::string& n : names)
        EXPECT_FALSE(Exists(n));
}

TEST_F(LightTest, FilesTheLightDidNotMakeAreNeverDeleted) {
    const std::string theirs = folder_ + "/host-map";
    std::ofstream(theirs) << "x";
    LightRecord rec = Record(LIGHT_SPOT);
    // The name is put into the record by hand, so the light uses the file without having made it.
    SetName(rec, lf::kSpotMap, theirs);
    {
        // The inner block ends the light's life before the check, so both the explicit removal and
        // the destructor are covered.
        cLight light(rec);
        light.BuildDescription();
        light.RemoveShadowMapFiles();
    }
    EXPECT_TRUE(Exists(theirs));
    // A light whose stream names an existing file is loaded and destroyed.
    cLight source(rec);
    Bytes image = Store([&](CArchive& ar) { source.Serialize(ar); });
    {
        cQLOobj base(0);
        // Finds the record inside the image: it follows the stored cQLOobj part and two 4-byte
        // version words, hence + 8. A change to that layout has to be followed here.
        const size_t at = Store([&](CArchive& ar) { base.Serialize(ar); }).size() + 8;
        // Writing the name straight into the image makes the test independent of what the store
        // left in the slot.
        std::memcpy(&image[at + lf::kSpotMap], theirs.c_str(), theirs.size() + 1);
        cLight loaded;
        Load(image, [&](CArchive& ar) { loaded.Serialize(ar); });
        // Confirms that the patch hit the right bytes. Without this, the file's survival below
        // would prove nothing.
        EXPECT_EQ(Slot(loaded, lf::kSpotMap, 268), theirs);
    }
    EXPECT_TRUE(Exists(theirs));
}

TEST_F(LightTest, ANameTooLongForItsSlotIsRefused) {
    // With /tmp as base the private folder has 23 characters, so this path has 23 + 1 + 40 = 64
    // and overflows a 50-byte local slot before a file name is even added. The folder lies inside
    // folder_, so TearDown removes it too.
    const std::string deep = folder_ + "/" + std::string(40, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    ::setenv("TMPDIR", deep.c_str(), 1);
    cLight local(Record(LIGHT_LOCAL));
    EXPECT_NE(Catch<cQLOException>([&] { local.BuildDescription(); }), nullptr);
    // The refused name must not be left behind in part, or a later call would take the slot as
    // filled.
    EXPECT_EQ(Slot(local, lf::kLocalMaps, 50), "");
    std::string command = "ls -A '" + deep + "' | wc -l";
    FILE* p = ::popen(command.c_str(), "r");
    int left = -1;
    ASSERT_EQ(std::fscanf(p, "%d", &left), 1);
    ::pclose(p);
    EXPECT_EQ(left, 0); // the file made for the name went again
    // The infinite slot runs to the record's end: the same folder fits.
    cLight infinite(Record(LIGHT_INFINITE));
    EXPECT_NE(infinite.BuildDescription().find(deep), std::string::npos);
}

TEST_F(LightTest, UpdateNormalisesDirections) {
    LightRecord inf = Record(LIGHT_INFINITE);
    // The vector 0,3,4 has length 5, which gives 0.6 and 0.8.
    SetVector(inf, lf::kInfiniteDirection, 0, 3, 4);
    cLight infinite(inf);
    infinite.Update();
    EXPECT_FLOAT_EQ(infinite.GetRecord().GetFloat(lf::kInfiniteDirection + 4), 0.6f);
    EXPECT_FLOAT_EQ(infinite.GetRecord().GetFloat(lf::kInfiniteDirection + 8), 0.8f);
    // No direction is set here. Update still has to give a usable one: 0.57735 is 1/√3, the x part
    // of the unit vector along 1,1,1.
    cLight spot(Record(LIGHT_SPOT));
    spot.Update();
    EXPECT_FLOAT_EQ(spot.GetRecord().GetFloat(lf::kSpotDirection), 0.57735f);
}

TEST_F(LightTest, EngineLightsFollowTheRecord) {
    LightRecord rec = Record(LIGHT_LOCAL, 0.3f, 0.6f, 0.9f);
    // Clears the off bit; GetSolidLight returns null for a light that is switched off.
    rec.SetInt(lf::kFlags, 0);
    SetVector(rec, lf::kPosition, 1, 2, 3);
    cLight light(rec);
    rwlTestClearLog();
    ASSERT_NE(light.GetSolidLight(), nullptr);
    std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 4u);
    // The engine's x axis is mirrored: position 1,2,3 arrives as -1,2,3.
    EXPECT_EQ(log[0], "rwlCreateLight(2,-1.000000,2.000000,3.000000,0.000000)");
    // The engine light takes one grey value, the mean of the three colour parts, here about 0.6.
    // The expectation repeats the float arithmetic so that both sides round alike.
    EXPECT_EQ(log[1],
              "rwlLightSetColor(" + std::to_string((0.3f + 0.6f + 0.9f) * 0.33333334f) + ")");
    EXPECT_EQ(log[2], "rwlLightSetPosition(-1.000000,2.000000,3.000000)");
    EXPECT_EQ(log[3], "rwlLightSetRadius(65536.000000)");

    // A type change makes a new engine light of the new kind.
    light.GetRecord().SetInt(lf::kType, LIGHT_INFINITE);
    // GetRecord gives access to the light's own record, so these edits take effect at the next
    // GetSolidLight.
    SetVector(light.GetRecord(), lf::kInfiniteDirection, 0, 1, 0);
    rwlTestClearLog();
    ASSERT_NE(light.GetSolidLight(), nullptr);
    log = Log();
    // The first three entries and the last are pinned; the calls between them are left open.
    ASSERT_GE(log.size(), 4u);
    // The order matters: the old engine light is detached, then destroyed, and only then is its
    // successor created.
    EXPECT_EQ(log[0], "rwlLightDetach()");
    EXPECT_EQ(log[1], "rwlDestroyLight()");
    // The direction is mirrored in x and then reversed as a whole, so 0,1,0 becomes 0,-1,-0. The
    // two sign changes cancel in x, which is why x prints without a minus sign.
    EXPECT_EQ(log[2], "rwlCreateLight(1,0.000000,-1.000000,-0.000000,0.000000)");
    EXPECT_EQ(log.back(), "rwlLightSetDirection(0.000000,-1.000000,-0.000000)");

    // Switched off: the update releases it.
    light.GetRecord().SetInt(lf::kFlags, 1);
    EXPECT_EQ(light.GetSolidLight(), nullptr);
    cLight ambient(Record(LIGHT_AMBIENT));
    EXPECT_EQ(ambient.GetSolidLight(), nullptr);
    rwlTestClearLog();
}

TEST_F(LightTest, VRMLNodes) {
    LightRecord inf = Record(LIGHT_INFINITE);
    inf.SetInt(lf::kFlags, 0);
    SetVector(inf, lf::kInfiniteDirection, 0, -1, 0);
    cLight infinite(inf);
    // The infinite light's direction is written reversed, so 0,-1,0 becomes -0,1,-0, and its
    // colour has one decimal. The spot light below keeps its direction and uses three decimals.
    // The spaces before the line ends are part of the format.
    EXPECT_EQ(VRML(infinite, 1), "\tDirectionalLight  { \n"
                                 "\t\ton  TRUE \n"
                                 "\t\tcolor  1.0 0.5 0.0\n"
                                 "\t\tdirection  -0.000 1.000 -0.000\n"
                                 "\t} \n");
    LightRecord sp = Record(LIGHT_SPOT);
    SetVector(sp, lf::kPosition, 1, 2, 3);
    SetVector(sp, lf::kSpotDirection, 0, -1, 0);
    sp.SetFloat(lf::kSpotCone, 0.5f);
    // A light that is switched off still gets its node, with on FALSE, instead of being left out.
    sp.SetInt(lf::kFlags, 1); // switched off
    // The first falloff number becomes dropOffRate, just as kSpotCone becomes cutOffAngle.
    SetVector(sp, lf::kSpotFalloff, 0.25f, 0, 0);
    cLight spot(sp);
    EXPECT_EQ(VRML(spot, 0), "SpotLight  { \n"
                             "\ton  FALSE \n"
                             "\tcolor  1.000 0.500 0.000\n"
                             "\tlocation  1.000 2.000 3.000\n"
                             "\tdirection  0.000 -1.000 0.000\n"
                             "\tcutOffAngle  0.500\n"
                             "\tdropOffRate  0.250\n"
                             "} \n");
    cLight ambient(Record(LIGHT_AMBIENT));
    // Ambient lights write nothing at all, not even an empty node.
    EXPECT_EQ(VRML(ambient, 0), "");
}

namespace {
// A cQLOobj that notes its destruction.
int g_attachedDeleted = 0;
class Attached : public cQLOobj {
  public:
    Attached() : cQLOobj(0) {}
    // The count lives outside the object so that it can be read after the object is gone. The
    // destructor is virtual, so it runs even when the light deletes through a cQLOobj pointer.
    ~Attached() override { ++g_attachedDeleted; }
};
} // namespace

TEST_F(LightTest, ArchiveKeepsTheRecordAndTheAttachedObject) {
    LightRecord rec = Record(LIGHT_DIRECTED);
    SetVector(rec, lf::kPosition, 4, 5, 6);
    cLight light(rec);
    cQLOobj* attached = new cQLOobj(0);
    // The property's value is the pointer itself, so its address and the size of a pointer are
    // passed. On success the light owns the object, and the test must not delete it.
    ASSERT_EQ(light.SetProperty(PROPERTY_LIGHT_ATTACHED, &attached, int(sizeof attached)), 0);
    const Bytes image = Store([&](CArchive& ar) { light.Serialize(ar); });
    cLight back;
    Load(image, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(std::memcmp(back.GetRecord().bytes, light.GetRecord().bytes, 380), 0);
    ASSERT_NE(back.GetAttached(), nullptr);
    // Loading builds a new object; sharing the first light's pointer would have both lights delete
    // it.
    EXPECT_NE(back.GetAttached(), attached);

    g_attachedDeleted = 0;
    {
        cLight owner(rec);
        cQLOobj* tracked = new Attached;
        owner.SetProperty(PROPERTY_LIGHT_ATTACHED, &tracked, int(sizeof tracked));
    }
    // Exactly one deletion: 0 would be a leak, 2 a double delete.
    EXPECT_EQ(g_attachedDeleted, 1);

    // A cut image leaves the light as it was.
    cLight kept(Record(LIGHT_AMBIENT, 0.5f, 0.5f, 0.5f));
    const Bytes cut(image.begin(), image.end() - 100);
    EXPECT_NE(
        Catch<CArchiveException>([&] { Load(cut, [&](CArchive& ar) { kept.Serialize(ar); }); }),
        nullptr);
    // The stored light is a directed one, so a type that is still ambient shows that the failed
    // load did not overwrite it.
    EXPECT_EQ(kept.GetRecord().GetInt(lf::kType), LIGHT_AMBIENT);
}

// The first layout: 164 bytes, of which each type keeps its own fields.
TEST_F(LightTest, Version1RecordsUpgradePerType) {
    struct Case {
        int32_t type;
        unsigned kept; // bytes kept from offset 28
    };
    // The first 28 bytes are kept for every type and these counts add to them. Infinite keeps 28 +
    // 116 = 144 bytes, ambient just the 28, and spot 28 + 136 = 164, the whole old record.
    const Case cases[] = {{LIGHT_AMBIENT, 0}, {LIGHT_INFINITE, 116}, {LIGHT_DIRECTED, 88},
                          {LIGHT_LOCAL, 24},  {LIGHT_SPOT, 136},     {LIGHT_RAW, 52}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        cQLOobj base(0);
        // The image is put together by hand in load order: base object, two version words, the 164
        // record bytes, then the attached object.
        Bytes image = Store([&](CArchive& ar) { base.Serialize(ar); });
        PutU32(image, 1); // the light's version
        PutU32(image, 1); // the record's own version word
        Bytes first(164);
        // i | 1 is never zero, so a byte that should have been cleared but was kept can't pass for
        // a cleared one.
        for (unsigned i = 0; i < 164; ++i)
            first[i] = uint8_t(i | 1);
        // The type sits in the first four bytes of the old record and has to be valid, since it
        // decides how much is kept.
        std::memcpy(first.data(), &c.type, 4);
        image.insert(image.end(), first.begin(), first.end());
        cLight none;
        // A light without an attached object ends its image with the 4 bytes of a null object.
        // Borrowing them avoids spelling out the archive's encoding here.
        const Bytes stored = Store([&](CArchive& ar) { none.Serialize(ar); });
        image.insert(image.end(), stored.end() - 4, stored.end()); // the null object
        cLight light;
        Load(image, [&](CArchive& ar) { light.Serialize(ar); });
        const uint8_t* got = light.GetRecord().bytes;
        EXPECT_EQ(std::memcmp(got, first.data(), 28 + c.kept), 0);
        // Everything past the kept part must be zero up to the new size of 380, so stale fields of
        // another type don't survive the upgrade.
        for (unsigned i = 28 + c.kept; i < 380; ++i)
            ASSERT_EQ(got[i], 0) << i;
    }
}

#ifdef QUILO_VRML_READER
// The nodes an independent VRML 1.0 reader builds from the text, one a line.
TEST_F(LightTest, TheVRMLReadsInAnIndependentReader) {
    LightRecord inf = Record(LIGHT_INFINITE);
    SetVector(inf, lf::kInfiniteDirection, 0, -1, 0);
    LightRecord loc = Record(LIGHT_LOCAL);
    SetVector(loc, lf::kPosition, 1, 2, 3);
    LightRecord sp = Record(LIGHT_SPOT);
    sp.SetInt(lf::kFlags, 1);
    SetVector(sp, lf::kSpotDirection, 0, 0, -1);
    sp.SetFloat(lf::kSpotCone, 0.4f);
    cLight a(inf), b(loc), c(sp);
    const std::string path = folder_ + "/lights.wrl";
    {
        CStdioFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        // The lights write bare nodes, so the test supplies the header line a VRML 1.0 reader
        // expects and a Separator to hold them.
        file.WriteString("#VRML V1.0 ascii\n\nSeparator {\n");
        for (cLight* light : {&a, &b, &c})
            light->OutputVRML(&file, 1, nullptr);
        file.WriteString("}\n");
        file.Close();
    }
    std::string out;
    // Leak checking is turned off for the reader's process, because leaks found there could change
    // its exit status, which has to be 0 below.
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 '" + std::string(QUILO_VRML_READER) + "' '" + path + "'";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[256];
    // Reads to the end of the output before pclose. A line longer than the buffer arrives in
    // pieces and is joined again by the appending.
    while (std::fgets(buffer, sizeof buffer, p))
        out += buffer;
    EXPECT_EQ(::pclose(p), 0);
    // A local light reads back as a PointLight, and the spot light that is switched off still
    // appears.
    EXPECT_EQ(out, "DirectionalLight\nPointLight\nSpotLight\n"); // inside the one Separator
}
#else
// Has the same name as the real test, so a build without the reader reports it as skipped instead
// of silently lacking it.
TEST_F(LightTest, TheVRMLReadsInAnIndependentReader) {
    GTEST_SKIP() << "no VRML reader: libcoin-dev is not installed";
}
#endif

TEST_F(LightTest, ANameWithoutItsNulEndsAtTheRecord) {
    LightRecord rec = Record(LIGHT_SPOT);
    // Fills the slot to the record's last byte with no NUL, so reading the name as a plain C
    // string would run past the record.
    std::memset(rec.bytes + lf::kSpotMap, 'x', LightRecord::kSize - lf::kSpotMap);
    cLight light(rec);
    const std::string text = light.BuildDescription();
    // The full length is expected with nothing cut off, followed by the two spaces of the spot
    // format.
    EXPECT_NE(text.find("sMapName=" + std::string(LightRecord::kSize - lf::kSpotMap, 'x') + "  "),
              std::string::npos);
    // A filled slot counts as named even without its NUL, so no file is made.
    EXPECT_EQ(FileCount(), 0);
}
