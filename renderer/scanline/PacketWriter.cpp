// The packet writers of the scene dump.
#include "renderer/scanline/PacketWriter.h"

#include <cstring>

#include "renderer/core/Camera.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/SpherePrim.h"
#include "renderer/scanline/Packet.h"
#include "renderer/system/ModuleVersion.h"
#include "renderer/system/Stream.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/TableCache.h"

namespace {

// A growing counted buffer of little-endian fields; a failed growth marks
// it failed and later puts do nothing.
class PayloadBuilder {
  public:
    // The fields start empty, and the first put that needs bytes allocates the buffer.
    PayloadBuilder() = default;
    // Copying is ruled out because two builders would hold the same bytes_ and both destructors
    // would free it.
    PayloadBuilder(const PayloadBuilder&) = delete;
    PayloadBuilder& operator=(const PayloadBuilder&) = delete;
    ~PayloadBuilder() {
        if (bytes_ != nullptr) freeBytes(bytes_);
    }

    // Shifts take the value apart, so the stored order is the same on any host: 0x11223344 is put
    // as 44 33 22 11.
    void word(uint32_t v) {
        unsigned char* p = room(4);
        if (p == nullptr) return;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    }
    void int32(int32_t v) { word(static_cast<uint32_t>(v)); }
    // Keeps the low 16 bits only, so callers must pass values that fit. A negative value goes in
    // as two's complement: -2 gives FE FF.
    void half(int32_t v) {
        unsigned char* p = room(2);
        if (p == nullptr) return;
        p[0] = uint8_t(v);
        p[1] = uint8_t(static_cast<uint32_t>(v) >> 8);
    }
    void real(float f) {
        uint32_t v = 0;
        // Copies the bit pattern without converting the number: 1.0f becomes 0x3F800000 and is put
        // as 00 00 80 3F.
        std::memcpy(&v, &f, 4);
        word(v);
    }
    void reals(const float* f, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            real(f[i]);
    }
    void raw(const void* data, int32_t n) {
        unsigned char* p = room(n);
        // For n = 0 on a builder that has no buffer yet, room answers null without having failed,
        // so the count is tested as well.
        if (p != nullptr && n > 0) std::memcpy(p, data, static_cast<size_t>(n));
    }
    void zeros(int32_t n) {
        unsigned char* p = room(n);
        if (p != nullptr && n > 0) std::memset(p, 0, static_cast<size_t>(n));
    }
    // Zeros up to the offset (nothing when already past it).
    void zerosTo(int32_t offset) {
        if (size_ < offset) zeros(offset - size_);
    }
    // Rounds the whole payload size up, not the last field: size 5 gets 3 zeros, while size 8 gets
    // (4 - 0) % 4 = 0.
    void padTo4() { zeros((4 - size_ % 4) % 4); }
    // A text as a word of its length with the NUL, then its bytes, padded.
    void countedText(const char* text) {
        const char* t = text != nullptr ? text : "";
        // The count includes the NUL but not the padding. "abcd" gives the word 5, five bytes and,
        // from an aligned start, 3 zeros: 12 bytes in all.
        const auto n = static_cast<int32_t>(std::strlen(t)) + 1;
        int32(n);
        raw(t, n);
        padTo4();
    }

    bool failed() const { return failed_; }
    const unsigned char* data() const { return bytes_; }
    int32_t size() const { return size_; }

  private:
    // Reserves n bytes at the end and counts them as used at once, so the caller must fill all of
    // them. The pointer holds only until the next call, which may move the buffer.
    unsigned char* room(int32_t n) {
        if (failed_ || n < 0) return nullptr;
        if (size_ + n > capacity_) {
            // Capacity starts at 256 and doubles until the request fits: with 250 bytes used and
            // 300 asked for, it goes 256, 512, 1024.
            int32_t grown = capacity_ > 0 ? capacity_ : 256;
            while (grown < size_ + n)
                grown *= 2;
            void* moved = bytes_ == nullptr ? allocBytes(static_cast<size_t>(grown))
                                            : reallocBytes(bytes_, static_cast<size_t>(grown));
            if (moved == nullptr) {
                // bytes_ and size_ stay as they were, and the flag makes every later call answer
                // null, so no field can follow a gap.
                failed_ = true;
                return nullptr;
            }
            bytes_ = static_cast<unsigned char*>(moved);
            capacity_ = grown;
        }
        unsigned char* at = bytes_ + size_;
        size_ += n;
        return at;
    }

