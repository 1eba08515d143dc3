// The scene dump renderer and the packet stream: a whole scene written by
// the renderer's operations and read back packet for packet, filters, a
// stream of the other byte order, the header and length checks of the
// reader, include files, and the operations that write nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "renderer/core/Camera.h"
#include "renderer/core/GridPrim.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/SpherePrim.h"
#include "renderer/core/createRenderer.h"
#include "renderer/scanline/DumpRenderer.h"
#include "renderer/scanline/Packet.h"
#include "renderer/scanline/PacketFilter.h"
#include "renderer/scanline/PacketReader.h"
#include "renderer/scanline/PacketWriter.h"
#include "renderer/system/CountedMemoryTest.h"
#include "renderer/system/Stream.h"
#include "renderer/system/TempDir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Holds its own copy of the payload, so it stays valid after the reader that delivered it has
// moved on or been closed.
struct Packet {
    PacketHeader header;
    Bytes payload;
};

// Every packet of the bytes through a reader with the filter; the reader's
// last answer goes to *end.
std::vector<Packet> readAll(const Bytes& bytes, const char* filter, ZvStatus* end) {
    std::vector<Packet> out;
    PacketReader* reader = nullptr;
    *end = openPacketReader(&reader, bytes.data(), int32_t(bytes.size()), filter);
    // A failed open leaves no reader to close, so the empty list and the status are the whole
    // answer.
    if (*end != 0) return out;
    // Any answer other than 0 ends the loop, be it the ordinary end of the stream or an error.
    // Packets read before an error are kept, which lets a test check how far the reader came.
    for (;;) {
        Packet p{};
        const unsigned char* payload = nullptr;
        *end = nextPacket(reader, &p.header, &payload);
        if (*end != 0) break;
        // The payload pointer is the reader's, so the bytes are copied before the next call and
        // before the reader is closed.
        p.payload.assign(payload, payload + p.header.length);
        out.push_back(std::move(p));
    }
    closePacketReader(reader);
    return out;
}

// Reads the word through packetWord and copies its bits, which avoids a cast to a float pointer at
// an offset that may not be aligned. There is no range check: four bytes must exist at the offset.
float floatAt(const Bytes& b, size_t at) {
    const uint32_t w = packetWord(b.data() + at);
    float f = 0;
    std::memcpy(&f, &w, 4);
    return f;
}

// Bytes written by the library's writers into a memory stream.
class StreamBytes {
  public:
    StreamBytes() : stream_(newMemStream(nullptr, 1 << 16, STREAM_WRITE)) {}
    ~StreamBytes() { freeStream(stream_); }
    // The destructor frees the stream, so a copy would free it a second time.
    StreamBytes(const StreamBytes&) = delete;
    StreamBytes& operator=(const StreamBytes&) = delete;
    Stream* stream() { return stream_; }
    // Copies what lies between the start of the buffer and the write position. The unused rest of
    // the 65536 bytes is left out.
    Bytes bytes() const { return Bytes(stream_->buffer, stream_->cursor); }

  private:
    Stream* stream_;
};

// The expansion callback has no fixture to reach, so its count and the primitive it adds are
// globals. SceneTest sets both again before each scene is written.
int32_t gExpanded = 0;
Prim* gMarkerPrim = nullptr;

// The marker's expansion: adds one primitive through the renderer.
ZvStatus expandMarker(Renderer* r, void* /*appObject*/) {
    ++gExpanded;
    // The null box makes the renderer write a "no bound" packet ahead of the polygon, and both
    // land between the begin and end packets of the marker.
    return r->addPrim(r, gMarkerPrim, nullptr);
}

class DumpTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
        // The stream has to be in place before create(), because making the renderer already
        // writes the first packets to it.
        context_->dumpStream = newMemStream(nullptr, 1 << 16, STREAM_WRITE);
        ASSERT_NE(context_->dumpStream, nullptr);
        spec_.width = 64;
        spec_.height = 48;
        spec_.pixelAspectX = spec_.pixelAspectY = 1.0f;
        spec_.outputMode = 1;
        spec_.edgeSubsamples = 1;
    }
    void TearDown() override {
        // Primitives and renderer go before the context they were made from, and the base class
        // comes last so that it sees everything released. The renderer may be null here, since
        // some tests make none and one expects its creation to fail.
        for (Prim* p : prims_)
            releaseObject(&p->header);
        if (renderer_ != nullptr) releaseObject(&renderer_->header);
        destroyLibContext(context_);
        CountedMemoryTest::TearDown();
    }
    Bytes dumped() const {
        return Bytes(context_->dumpStream->buffer, context_->dumpStream->cursor);
    }
    // A failed ASSERT in a helper returns only from the helper. A caller that depends on the
    // renderer therefore has to check the pointer itself, as SceneTest does.
    void create() {
        ASSERT_EQ(createRenderer(context_, RENDERER_SCANLINE, &renderer_, nullptr, &spec_, nullptr,
                                 nullptr, "flags=2"),
                  0);
    }
    // A held primitive the fixture releases.
    Prim* held(Prim* p) {
        // The fixture takes a reference of its own, so a test can go on using the primitive after
        // handing it to the renderer, and TearDown gives that reference back.
        takeObject(&p->header);
        prims_.push_back(p);
        return p;
    }
    Prim* polygon(float z) {
        PolyData* d = makePolyData(3, 3);
        // A right triangle in the plane at depth z. The z value tells the scene's polygons apart,
        // and the attribute of 1 set below is looked up again in the packet's head.
        const float v[9] = {0, 0, z, 1, 0, z, 0, 1, z};
        std::memcpy(d->vertices, v, sizeof v);
        d->attribute = 1;
        Prim* p = nullptr;
        EXPECT_EQ(createPrim(context_, &p, d, PRIM_POLYGON), 0);
        p->flags |= PRIM_RENDERER_MADE;
        return held(p);
    }
    Prim* sphere() {
        SphereData s{};
        s.centre[2] = 5;
        s.radius = 2;
        // Pole and seam are unit vectors at right angles, (0, 1, 0) and (1, 0, 0). The radius of 2
        // is the value the scene test finds again in the sphere packet.
        s.pole[1] = 1;
        s.seam[0] = 1;
        s.tessLevel = 6;
        void* data = nullptr;
        EXPECT_EQ(createPrimData(context_, PRIM_SPHERE, &s, &data), 0);
        Prim* p = nullptr;
        EXPECT_EQ(createPrim(context_, &p, data, PRIM_SPHERE), 0);
        p->flags |= PRIM_RENDERER_MADE;
        return held(p);
    }
    Prim* mesh() {
        MeshDataShape shape{4, 2, 6, 6};
        MeshData* d = makeMeshData(&shape);
        const int32_t idx[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(d->indices, idx, sizeof idx);
        // The bits of v give the corners of a unit square: 0 is (0,0), 1 is (1,0), 2 is (0,1) and
        // 3 is (1,1). With 6 floats per vertex, the one at offset 5 is the last, and it is set to
        // -1.
        for (int v = 0; v < 4; ++v) {
            d->vertices[6 * v] = float(v & 1);
            d->vertices[6 * v + 1] = float(v >> 1);
            d->vertices[6 * v + 5] = -1;
        }
        d->layout = 1;
        Prim* p = nullptr;
        EXPECT_EQ(createPrim(context_, &p, d, PRIM_TRIMESH), 0);
        p->flags |= PRIM_RENDERER_MADE;
        return held(p);
    }

    LibContext* context_ = nullptr;
    Renderer* renderer_ = nullptr;
    OutputSpec spec_{};
    std::vector<Prim*> prims_;
};

// The scene every reading test uses.
void writeScene(Renderer* r, Prim* poly, Prim* tri, Prim* ball, Prim* grid) {
    // A scale by 2 with the translation 1, 2, 3 in the last row, so elements 12 to 14 can be
    // recognised when the packet is read back.
    const float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    const float box[6] = {-1, -2, -3, 4, 5, 6};
    const char* surfaces[2] = {"plastic", "matte color=1,0,0"};
    const int16_t starts[1] = {0};
    const char* lights[2] = {"ambient", "infinite direction=0,0,1"};
    EXPECT_EQ(r->pushAttributes(r), 0);
    EXPECT_EQ(r->setMatrix(r, m), 0);
    EXPECT_EQ(r->setSurfaces(r, surfaces, 2, starts, 1), 0);
    EXPECT_EQ(r->setLights(r, lights, 2, starts, 1), 0);
    EXPECT_EQ(r->addPrim(r, poly, box), 0);
    EXPECT_EQ(r->addPrim(r, tri, nullptr), 0);
    EXPECT_EQ(r->addPrim(r, ball, box), 0);
    EXPECT_EQ(r->addPrim(r, grid, nullptr), 0);
    // The callback must be set before addMarker, which runs it at once to write what the marker
    // stands for.
    r->expand = expandMarker;
    EXPECT_EQ(r->addMarker(r, nullptr, box), 0);
    EXPECT_EQ(r->popAttributes(r), 0);
}

TEST_F(DumpTest, TheLinkedLibraryRegisteredTheDumpRenderer) {
    EXPECT_TRUE(dumpRendererRegistered());
}

