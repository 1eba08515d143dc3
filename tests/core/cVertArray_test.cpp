/*
 * Checks how a vertex array turns a format mask into channels, and how format changes, counts,
 * copies, archives and interpolation treat them. The archive tests send arrays through StoreObject
 * and LoadVertArray; some of the malformed ones damage a good image at the place FindHeader finds.
 * The interpolation tests leave the arithmetic out: their fixture clears the global list g_calls,
 * installs a table of kernels that append their arguments to it, and puts the earlier table back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/VertInterpolationKernels.h"
#include "core/cVertArray.h"
#include "core_fixture.h"

namespace {
std::vector<int> PresentChannels(const cVertArray& a) {
    std::vector<int> present;
    for (int i = 0; i < kVertChannelCount; ++i)
        if (a.GetChannel(i)) present.push_back(i);
    return present;
}
std::vector<int> Range(int first, int last) {
    std::vector<int> r;
    for (int i = first; i <= last; ++i)
        r.push_back(i);
    return r;
}
// Joins without sorting: the parts must come in ascending order, as PresentChannels lists channels
// that way.
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> StoreObject(const CObject& o) {
    return core_test::Store([&](CArchive& ar) { ar.WriteObject(&o); });
}
std::unique_ptr<cVertArray> LoadVertArray(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<cVertArray> back;
    core_test::Load(bytes, [&](CArchive& ar) {
        cVertArray* loaded = nullptr;
        ar >> loaded;
        back.reset(loaded);
    });
    return back;
}

// Where the vertex array's own fields begin: version 1, count 30, then the mask.
size_t FindHeader(const std::vector<uint8_t>& bytes, uint32_t mask) {
    // The 12 bytes are little-endian, so counted from the offset returned the version is at 0, the
    // channel count at 4 and the mask at 8; the malformed cases patch the last two. The mask must
    // be the stored array's own, or the search fails the test.
    std::vector<uint8_t> header;
    core_test::PutU32(header, 1);
    core_test::PutU32(header, 30);
    core_test::PutU32(header, mask);
    auto at = std::search(bytes.begin(), bytes.end(), header.begin(), header.end());
    EXPECT_NE(at, bytes.end());
    return static_cast<size_t>(at - bytes.begin());
}
} // namespace

TEST(cVertArray, FormatMaskSelectsChannels) {
    // One channel can be chosen by several bits: 1 gives channels 0 and 1, 2 gives 0 to 2, and 4
    // gives 0 to 3. A mask yields the union of its bits, so 0x1A, which is 2 + 8 + 16, gives 0 to
    // 2, 4 to 6, 7 and 8.
    struct Case {
        int mask;
        std::vector<int> channels;
    } cases[] = {
        {0, {}},
        {1, {0, 1}},
        {2, {0, 1, 2}},
        {4, {0, 1, 2, 3}},
        {8, {4, 5, 6}},
        {16, {7, 8}},
        {32, {9, 10, 11}},
        {64, Range(12, 17)},
        {128, Range(18, 21)},
        {0x10000, {22}},
        {0x20000, {23}},
        {0x40000, {24}},
        {0x80000, {25}},
        {0x100000, {26}},
        {0x200000, {27}},
        {0x400000, {28}},
        {0x800000, {29}},
        {0x800004, Join(Range(0, 3), {29})},
        {0x1A, Join({0, 1, 2, 4, 5, 6}, {7, 8})},
    };
    for (const Case& c : cases) {
        cVertArray a(c.mask, 3);
        EXPECT_EQ(PresentChannels(a), c.channels) << std::hex << c.mask;
        EXPECT_EQ(a.GetFormat(), c.mask);
        // The count comes from the channels: with mask 0 there is none, and the 3 asked for is
        // answered as 0.
        EXPECT_EQ(a.GetCount(), c.channels.empty() ? 0 : 3);
        // The published table says the same.
        std::vector<int> byTable;
        // The table is read the other way round, by channel: entry i holds the bits that select
        // channel i, and one of them in the mask is enough.
        for (int i = 0; i < kVertChannelCount; ++i)
            if (c.mask & GetVertChannelMasks()[i]) byTable.push_back(i);
        EXPECT_EQ(byTable, c.channels) << std::hex << c.mask;
    }
    EXPECT_EQ(cVertArray(1).GetKind(), 6);
}

TEST(cVertArray, FormatChangesAddZeroedChannelsAndDropOthers) {
    cVertArray a(2, 4);
    for (int i = 0; i < 4; ++i)
        a.SetPoint(i, Vector3(float(i), float(i) + 10, float(i) + 20));
    a.SetFormat(4);
    EXPECT_EQ(PresentChannels(a), Range(0, 3));
    for (int i = 0; i < 4; ++i) {
        Vector3 p;
        a.GetPoint(i, p);
        EXPECT_EQ(p.x, float(i));
        EXPECT_EQ(p.z, float(i) + 20);
        EXPECT_EQ(a.GetValue(3, i), 0.0f);
    }

    // 0x18 is 8 + 16, normals in channels 4 to 6 and UV in 7 and 8; dropping the 16 must leave the
    // normals as they were.
    cVertArray n(0x18, 2);
    n.SetNormal(1, Vector3(0.0f, 1.0f, 0.0f));
    n.SetUV(1, 0.5f, 0.25f);
    n.SetFormat(8);
    EXPECT_EQ(PresentChannels(n), std::vector<int>({4, 5, 6}));
    Vector3 normal;
    n.GetNormal(1, normal);
    EXPECT_EQ(normal.y, 1.0f);

    // Channels that replace all the old ones still take the old vertex count.
    cVertArray swap(2, 5);
    // No channel survives this change, so the count 5 cannot be taken from one that stays.
    swap.SetFormat(8);
    EXPECT_EQ(PresentChannels(swap), std::vector<int>({4, 5, 6}));
    EXPECT_EQ(swap.GetCount(), 5);

    // Writing the format property performs the same change.
    const int32_t mask = 0x800002;
    ASSERT_EQ(swap.SetProperty(PROPERTY_VERTEX_FORMAT, &mask, 4), kPropertyOk);
    EXPECT_EQ(PresentChannels(swap), std::vector<int>({0, 1, 2, 29}));
    int32_t read = 0;
    EXPECT_EQ(swap.GetProperty(PROPERTY_VERTEX_FORMAT, &read, 4), kPropertyOk);
    EXPECT_EQ(read, 0x800002);
    EXPECT_EQ(swap.GetCount(), 5);
}

TEST(cVertArray, CountSizeChannelsAndCopies) {
    cVertArray keys(0x800000, 7);
    EXPECT_EQ(keys.GetCount(), 7);

    cVertArray a(0x12, 0);
    EXPECT_EQ(a.SetSize(3), 1);
    EXPECT_EQ(a.GetCount(), 3);
    // The added channel takes the current count 3 while the mask stays 0x12. It would have to go
    // again before the array is stored, as an archive with a channel outside its mask is refused
    // on loading.
    a.AddChannel(9); // outside the mask, for one operation
    EXPECT_EQ(a.GetChannel(9)->GetSize(), 3);
    EXPECT_EQ(a.GetFormat(), 0x12);
    a.RemoveChannel(9);
    EXPECT_EQ(a.GetChannel(9), nullptr);

    cVertArray source(0x12, 2);
    source.SetPoint(1, Vector3(1.0f, 2.0f, 3.0f));
    source.SetUV(1, 4.0f, 5.0f);
    a.CopyFrom(source);
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.GetValue(2, 1), 3.0f);
    EXPECT_EQ(a.GetValue(8, 1), 5.0f);

    // A channel the source lacks is left at zero.
    cVertArray wide(0x1A, 4);
    wide.SetValue(5, 3, 9.0f);
    wide.CopyFrom(source);
    EXPECT_EQ(wide.GetCount(), 2);
    EXPECT_EQ(wide.GetValue(5, 1), 0.0f);
    EXPECT_EQ(wide.GetValue(7, 1), 4.0f);

    // The cursor walks x, y, z.
    VertCursor cursor(&a);
    // Put and Get each move on by one vertex. After Rewind the first Get reads the 7, 8, 9 just
    // written at vertex 0 and the second reads vertex 1, copied from the source, hence index 2 and
    // z 3.
    cursor.Put(Vector3(7.0f, 8.0f, 9.0f));
    cursor.Rewind();
    Vector3 p;
    cursor.Get(p);
    cursor.Get(p);
    EXPECT_EQ(cursor.index, 2);
    EXPECT_EQ(p.z, 3.0f);
    EXPECT_EQ(a.GetValue(0, 0), 7.0f);
}

TEST(cVertArray, ArchiveRoundTripsWithAbsentChannels) {
    cVertArray a(0x800012, 3);
    // Channels 0 to 2, 7, 8 and 29 are what mask 0x800012 selects. The value c * 10 + i differs
    // for each channel and vertex, such as 82 for channel 8 at vertex 2, so mixed-up channels
    // would show.
    for (int c : {0, 1, 2, 7, 8, 29})
        for (int i = 0; i < 3; ++i)
            a.SetValue(c, i, float(c * 10 + i));
    const std::unique_ptr<cVertArray> back = LoadVertArray(StoreObject(a));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetFormat(), 0x800012);
    EXPECT_EQ(PresentChannels(*back), PresentChannels(a));
    for (int c : PresentChannels(a))
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(back->GetValue(c, i), a.GetValue(c, i));

    const std::unique_ptr<cVertArray> empty = LoadVertArray(StoreObject(cVertArray(0, 0)));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetCount(), 0);
    EXPECT_TRUE(PresentChannels(*empty).empty());
}

TEST(cVertArray, MalformedArchivesAreRefused) {
    const cVertArray good(2, 3);
    const std::vector<uint8_t> image = StoreObject(good);
    const size_t header = FindHeader(image, 2);

    std::vector<uint8_t> fewer = image;
    fewer[header + 4] = 29; // channel count
    std::vector<uint8_t> otherMask = image;
    otherMask[header + 8] = 1; // mask 1 lacks channel 2, which is stored
    std::vector<uint8_t> truncated(image.begin(), image.end() - 10);

    // A channel of another class: the float array's class name becomes that
    // of the word array.
    std::vector<uint8_t> otherClass;
    {
        const std::string from = "cQLOfltarray", to = "cQLOwordarray";
        auto at = std::search(image.begin(), image.end(), from.begin(), from.end());
        ASSERT_NE(at, image.end());
        const size_t pos = static_cast<size_t>(at - image.begin());
        otherClass.assign(image.begin(), image.begin() + static_cast<long>(pos) - 4);
        core_test::PutU32(otherClass, static_cast<uint32_t>(to.size()));
        otherClass.insert(otherClass.end(), to.begin(), to.end());
        otherClass.insert(otherClass.end(), at + static_cast<long>(from.size()), image.end());
    }

    // Channels of different lengths, and a channel outside the mask.
    cVertArray ragged(2, 3);
    // Resizing through the channel itself bypasses the array: the lengths are then 3, 2 and 3,
    // which storing accepts and loading has to refuse.
    ragged.GetChannel(1)->SetSize(2);
    cVertArray extra(2, 3);
    extra.AddChannel(9);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"count 29", fewer},
                 {"mask disagrees", otherMask},
                 {"truncated", truncated},
                 {"word array as a channel", otherClass},
                 {"ragged channels", StoreObject(ragged)},
                 {"channel outside the mask", StoreObject(extra)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Catch itself reports a failure when nothing or another class is thrown, so its result is
        // not needed. The cause is left unchecked.
        core_test::Catch<CArchiveException>([&] { LoadVertArray(c.bytes); });
    }
}

namespace {
// A kernel set of the test's own that records what the dispatch hands it.
struct Call {
    std::string kernel;
    float t = 0, span = 0, start = 0, tension = 0, bias = 0;
    cVertArray *keys = nullptr, *times = nullptr, *out = nullptr;
};
std::vector<Call> g_calls;

void Linear(float t, float span, float start, cVertArray* k, cVertArray* kt, cVertArray* o) {
    g_calls.push_back({"linear", t, span, start, 0, 0, k, kt, o});
}
void Rotation(float t, float span, float start, cVertArray* k, cVertArray* kt, cVertArray* o) {
    g_calls.push_back({"rotation", t, span, start, 0, 0, k, kt, o});
}
void Path(float t, cVertArray* k, cVertArray* kt, float tension, float bias, cVertArray* o) {
    g_calls.push_back({"path", t, 0, 0, tension, bias, k, kt, o});
}
// Takes neither a time nor a times array, hence the 0 and the null that the dispatch test expects
// for type 4.
void ArcTable(cVertArray* k, cVertArray* o, float tension, float bias) {
    g_calls.push_back({"arc", 0, 0, 0, tension, bias, k, nullptr, o});
}
void PathFrame(float t, cVertArray* k, cVertArray* kt, float tension, float bias, cVertArray* o) {
    g_calls.push_back({"frame", t, 0, 0, tension, bias, k, kt, o});
}
void MatrixKeys(float t, float span, float start, cVertArray* k, cVertArray* kt, float tension,
                float bias, cVertArray* o) {
    g_calls.push_back({"matrix", t, span, start, tension, bias, k, kt, o});
}
// Filled by position. Linear and Rotation have the same signature, as do Path and PathFrame, so
// the compiler would not notice if the two of a pair changed places.
const VertInterpolationKernels kRecording = {Linear,   Rotation,  Path,
                                             ArcTable, PathFrame, MatrixKeys};

class Interpolation : public ::testing::Test {
  protected:
    void SetUp() override {
        g_calls.clear();
        // The setter answers the table it replaces, kept here so that TearDown can restore it for
        // later tests.
        previous_ = SetVertInterpolationKernels(&kRecording);
    }
    void TearDown() override { SetVertInterpolationKernels(previous_); }
    const VertInterpolationKernels* previous_ = nullptr;
};
} // namespace

TEST_F(Interpolation, DispatchByTypeWithNormalisedTime) {
    cVertArray keys(2, 4), times(3, 4), out(2, 1);
    // Time is normalised as (time - start) / span: with time 3, start 1 and span 4 that is 0.5. A
    // span of 0 or -3 is replaced by 1, which gives 2. Types 3, 7 and -1 have no kernel. A
    // spanSeen of 0 belongs to kernels that receive no span.
    struct Case {
        int type;
        float span;
        const char* kernel; // null: nothing is called
        float t, spanSeen;
    } cases[] = {
        {0, 4.0f, "linear", 0.5f, 4.0f},  {1, 4.0f, "rotation", 0.5f, 4.0f},
        {2, 4.0f, "path", 0.5f, 0.0f},    {3, 4.0f, nullptr, 0, 0},
        {4, 4.0f, "arc", 0.0f, 0.0f},     {5, 4.0f, "frame", 0.5f, 0.0f},
        {6, 4.0f, "matrix", 0.5f, 4.0f},  {7, 4.0f, nullptr, 0, 0},
        {-1, 4.0f, nullptr, 0, 0},        {0, 0.0f, "linear", 2.0f, 1.0f},
        {6, -3.0f, "matrix", 2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        g_calls.clear();
        InterpolationRequest r;
        r.type = c.type;
        r.time = 3.0f;
        r.start = 1.0f;
        r.span = c.span;
        r.tension = 0.25f;
        r.bias = -0.5f;
        keys.Interpolate(r, &times, &out);
        if (!c.kernel) {
            EXPECT_TRUE(g_calls.empty());
            continue;
        }
        ASSERT_EQ(g_calls.size(), 1u);
        const Call& call = g_calls[0];
        EXPECT_EQ(call.kernel, c.kernel);
        EXPECT_EQ(call.keys, &keys);
        EXPECT_EQ(call.out, &out);
        EXPECT_EQ(call.t, c.t);
        EXPECT_EQ(call.span, c.spanSeen);
        if (c.spanSeen != 0.0f) {
            EXPECT_EQ(call.start, 1.0f);
        }
        // Types 0 and 1 have no tension or bias parameters, so their records hold 0.
        const bool spline = c.type == 2 || c.type == 4 || c.type == 5 || c.type == 6;
        EXPECT_EQ(call.tension, spline ? 0.25f : 0.0f);
        EXPECT_EQ(call.bias, spline ? -0.5f : 0.0f);
        EXPECT_EQ(call.times, c.type == 4 ? nullptr : &times);
    }
}

TEST_F(Interpolation, NoKernelsInstalledDoesNothing) {
    SetVertInterpolationKernels(nullptr);
    cVertArray keys(2, 2), out(2, 1);
    out.SetPoint(0, Vector3(1.0f, 2.0f, 3.0f));
    InterpolationRequest r;
    keys.Interpolate(r, nullptr, &out);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(out.GetValue(2, 0), 3.0f);
}