    unsigned char* bytes_ = nullptr;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
    bool failed_ = false;
};

// The common end of the writers that use a builder. Because a failure sticks, this one test covers
// all their puts, and it comes before anything is stored, so a failed build adds nothing to the
// stream.
ZvStatus finish(Stream* stream, uint8_t category, uint32_t kind, uint32_t value,
                const PayloadBuilder& b) {
    if (b.failed()) return PACKET_ERROR | NO_MEMORY;
    return writePacket(stream, category, kind, value, b.data(), b.size());
}

// The modules whose version records the renderer-new packet carries.
const char* const kModules[PAC_VERSION_COUNT] = {
    "ZbSystem", "ZbStub",   "ZbTable",  "ZbCommon", "ZbTbXFmt", "ZbTbXInt",
    "ZbScanLn", "ZbRender", "ZbLnDraw", "ZbSdwVol", "ZbPacket",
};

// One version record: major, minor, patch, the date and the text, then the
// module's name in the last 16 bytes. A module without a record is zero but
// for its name.
void versionRecord(PayloadBuilder& b, const char* module) {
    // Records are laid out relative to this offset, since several follow one another in one
    // payload.
    const int32_t start = b.size();
    const ModuleVersion* v = moduleVersion(module);
    if (v != nullptr) {
        b.half(v->major);
        b.half(v->minor);
        b.half(v->patch);
        b.raw(v->date, sizeof v->date);
        b.raw(v->text, sizeof v->text);
    }
    // Does two jobs: it fills the gap after the text, and the whole area when there is no record.
    // The fields above must end at or before this offset, or the name would not land in the last
    // 16 bytes.
    b.zerosTo(start + PAC_VERSION_RECORD - 16);
    char name[16] = {};
    // Copies at most 15 characters into the zeroed array, so the name keeps its NUL and is cut if
    // longer.
    std::strncpy(name, module, sizeof name - 1);
    b.raw(name, sizeof name);
}

} // namespace

// Stores header, payload and padding in turn. A store that fails ends the call, and parts stored
// before it are not taken back.
ZvStatus writePacket(Stream* stream, uint8_t category, uint32_t kind, uint32_t value,
                     const unsigned char* payload, int32_t length) {
    if (stream == nullptr || length < 0) return PACKET_ERROR | WRITE_ERROR;
    // The header carries the padded length, so the padding must really be stored: a length of 5 is
    // announced as 8 and followed by 3 zeros.
    const int32_t padded = (length + 3) / 4 * 4;
    unsigned char head[PACKET_HEADER_SIZE];
    // The second word only holds the place of bytes 4 to 7, which are set one by one after the
    // loop.
    const uint32_t words[5] = {PACKET_MAGIC, 0, kind, value, static_cast<uint32_t>(padded)};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k)
            head[4 * i + k] = uint8_t(words[i] >> (8 * k));
    head[4] = category;
    head[5] = PACKET_FORMAT;
    head[6] = PACKET_FLOAT_FORMAT;
    head[7] = 0;
    if (storeStream(stream, head, PACKET_HEADER_SIZE) != 0) return PACKET_ERROR | WRITE_ERROR;
    if (length > 0 && storeStream(stream, payload, length) != 0) return PACKET_ERROR | WRITE_ERROR;
    const unsigned char pad[3] = {0, 0, 0};
    if (padded > length && storeStream(stream, pad, padded - length) != 0)
        return PACKET_ERROR | WRITE_ERROR;
    return 0;
}

// The operation goes out twice, in the payload and as the header's value. The payload is 3 words
// and 16 floats, 76 bytes.
ZvStatus writeMatrixPacket(Stream* stream, int32_t operation, const float* matrix) {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    PayloadBuilder b;
    b.int32(0);
    b.int32(0);
    b.int32(operation);
    b.reals(matrix != nullptr ? matrix : kIdentity, 16);
    return finish(stream, PACKET_STATE, PAC_MATRIX, static_cast<uint32_t>(operation), b);
}

// Field order and widths are the format: 8 bytes of zero words, two halves, 12 + 4 + 16 floats and
// a last word make 144 bytes. The camera must not be null.
ZvStatus writeCameraPacket(Stream* stream, const Camera* c) {
    PayloadBuilder b;
    b.int32(0); // reference count
    b.int32(0); // destroy procedure
    b.half(c->type);
    b.half(c->flags);
    b.reals(c->eye, 3);
    b.reals(c->second, 3);
    b.reals(c->third, 3);
    b.reals(c->up, 3);
    b.real(c->fov);
    b.real(c->viewSize);
    b.real(c->nearDist);
    b.real(c->farDist);
    b.reals(c->matrix, 16);
    b.int32(c->reserved);
    return finish(stream, PACKET_STATE, PAC_CAMERA, 0, b);
}