class SceneTest : public DumpTest {
  protected:
    void SetUp() override {
        DumpTest::SetUp();
        create();
        ASSERT_NE(renderer_, nullptr);
        void* data = nullptr;
        ASSERT_EQ(newGridData(context_, nullptr, &data), 0);
        Prim* grid = nullptr;
        ASSERT_EQ(createPrim(context_, &grid, data, PRIM_GRID), 0);
        grid->flags |= PRIM_RENDERER_MADE;
        held(grid);
        // The children are added before the scene is written, since they come out nested between
        // the group packets when the grid itself is added.
        ASSERT_EQ(gridAddChild(renderer_, grid, polygon(7)), 0);
        ASSERT_EQ(gridAddChild(renderer_, grid, sphere()), 0);
        // The marker's polygon has to exist before writeScene, which expands the marker. Together
        // with the grid's child and the scene's own polygon it makes three polygon packets, the
        // number the filter test counts on.
        gMarkerPrim = polygon(9);
        gExpanded = 0;
        writeScene(renderer_, polygon(1), mesh(), sphere(), grid);
        bytes_ = dumped();
    }
    Bytes bytes_;
};

TEST_F(SceneTest, ReadsBackPacketForPacket) {
    ZvStatus end = 0;
    const std::vector<Packet> packets = readAll(bytes_, nullptr, &end);
    EXPECT_EQ(end, PAC_PARSE_EOF);
    EXPECT_EQ(gExpanded, 1);
    // The checks further down pick packets by their position in this list, such as 6 for the first
    // bound and 18 for the marker. An entry of two zeros stands for a packet whose kind is
    // gathered and compared separately.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {PAC_RENDERER_NEW, RENDERER_SCANLINE},
        {PAC_CAMERA, 0},
        {PAC_MATRIX, PAC_MATRIX_PUSH},
        {PAC_MATRIX, PAC_MATRIX_SET},
        {PAC_PROC_LIST, PAC_LIST_SURFACES},
        {PAC_PROC_LIST, PAC_LIST_LIGHTS},
        {PAC_BOUND, PAC_BOUND_BOX},
        {PAC_POLYGON, 0},
        {PAC_BOUND, PAC_BOUND_NONE},
        {PAC_TRIMESH, 0},
        {PAC_BOUND, PAC_BOUND_BOX},
        {PAC_SPHERE, 0},
        {PAC_BOUND, PAC_BOUND_NONE},
        {PAC_GROUP, PAC_BEGIN},
        {0, 0}, // the grid's two children, in the grid's order
        {0, 0},
        {PAC_GROUP, PAC_END},
        {PAC_BOUND, PAC_BOUND_BOX},
        {PAC_MARKED, PAC_BEGIN},
        {PAC_BOUND, PAC_BOUND_NONE},
        {PAC_POLYGON, 0},
        {PAC_MARKED, PAC_END},
        {PAC_MATRIX, PAC_MATRIX_POP},
    };
    ASSERT_EQ(packets.size(), expected.size());
    size_t total = 0;
    uint32_t children = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const PacketHeader& h = packets[i].header;
        // Headers and payloads together must add up to the whole stream, which shows that no byte
        // lies between or after the packets.
        total += PACKET_HEADER_SIZE + h.length;
        EXPECT_EQ(h.length % 4, 0u) << i;
        if (expected[i].first == 0) {
            // The kinds of the two children are joined by OR, so the test accepts them in either
            // order and still needs both to be present.
            children |= h.kind;
            continue;
        }
        EXPECT_EQ(h.kind, expected[i].first) << i;
        EXPECT_EQ(h.value, expected[i].second) << i;
    }
    EXPECT_EQ(children, PAC_POLYGON | PAC_SPHERE);
    EXPECT_EQ(total, bytes_.size());

    // Fixed sizes.
    EXPECT_EQ(packets[1].payload.size(), size_t(PAC_CAMERA_SIZE));
    EXPECT_EQ(packets[2].payload.size(), size_t(PAC_MATRIX_SIZE));
    EXPECT_EQ(packets[6].payload.size(), size_t(PAC_BOUND_SIZE));
    EXPECT_EQ(packets[11].payload.size(), size_t(PAC_SPHERE_SIZE));
    EXPECT_EQ(packets[13].payload.size(), size_t(PAC_GROUP_SIZE));
    EXPECT_EQ(packets[18].payload.size(), size_t(PAC_MARKED_SIZE));

    // Renderer-new: the output sizes and the platform text after the record.
    const Bytes& rn = packets[0].payload;
    EXPECT_EQ(packetHalf(rn.data() + 8), 64);
    EXPECT_EQ(packetHalf(rn.data() + 10), 48);
    EXPECT_EQ(packetWord(rn.data() + 36), uint32_t(PAC_VERSION_COUNT));
    EXPECT_STREQ(reinterpret_cast<const char*>(rn.data() + PAC_RENDERER_NEW_HEAD + 4),
                 "Intel x86 Windows NT");

    // Camera: the default eye.
    EXPECT_EQ(floatAt(packets[1].payload, 20), CAMERA_DEFAULT_EYE_Z);
    // Matrix set: the operation and the translation row.
    EXPECT_EQ(packetWord(packets[3].payload.data() + 8), uint32_t(PAC_MATRIX_SET));
    // The matrix begins at byte 12, after the operation word at 8, so element 12 lies at 60 and
    // element 14 at 68.
    EXPECT_EQ(floatAt(packets[3].payload, 12 + 4 * 12), 1.0f);
    EXPECT_EQ(floatAt(packets[3].payload, 12 + 4 * 14), 3.0f);
    // Push carries the identity.
    EXPECT_EQ(floatAt(packets[2].payload, 12), 1.0f);
    EXPECT_EQ(floatAt(packets[2].payload, 16), 0.0f);

    // Surfaces: two texts, one group starting at 0.
    const Bytes& sl = packets[4].payload;
    EXPECT_EQ(packetWord(sl.data() + 4), 2u);
    EXPECT_EQ(packetWord(sl.data() + 8), 1u);
    // The lengths count the closing zero: "plastic" takes 7 + 1 = 8 bytes and the second text 17 +
    // 1 = 18. The texts follow the one group start at byte 28, so the first begins at 30 and the
    // second at 30 + 8 = 38.
    EXPECT_EQ(packetHalf(sl.data() + 24), 8u);
    EXPECT_EQ(packetHalf(sl.data() + 26), 18u);
    EXPECT_STREQ(reinterpret_cast<const char*>(sl.data() + 30), "plastic");
    EXPECT_STREQ(reinterpret_cast<const char*>(sl.data() + 38), "matte color=1,0,0");

    // Bound box floats; polygon head and vertices; mesh counts and indices.
    EXPECT_EQ(floatAt(packets[6].payload, 4), -1.0f);
    // The six floats begin at byte 4, so the last one lies at 4 + 5 * 4 = 24.
    EXPECT_EQ(floatAt(packets[6].payload, 24), 6.0f);
    const Bytes& pg = packets[7].payload;
    EXPECT_EQ(pg.size(), size_t(PAC_POLYGON_HEAD + 9 * 4));
    EXPECT_EQ(packetWord(pg.data()), 3u);
    EXPECT_EQ(packetWord(pg.data() + 12), 1u);
    // Float 3 is the second vertex's x and float 8 the third vertex's z, both 1 for the polygon
    // made at depth 1.
    EXPECT_EQ(floatAt(pg, PAC_POLYGON_HEAD + 4 * 3), 1.0f);
    EXPECT_EQ(floatAt(pg, PAC_POLYGON_HEAD + 4 * 8), 1.0f);
    const Bytes& ms = packets[9].payload;
    // Four vertices of 6 floats take 96 bytes and six indices take 24, both after the head. The
    // last index, number 5, names vertex 3.
    EXPECT_EQ(ms.size(), size_t(PAC_TRIMESH_HEAD + 4 * 24 + 4 * 6));
    EXPECT_EQ(packetWord(ms.data() + 4), 2u);
    EXPECT_EQ(packetWord(ms.data() + PAC_TRIMESH_HEAD + 4 * 24 + 4 * 5), 3u);
    EXPECT_EQ(floatAt(packets[11].payload, 12), 2.0f); // radius
}

TEST_F(SceneTest, FiltersSelectByKindAndValue) {
    ZvStatus end = 0;
    // The full count is measured and not written down, so the inverted filter can be checked as
    // this number less the three polygons.
    const size_t all = readAll(bytes_, nullptr, &end).size();
    struct Case {
        const char* filter;
        size_t count;
        // A term may carry a mask after the slash: type=0x100000/0x300000 compares only those two
        // bits and finds the six bounds. Type and value must both match when both are given, and a
        // leading ^ turns the result round. A mask of 0 makes everything match, so ^V=0/0 selects
        // nothing.
        uint32_t onlyKind; // 0: any
    } const cases[] = {
        {"type=128", 3, PAC_POLYGON},
        {"^type=128", all - 3, 0},
        {"-", 0, 0},
        {"", all, 0},
        {"T=0x100000 V=3", 3, PAC_BOUND},
        {"type=0x300000/0x300000", 0, 0},
        {"type=0x100000/0x300000", 6, PAC_BOUND},
        {"value=2", 3, 0}, // the light list, the group end and the marked end
        {"^V=0/0", 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<Packet> packets = readAll(bytes_, c.filter, &end);
        // Packets that do not match are passed over and do not stop the reader, so even a filter
        // that selects nothing reaches the ordinary end.
        EXPECT_EQ(end, PAC_PARSE_EOF) << c.filter;
        EXPECT_EQ(packets.size(), c.count) << c.filter;
        if (c.onlyKind != 0) {
            for (const Packet& p : packets)
                EXPECT_EQ(p.header.kind, c.onlyKind) << c.filter;
        }
    }
    const std::vector<Packet> polys = readAll(bytes_, "type=128", &end);
    for (const Packet& p : readAll(bytes_, "^type=128", &end))
        EXPECT_NE(p.header.kind, PAC_POLYGON);
    EXPECT_EQ(polys.size(), 3u);
}

TEST(PacketFilter, MalformedTextsAreRefused) {
    // Numbers follow the C prefixes. A leading 0 means octal, so 09 has an illegal digit while 017
    // is 8 + 7 = 15. 0x100000000 is one more than 32 bits can hold and is refused rather than cut.
    // A slash with no mask after it counts as a missing argument.
    const std::pair<const char*, ZvStatus> cases[] = {
        {"type", PACKET_ERROR | PAC_PARSE_TOO_FEW_ARGS},
        {"type=", PACKET_ERROR | PAC_PARSE_TOO_FEW_ARGS},
        {"type=128/", PACKET_ERROR | PAC_PARSE_TOO_FEW_ARGS},
        {"type=12x", PACKET_ERROR | PAC_PARSE_ILLEGAL_DIGIT},
        {"type=09", PACKET_ERROR | PAC_PARSE_ILLEGAL_DIGIT},
        {"type=0x100000000", PACKET_ERROR | PAC_PARSE_ILLEGAL_DIGIT},
        {"colour=1", PACKET_ERROR | PAC_PARSE_ILLEGAL_DIGIT},
        {"type=0xff,value=017", 0},
    };
    for (const auto& c : cases) {
        PacketFilter f{};
        EXPECT_EQ(parsePacketFilter(c.first, &f), c.second) << c.first;
    }
    PacketFilter f{};
    ASSERT_EQ(parsePacketFilter("type=0xff,value=017", &f), 0);
    EXPECT_EQ(f.type, 0xffu);
    EXPECT_EQ(f.value, 15u);
}

// Packets built field by field in either byte order, as another writer
// would have made them.
class FieldBytes {
  public:
    explicit FieldBytes(bool bigEndian) : big_(bigEndian) {}
    // Writes the low bytes of v in the chosen order. The half 0x1234 becomes 34 12 in
    // little-endian order and 12 34 in big-endian order.
    void put(uint32_t v, int width) {
        for (int k = 0; k < width; ++k) {
            const int shift = 8 * (big_ ? width - 1 - k : k);
            bytes_.push_back(uint8_t(v >> shift));
        }
    }
    void word(uint32_t v) { put(v, 4); }
    void half(uint32_t v) { put(v, 2); }
    // The float's bits go out as a word, so they follow the stream's byte order like any other
    // word.
    void real(float f) {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        word(v);
    }
    void text(const char* t) {
        for (const char* p = t; *p != '\0'; ++p)
            bytes_.push_back(uint8_t(*p));
        bytes_.push_back(0);
    }
    void pad() {
        while (bytes_.size() % 4 != 0)
            bytes_.push_back(0);
    }
    // Header with the length of what follows filled by close().
    void open(uint8_t category, uint32_t kind, uint32_t value) {
        // Only one start is remembered, so each packet must be closed before the next is opened.
        // The category and format fields are single bytes and look the same in both orders, while
        // the words around them do not.
        start_ = bytes_.size();
        word(PACKET_MAGIC);
        for (uint8_t b : {category, PACKET_FORMAT, PACKET_FLOAT_FORMAT, uint8_t(0)})
            bytes_.push_back(b);
        word(kind);
        word(value);
        // A placeholder for the length at byte 16 of the header, which close() overwrites.
        word(0);
    }
    void close() {
        // Padding comes first so that it is counted in the length, which must be a multiple of 4.
        // It also leaves the next packet starting on a word boundary.
        pad();
        const auto n = uint32_t(bytes_.size() - start_ - PACKET_HEADER_SIZE);
        for (int k = 0; k < 4; ++k) {
            const int shift = 8 * (big_ ? 3 - k : k);
            bytes_[start_ + 16 + size_t(k)] = uint8_t(n >> shift);
        }
    }
    const Bytes& bytes() const { return bytes_; }

  private:
    bool big_;
    size_t start_ = 0;
    Bytes bytes_;
};

// A polygon, a procedure list and a mesh, in the given byte order.
Bytes sampleStream(bool bigEndian) {
    FieldBytes b(bigEndian);
    b.open(PACKET_GEOMETRY, PAC_POLYGON, 0);
    // Three vertices of three floats, followed below by the values 0, 0.5, 1 and so on up to 4.
    // The head is 20 bytes and the floats 36, so the payload is 56 bytes long.
    for (uint32_t w : {3u, 0u, 3u, 2u, 0x10u})
        b.word(w);
    for (int i = 0; i < 9; ++i)
        b.real(float(i) * 0.5f);
    b.close();
    b.open(PACKET_STATE, PAC_PROC_LIST, PAC_LIST_LIGHTS);
    // Six words take 24 bytes, then come two text lengths and one group start as halves, which
    // puts the first text at byte 30. The texts end at 41, and close() pads the payload to 44.
    for (uint32_t w : {PAC_LIST_LIGHTS, 2u, 1u, 0u, 0u, 0u})
        b.word(w);
    b.half(8);
    b.half(3);
    b.half(0);
    b.text("ambient");
    b.text("on");
    b.close();
    b.open(PACKET_GEOMETRY, PAC_TRIMESH, 0);
    b.word(3);
    b.word(1);
    // Four different halves: a reader that swapped them as two words would exchange neighbours,
    // and the comparison of payloads would show it.
    for (uint32_t h : {1u, 0x2u, 3u, 4u})
        b.half(h);
    b.word(3);
    b.word(0);
    b.word(0);
    for (int i = 0; i < 9; ++i)
        b.real(float(i));
    for (uint32_t i : {2u, 1u, 0u})
        b.word(i);
    b.close();
    return b.bytes();
}

TEST(PacketReader, AByteSwappedStreamReadsAlike) {
    ZvStatus endLittle = 0;
    ZvStatus endBig = 0;
    const std::vector<Packet> little = readAll(sampleStream(false), nullptr, &endLittle);
    const std::vector<Packet> big = readAll(sampleStream(true), nullptr, &endBig);
    EXPECT_EQ(endLittle, PAC_PARSE_EOF);
    EXPECT_EQ(endBig, PAC_PARSE_EOF);
    ASSERT_EQ(little.size(), 3u);
    ASSERT_EQ(big.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(big[i].header.kind, little[i].header.kind);
        EXPECT_EQ(big[i].header.value, little[i].header.value);
        EXPECT_EQ(big[i].payload, little[i].payload) << i;
    }
    // Equal payloads only prove that the two streams agree. These checks pin one value of each
    // width, float, half, text and word, to what was put in.
    EXPECT_EQ(floatAt(big[0].payload, PAC_POLYGON_HEAD + 4), 0.5f);
    EXPECT_EQ(packetHalf(big[1].payload.data() + 24), 8u);
    EXPECT_STREQ(reinterpret_cast<const char*>(big[1].payload.data() + 30), "ambient");
    EXPECT_EQ(packetHalf(big[2].payload.data() + 12), 3u);
    EXPECT_EQ(packetWord(big[2].payload.data() + PAC_TRIMESH_HEAD + 36), 2u);
}

// The first packet of the sample stream, spoiled in one way each.
TEST(PacketReader, HeaderAndLengthChecks) {
    const Bytes good = sampleStream(false);
    // The size of the whole first packet, so an offset from here falls into the procedure list. It
    // is a compile-time constant, which lets the lambda below use it without a capture and so
    // still convert to a plain function pointer.
    const size_t first = PACKET_HEADER_SIZE + PAC_POLYGON_HEAD + 36;
    struct Case {
        const char* name;
        // The offsets follow the header: 0 to 3 hold the magic, 5 the packet format, 6 the float
        // format and 16 to 19 the length with its low byte first. Setting byte 19 to 0x7f
        // therefore claims almost 2 GB. A vertex count of 40 would need 480 bytes where 36 are
        // left, and the huge count times 12 no longer fits in 32 bits.
        void (*spoil)(Bytes&);
        ZvStatus status;
    } const cases[] = {
        {"wrong magic", [](Bytes& b) { b[0] = 0x45; }, PACKET_ERROR | BAD_MAGIC},
        {"float format 2", [](Bytes& b) { b[6] = 2; }, PACKET_ERROR | UNSUPPORTED_FLOAT_FMT},
        {"packet format 2", [](Bytes& b) { b[5] = 2; }, PACKET_ERROR | UNSUPPORTED_PAC_FMT},
        {"length not in words", [](Bytes& b) { b[16] = 2; }, PACKET_ERROR | UNSUPPORTED_PAC_FMT},
        {"cut payload", [](Bytes& b) { b.resize(PACKET_HEADER_SIZE + 30); },
         PACKET_ERROR | PAC_PARSE_PREM_EOF},
        {"cut header", [](Bytes& b) { b.resize(12); }, PACKET_ERROR | PAC_PARSE_PREM_EOF},
        {"length past the end", [](Bytes& b) { b[19] = 0x7f; }, PACKET_ERROR | PAC_PARSE_PREM_EOF},
        {"vertex count past the payload", [](Bytes& b) { b[PACKET_HEADER_SIZE] = 40; },
         PACKET_ERROR | PAC_PARSE_PREM_EOF},
        {"huge vertex count", [](Bytes& b) { b[PACKET_HEADER_SIZE + 3] = 0x7f; },
         PACKET_ERROR | PAC_PARSE_PREM_EOF},
        {"text length past the payload", [](Bytes& b) { b[first + PACKET_HEADER_SIZE + 24] = 200; },
         PACKET_ERROR | PAC_PARSE_PREM_EOF},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so exactly one thing is wrong at a time.
        Bytes b = good;
        c.spoil(b);
        ZvStatus end = 0;
        readAll(b, nullptr, &end);
        EXPECT_EQ(end, c.status) << c.name;
    }
}

TEST(PacketReader, MeshIndexOutsideItsVerticesIsRefused) {
    Bytes b = sampleStream(false);
    // The mesh ends the stream and needs no padding, so the last four bytes are its last index,
    // low byte first. Three vertices allow 0 to 2, which makes 3 the smallest index that is out of
    // range.
    b[b.size() - 4] = 3; // the last index names vertex 3 of 3
    ZvStatus end = 0;
    const std::vector<Packet> packets = readAll(b, nullptr, &end);
    EXPECT_EQ(end, PACKET_ERROR | UNSUPPORTED_PRIMITIVE_PAC);
    // The polygon and the procedure list ahead of the mesh were already delivered.
    EXPECT_EQ(packets.size(), 2u);
}

TEST(PacketReader, UnknownKindsAreSkippedByTheirLength) {
    FieldBytes b(false);
    // The kind is one the reader does not know. Its 20 bytes of payload must be stepped over by
    // the length alone, and the packet is not handed out even though no filter is set.
    b.open(PACKET_STATE, 0x4000, 7);
    for (int i = 0; i < 5; ++i)
        b.word(0xdeadbeef);
    b.close();
    Bytes bytes = b.bytes();
    const Bytes tail = sampleStream(false);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    ZvStatus end = 0;
    const std::vector<Packet> packets = readAll(bytes, nullptr, &end);
    EXPECT_EQ(end, PAC_PARSE_EOF);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].header.kind, PAC_POLYGON);
}