// Payload order: six head words, a 16-bit length for each text, the group starts, then the texts
// packed without gaps. "ab" and a null text without groups take 24 + 4 + 3 + 1 = 32 bytes.
ZvStatus writeProcListPacket(Stream* stream, uint32_t listKind, const char* const* texts,
                             int32_t count, const int16_t* groupStarts, int32_t groupCount) {
    if (count < 0 || (count > 0 && texts == nullptr)) return PACKET_ERROR | INVALID_ARGUMENT;
    // Done before the sign test, so without an array any group count is taken as 0.
    if (groupStarts == nullptr) groupCount = 0;
    if (groupCount < 0) return PACKET_ERROR | INVALID_ARGUMENT;
    PayloadBuilder b;
    b.word(listKind);
    b.int32(count);
    b.int32(groupCount);
    b.int32(0); // texts
    b.int32(0); // group starts
    b.int32(0);
    for (int32_t i = 0; i < count; ++i) {
        const size_t n = texts[i] != nullptr ? std::strlen(texts[i]) : 0;
        // With its NUL the longest text counts 0x7FFF, the largest positive 16-bit value.
        if (n > 0x7FFE) return PACKET_ERROR | INVALID_ARGUMENT;
        b.half(static_cast<int32_t>(n) + 1);
    }
    for (int32_t g = 0; g < groupCount; ++g)
        b.half(groupStarts[g]);
    for (int32_t i = 0; i < count; ++i) {
        const char* t = texts[i] != nullptr ? texts[i] : "";
        b.raw(t, static_cast<int32_t>(std::strlen(t)) + 1);
    }
    // The halves and texts can end at any offset, so alignment is restored once, here.
    b.padTo4();
    return finish(stream, PACKET_STATE, PAC_PROC_LIST, listKind, b);
}

ZvStatus writeRendererNewPacket(Stream* stream, int32_t type, int32_t flags, const OutputSpec* o,
                                const char* options, TableCache* cache) {
    // A missing output is written as a zeroed one, which keeps the head's layout the same.
    const OutputSpec none{};
    if (o == nullptr) o = &none;
    // The count is written ahead of the names and also bounds the loop that writes them, so the
    // cache must not change in between.
    const int32_t tables = cache != nullptr ? countCachedTables(cache) : 0;
    PayloadBuilder b;
    b.int32(type);
    b.int32(flags);
    b.half(o->width);
    b.half(o->height);
    b.real(o->pixelAspectX);
    b.real(o->pixelAspectY);
    b.half(o->outputMode);
    b.half(o->edgeSubsamples);
    b.half(o->cropX);
    b.half(o->cropY);
    b.half(o->cropWidth);
    b.half(o->cropHeight);
    b.half(o->outputFlags);
    // Makes the number of halves even, so the two counts that follow start on a multiple of 4.
    b.half(0);
    b.int32(PAC_VERSION_COUNT);
    b.int32(tables);
    // The fields above take 44 bytes; zeros fill whatever is left of the fixed head.
    b.zerosTo(PAC_RENDERER_NEW_HEAD);
    b.countedText("Intel x86 Windows NT");
    for (const char* module : kModules)
        versionRecord(b, module);
    b.countedText(options);
    if (cache != nullptr) {
        // The names are read by stepping through the cache, so the walk must start from its
        // beginning. The call moves the cache's position.
        rewindTableCache(cache);
        for (int32_t i = 0; i < tables; ++i)
            b.countedText(nextCachedTableName(cache));
    }
    return finish(stream, PACKET_RENDERER_NEW, PAC_RENDERER_NEW, static_cast<uint32_t>(type), b);
}

// Five head words come before the floats: 3 vertices of 5 floats give 20 + 60 = 80 bytes. Null
// vertices are accepted for a polygon without floats.
ZvStatus writePolygonPacket(Stream* stream, const PolyData* d) {
    if (d->vertexCount < 0 || d->floatsPerVertex < 0 ||
        (d->vertices == nullptr && d->vertexCount * d->floatsPerVertex > 0))
        return PACKET_ERROR | INVALID_ARGUMENT;
    PayloadBuilder b;
    b.int32(d->vertexCount);
    b.int32(d->layout);
    b.int32(d->floatsPerVertex);
    b.int32(d->attribute);
    b.int32(d->polyFlags);
    b.reals(d->vertices, d->vertexCount * d->floatsPerVertex);
    return finish(stream, PACKET_GEOMETRY, PAC_POLYGON, 0, b);
}

ZvStatus writeSpherePacket(Stream* stream, const SphereData* d, int32_t primFlags) {
    PayloadBuilder b;
    b.reals(d->centre, 3);
    b.real(d->radius);
    b.reals(d->pole, 3);
    b.reals(d->seam, 3);
    b.half(d->attribute);
    b.half(d->tessLayout);
    b.half(d->tessLevel);
    // Fills the fourth half, so the flags stay aligned.
    b.half(0);
    b.int32(primFlags);
    b.int32(0);
    return finish(stream, PACKET_GEOMETRY, PAC_SPHERE, 0, b);
}

ZvStatus writeMeshPacket(Stream* stream, const MeshData* d) {
    if (d->vertexCount < 0 || d->triangleCount < 0 || d->floatsPerVertex < 0 ||
        d->vertices == nullptr)
        return PACKET_ERROR | INVALID_ARGUMENT;
    const int64_t floats = int64_t(d->vertexCount) * d->floatsPerVertex;
    // Worked out in 64 bits: 4 vertices of 5 floats and 2 triangles need the head plus 4 * (20 +
    // 6) = 104 bytes. Passing the limit also ensures that floats and 3 * triangleCount fit in 32
    // bits below, so this test must stay first.
    const int64_t bytes = PAC_TRIMESH_HEAD + 4 * (floats + 3 * int64_t(d->triangleCount));
    if (bytes > 0x7FFFFFF0) return PACKET_ERROR | INVALID_ARGUMENT;
    if (d->indices != nullptr && d->indexCount < 3 * d->triangleCount)
        return PACKET_ERROR | INVALID_ARGUMENT;
    PayloadBuilder b;
    b.int32(d->vertexCount);
    b.int32(d->triangleCount);
    b.half(d->layout);
    b.half(d->polyFlags);
    b.half(d->floatsPerVertex);
    b.half(d->attribute);
    // Counts the indices written, not indexCount, so surplus indices are left out.
    b.int32(3 * d->triangleCount);
    b.int32(0); // indices
    b.int32(0); // vertices
    // Vertices go before the indices, the reverse of the two pointer words.
    b.reals(d->vertices, static_cast<int32_t>(floats));
    for (int32_t t = 0; t < d->triangleCount; ++t) {
        int32_t i[3];
        // Called whether or not the mesh has an index array, so both kinds are written as explicit
        // triples.
        meshTriangle(d, t, i);
        b.int32(i[0]);
        b.int32(i[1]);
        b.int32(i[2]);
    }
    return finish(stream, PACKET_GEOMETRY, PAC_TRIMESH, 0, b);
}

ZvStatus writeGroupPacket(Stream* stream, uint32_t value, int32_t primFlags) {
    PayloadBuilder b;
    b.int32(primFlags);
    // The flags word is part of the fixed size, hence the 4 taken off.
    b.zeros(PAC_GROUP_SIZE - 4);
    return finish(stream, PACKET_GEOMETRY, PAC_GROUP, value, b);
}

// Both forms have the same size, since 24 zero bytes stand in for the six floats. The value is in
// the header and the first payload word.
ZvStatus writeBoundPacket(Stream* stream, const float* box) {
    const uint32_t value = box != nullptr ? PAC_BOUND_BOX : PAC_BOUND_NONE;
    PayloadBuilder b;
    b.word(value);
    if (box != nullptr)
        b.reals(box, 6);
    else
        b.zeros(24);
    b.zerosTo(PAC_BOUND_SIZE);
    return finish(stream, PACKET_GEOMETRY, PAC_BOUND, value, b);
}

// The payload is all zeros; only the header's value tells one such packet from another.
ZvStatus writeMarkedPacket(Stream* stream, uint32_t value) {
    PayloadBuilder b;
    b.zeros(PAC_MARKED_SIZE);
    return finish(stream, PACKET_GEOMETRY, PAC_MARKED, value, b);
}

// No length word comes first, unlike countedText, and the header's length includes padding, so the
// name ends at its first NUL. "a.pac" takes 6 bytes and 2 zeros. The name must not be null.
ZvStatus writeIncludePacket(Stream* stream, const char* name) {
    PayloadBuilder b;
    b.raw(name, static_cast<int32_t>(std::strlen(name)) + 1);
    b.padTo4();
    return finish(stream, PACKET_STATE, PAC_INCLUDE, 0, b);
}