// Files of include packets, each followed by one polygon.
class IncludeTest : public CountedMemoryTest {
  protected:
    // The include packets come before the polygon, so included streams are read before the file's
    // own polygon. The function returns nothing because ASSERT needs a void function.
    void writeFile(const std::string& path, const std::vector<std::string>& includes) {
        StreamBytes s;
        for (const std::string& name : includes)
            ASSERT_EQ(writeIncludePacket(s.stream(), name.c_str()), 0);
        PolyData d{};
        // The vertices are a local array and not library memory, so the record is only written out
        // and never released.
        float v[9] = {};
        d.vertexCount = 3;
        d.floatsPerVertex = 3;
        d.vertices = v;
        ASSERT_EQ(writePolygonPacket(s.stream(), &d), 0);
        const Bytes bytes = s.bytes();
        // The file object is a temporary and closes at the end of the statement, so the bytes are
        // on disk before anyone opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Polygons read from the file and the final answer.
    std::pair<int, ZvStatus> readFile(const std::string& path) {
        PacketReader* reader = nullptr;
        ZvStatus status = openPacketFile(&reader, path.c_str(), nullptr);
        // This covers only the outer file. Trouble with an included one shows up later as the
        // answer of nextPacket, after the packets before it have been counted.
        if (status != 0) return {0, status};
        int polygons = 0;
        PacketHeader h{};
        const unsigned char* payload = nullptr;
        while ((status = nextPacket(reader, &h, &payload)) == 0)
            if (h.kind == PAC_POLYGON) ++polygons;
        closePacketReader(reader);
        return {polygons, status};
    }
    TempDir dir_;
};

TEST_F(IncludeTest, IncludedStreamsAreReadInPlace) {
    writeFile(dir_.file("leaf.pac"), {});
    // The leaf is included twice in a row, which is allowed because the first reading has ended
    // when the second begins. That gives 1 + 1 + 1 polygons for mid.pac, and top.pac adds its own
    // to make 4.
    writeFile(dir_.file("mid.pac"), {dir_.file("leaf.pac"), dir_.file("leaf.pac")});
    writeFile(dir_.file("top.pac"), {dir_.file("mid.pac")});
    EXPECT_EQ(readFile(dir_.file("top.pac")), std::make_pair(4, PAC_PARSE_EOF));
}

TEST_F(IncludeTest, SixteenLevelsAreReadAndASeventeenthRefused) {
    // The file l17 includes nothing and every other one includes the next higher number. Reading
    // l1 passes through l1 to l17, and with one polygon in each file that makes 17.
    for (int level = 17; level >= 0; --level) {
        std::vector<std::string> includes;
        if (level < 17) includes.push_back(dir_.file("l" + std::to_string(level + 1)));
        writeFile(dir_.file("l" + std::to_string(level)), includes);
    }
    // l1 opens 16 levels below it (l2 to l17); l0 would need 17.
    EXPECT_EQ(readFile(dir_.file("l1")), std::make_pair(17, PAC_PARSE_EOF));
    EXPECT_EQ(readFile(dir_.file("l0")).second, PACKET_ERROR | NOT_SUPPORTED);
}

TEST_F(IncludeTest, AStreamThatIsOpenIsNotIncludedAgain) {
    // A loop through two files and a file naming itself both end with the same status as too deep
    // a nesting.
    writeFile(dir_.file("a.pac"), {dir_.file("b.pac")});
    writeFile(dir_.file("b.pac"), {dir_.file("a.pac")});
    writeFile(dir_.file("self.pac"), {dir_.file("self.pac")});
    EXPECT_EQ(readFile(dir_.file("a.pac")).second, PACKET_ERROR | NOT_SUPPORTED);
    EXPECT_EQ(readFile(dir_.file("self.pac")).second, PACKET_ERROR | NOT_SUPPORTED);
}

TEST_F(IncludeTest, ANameIsTriedUnderPacpathAndAMissingOneRefused) {
    ASSERT_EQ(::mkdir(dir_.file("PACPATH").c_str(), 0700), 0);
    writeFile(dir_.file("PACPATH/shared.pac"), {});
    writeFile(dir_.file("top.pac"), {"shared.pac"});
    writeFile(dir_.file("lost.pac"), {"nowhere.pac"});
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    // Names are looked up from the working directory, so the test moves to the directory that
    // holds PACPATH. The setting belongs to the whole process, so both results are stored first
    // and compared only after moving back.
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    const auto found = readFile("top.pac");
    const auto lost = readFile("lost.pac");
    ASSERT_EQ(::chdir(previous), 0);
    // One polygon comes from the shared file found under PACPATH and one from top.pac itself.
    EXPECT_EQ(found, std::make_pair(2, PAC_PARSE_EOF));
    EXPECT_EQ(lost.second, PACKET_ERROR | OPEN_ERROR);
}

TEST_F(DumpTest, OperationsThatWriteNothing) {
    create();
    // Making the renderer has already written packets, so the test compares sizes and does not
    // expect an empty stream.
    const size_t before = dumped().size();
    EXPECT_EQ(renderer_->addPolyList(renderer_, nullptr, nullptr), STUBBED_OUT);
    EXPECT_EQ(renderer_->addAppGeom(renderer_, nullptr, nullptr), 0);
    const std::pair<int16_t, ZvStatus> classes[] = {
        {PRIM_LAZY, STUBBED_OUT},
        {PRIM_BOX_NODE, PACKET_ERROR | UNSUPPORTED_PRIMITIVE_PAC},
        {PRIM_LIST, PACKET_ERROR | UNSUPPORTED_PRIMITIVE_PAC},
    };
    for (const auto& c : classes) {
        void* data = nullptr;
        ASSERT_EQ(createPrimData(context_, c.first, nullptr, &data), 0) << c.first;
        Prim* p = nullptr;
        ASSERT_EQ(createPrim(context_, &p, data, c.first), 0);
        p->flags |= PRIM_RENDERER_MADE;
        held(p);
        // A primitive that can be written has its bound packet ahead of it. For these classes the
        // refusal must come before that bound, or the size check below would find a bound with
        // nothing after it.
        EXPECT_EQ(renderer_->addPrim(renderer_, p, nullptr), c.second) << c.first;
    }
    EXPECT_EQ(dumped().size(), before);
    EXPECT_EQ(renderer_->render(renderer_, nullptr), 0);
}

TEST_F(DumpTest, AFullStreamGivesWriteError) {
    // The fixture's large stream is freed before its pointer is replaced, as nothing else would
    // reach it afterwards. The packets written while the renderer is made do not fit into 256
    // bytes, so creation itself fails.
    freeStream(context_->dumpStream);
    context_->dumpStream = newMemStream(nullptr, 256, STREAM_WRITE);
    EXPECT_EQ(createRenderer(context_, RENDERER_SCANLINE, &renderer_, nullptr, &spec_, nullptr,
                             nullptr, ""),
              PACKET_ERROR | WRITE_ERROR);
    // The pointer must stay null, since TearDown releases whatever it finds there.
    EXPECT_EQ(renderer_, nullptr);
}

} // namespace
