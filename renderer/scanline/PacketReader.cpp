// The packet reader.
#include "renderer/scanline/PacketReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "renderer/scanline/PacketFilter.h"
#include "renderer/system/FdIo.h"
#include "renderer/system/FileHelpers.h"
#include "renderer/system/ZbMemory.h"

namespace {

// One open stream: its bytes (owned for files), the read offset and, for a
// file, its identity, so that it is not included again while open.
struct Source {
    const unsigned char* bytes;
    // Null when the bytes belong to the caller, which tells closePacketReader to leave them alone.
    unsigned char* owned;
    int64_t size;
    int64_t offset;
    bool hasId;
    dev_t device;
    ino_t inode;
};

// Reverses each whole unit in place, bytes 0 and 3 then 1 and 2 for width 4; a tail shorter than
// the width stays as it is.
void swapRange(unsigned char* p, int64_t from, int64_t to, int width) {
    for (int64_t at = from; at + width <= to; at += width)
        for (int k = 0; k < width / 2; ++k) {
            const unsigned char t = p[at + k];
            p[at + k] = p[at + width - 1 - k];
            p[at + width - 1 - k] = t;
        }
}

// Reads a whole file into counted memory.
ZvStatus loadFile(int fd, Source* s) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return PACKET_ERROR | READ_ERROR;
    if (st.st_size > 0x7FFFFFF0) return PACKET_ERROR | READ_ERROR;
    const auto size = static_cast<size_t>(st.st_size);
    // An empty file still asks for one byte, so the request is never for zero bytes and the file
    // simply yields a source of size 0.
    auto* bytes = static_cast<unsigned char*>(allocBytes(size > 0 ? size : 1));
    if (bytes == nullptr) return PACKET_ERROR | NO_MEMORY;
    if (size > 0 && !fdReadAll(fd, bytes, size)) {
        freeBytes(bytes);
        return PACKET_ERROR | READ_ERROR;
    }
    *s = Source{bytes, bytes, int64_t(size), 0, true, st.st_dev, st.st_ino};
    return 0;
}

} // namespace

// The sources form a stack: entry 0 is the stream the reader was opened on, and each include in
// progress sits one entry higher, up to depth. Packets are read from the top entry only.
struct PacketReader {
    PacketFilter filter;
    Source sources[PACKET_MAX_INCLUDES + 1];
    int32_t depth;          // index of the innermost open source
    int32_t deliveredDepth; // depth of the packet last delivered
    // One buffer serves every packet, so a payload pointer handed out holds only until the next
    // call of nextPacket or the closing of the reader.
    unsigned char* payload; // translated copy of the current payload
    int64_t capacity;
    ZvStatus error; // sticky once set
};

namespace {

ZvStatus newReader(PacketReader** reader, const char* filter) {
    *reader = nullptr;
    PacketFilter f{};
    const ZvStatus status = parsePacketFilter(filter, &f);
    if (status != 0) return status;
    auto* r = static_cast<PacketReader*>(allocBytes(sizeof(PacketReader)));
    if (r == nullptr) return PACKET_ERROR | NO_MEMORY;
    // The zeroes mean depth 0, an empty first source and no payload buffer, a state
    // closePacketReader can already release if opening fails later.
    std::memset(static_cast<void*>(r), 0, sizeof(PacketReader));
    r->filter = f;
    *reader = r;
    return 0;
}

// Swaps the fields of a payload of the other byte order and checks its
// inner lengths; the payload is in the writer's order afterwards.
class PayloadCheck {
  public:
    PayloadCheck(unsigned char* p, int64_t n, bool swap) : p_(p), n_(n), swap_(swap) {}

    // Fields from..to of the width swapped; false when they run past the end.
    bool fields(int64_t from, int64_t to, int width) {
        // The bound is tested before any byte is touched, so a field list that runs past the
        // payload is refused without swapping part of it.
        if (to > n_ || from > to) return false;
        // Swapping is its own inverse, so a check must pass each field through here exactly once;
        // a second pass would restore the foreign order.
        if (swap_) swapRange(p_, from, to, width);
        return true;
    }
    // Neither word nor half tests bounds or swaps: the range must have gone through fields first,
    // or the value may be out of range or in the wrong order.
    uint32_t word(int64_t at) const { return packetWord(p_ + at); }
    uint16_t half(int64_t at) const { return packetHalf(p_ + at); }
    int64_t size() const { return n_; }
    const unsigned char* at(int64_t offset) const { return p_ + offset; }

  private:
    unsigned char* p_;
    int64_t n_;
    bool swap_;
};

constexpr ZvStatus kCut = PACKET_ERROR | PAC_PARSE_PREM_EOF;

// A counted text at *at: a length word (with the NUL), the bytes, padding.
ZvStatus countedText(PayloadCheck& c, int64_t* at) {
    if (!c.fields(*at, *at + 4, 4)) return kCut;
    const int64_t n = c.word(*at);
    *at += 4;
    // The length is compared with the bytes left before the last byte is read, so the NUL test
    // stays inside the payload. A length of 0 is refused because the NUL itself counts.
    if (n < 1 || n > c.size() - *at || *c.at(*at + n - 1) != 0) return kCut;
    *at += (n + 3) / 4 * 4;
    // The text may fit while its padding does not: 5 bytes advance the position by 8, which can
    // pass the end.
    return *at <= c.size() ? 0 : kCut;
}

// After the head come count + groups half-words, then count texts packed without padding. The
// first count half-words are the text lengths, NUL included. With count 2 and groups 1 the texts
// begin at 24 + 2 * 3 = 30.
ZvStatus checkProcList(PayloadCheck& c) {
    if (!c.fields(0, PAC_PROC_LIST_HEAD, 4)) return kCut;
    const int64_t count = int32_t(c.word(4));
    const int64_t groups = int32_t(c.word(8));
    // Counts are read as signed, so a word with its top bit set is refused here; what remains is
    // below 2^31 and the 64-bit sums below cannot overflow.
    if (count < 0 || groups < 0) return kCut;
    const int64_t texts = PAC_PROC_LIST_HEAD + 2 * (count + groups);
    if (!c.fields(PAC_PROC_LIST_HEAD, texts, 2)) return kCut;
    int64_t at = texts;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t n = c.half(PAC_PROC_LIST_HEAD + 2 * i);
        if (n < 1 || n > c.size() - at || *c.at(at + n - 1) != 0) return kCut;
        at += n;
    }
    return 0;
}

// The head mixes 2- and 4-byte fields and is swapped stretch by stretch. A counted text, the
// version records, a second text and one text per table follow, each found only by walking over
// those before it.
ZvStatus checkRendererNew(PayloadCheck& c) {
    if (!c.fields(0, 8, 4) || !c.fields(8, 12, 2) || !c.fields(12, 20, 4) || !c.fields(20, 36, 2) ||
        !c.fields(36, 44, 4) || !c.fields(44, PAC_RENDERER_NEW_HEAD, 4))
        return kCut;
    const int64_t versions = int32_t(c.word(36));
    const int64_t tables = int32_t(c.word(40));
    if (versions < 0 || tables < 0) return kCut;
    int64_t at = PAC_RENDERER_NEW_HEAD;
    ZvStatus status = countedText(c, &at);
    for (int64_t v = 0; status == 0 && v < versions; ++v) {
        // Only the first 6 bytes of a version record are half-words to swap; the rest is left in
        // the order it came.
        if (!c.fields(at, at + 6, 2) || at + PAC_VERSION_RECORD > c.size()) return kCut;
        at += PAC_VERSION_RECORD;
    }
    if (status == 0) status = countedText(c, &at);
    for (int64_t t = 0; status == 0 && t < tables; ++t)
        status = countedText(c, &at);
    return status;
}

ZvStatus checkPolygon(PayloadCheck& c) {
    if (!c.fields(0, PAC_POLYGON_HEAD, 4)) return kCut;
    const int64_t n = int32_t(c.word(0));
    const int64_t k = int32_t(c.word(8));
    // Both factors are below 2^31, so the product fits 64 bits, and dividing the room by 4 avoids
    // scaling an unchecked count.
    if (n < 0 || k < 0 || n * k > (c.size() - PAC_POLYGON_HEAD) / 4) return kCut;
    return c.fields(PAC_POLYGON_HEAD, PAC_POLYGON_HEAD + 4 * n * k, 4) ? 0 : kCut;
}

// v rows of k words are followed by 3 * t index words. With v = 4, k = 6 and t = 2 the indices
// start at 28 + 96 = 124 and end at 148, so at least 30 words must follow the head.
ZvStatus checkMesh(PayloadCheck& c) {
    if (!c.fields(0, 8, 4) || !c.fields(8, 16, 2) || !c.fields(16, PAC_TRIMESH_HEAD, 4))
        return kCut;
    const int64_t v = int32_t(c.word(0));
    const int64_t t = int32_t(c.word(4));
    const int64_t k = int16_t(c.half(12));
    const int64_t room = (c.size() - PAC_TRIMESH_HEAD) / 4;
    if (v < 0 || t < 0 || k < 0 || v * k > room || 3 * t > room - v * k) return kCut;
    const int64_t indices = PAC_TRIMESH_HEAD + 4 * v * k;
    if (!c.fields(PAC_TRIMESH_HEAD, indices + 12 * t, 4)) return kCut;
    // The index is compared unsigned, so a negative one counts as huge and is refused too; with v
    // = 0 no index can pass.
    for (int64_t i = 0; i < 3 * t; ++i)
        if (c.word(indices + 4 * i) >= uint64_t(v)) return PACKET_ERROR | UNSUPPORTED_PRIMITIVE_PAC;
    return 0;
}

// Dispatches to the layout of each kind. Fixed layouts demand a minimum only: bytes beyond them
// are accepted, neither swapped nor checked. An unlisted kind is no error but is reported through
// known, and nextRaw steps over it.
ZvStatus checkPayload(uint32_t kind, PayloadCheck& c, bool* known) {
    *known = true;
    switch (kind) {
    case PAC_MATRIX:
        return c.fields(0, PAC_MATRIX_SIZE, 4) ? 0 : kCut;
    case PAC_CAMERA:
        return c.fields(0, 8, 4) && c.fields(8, 12, 2) && c.fields(12, PAC_CAMERA_SIZE, 4) ? 0
                                                                                           : kCut;
    case PAC_PROC_LIST:
        return checkProcList(c);
    case PAC_RENDERER_NEW:
        return checkRendererNew(c);
    case PAC_POLYGON:
        return checkPolygon(c);
    case PAC_SPHERE:
        return c.fields(0, 40, 4) && c.fields(40, 48, 2) && c.fields(48, PAC_SPHERE_SIZE, 4) ? 0
                                                                                             : kCut;
    case PAC_TRIMESH:
        return checkMesh(c);
    case PAC_GROUP:
        return c.fields(0, PAC_GROUP_SIZE, 4) ? 0 : kCut;
    case PAC_BOUND:
        return c.fields(0, PAC_BOUND_SIZE, 4) ? 0 : kCut;
    case PAC_MARKED:
        return c.fields(0, PAC_MARKED_SIZE, 4) ? 0 : kCut;
    case PAC_INCLUDE:
        // The name is bytes and needs no swapping, but a NUL must lie inside the payload because
        // pushInclude reads it as a C string.
        return c.size() > 0 && std::memchr(c.at(0), 0, size_t(c.size())) != nullptr ? 0 : kCut;
    default:
        *known = false;
        return 0;
    }
}

// Opens the named stream and makes it the innermost source.
ZvStatus pushInclude(PacketReader* r, const char* name) {
    // The array has one entry more than the limit, for the outermost stream, so depth may reach
    // PACKET_MAX_INCLUDES but not pass it.
    if (r->depth >= PACKET_MAX_INCLUDES) return PACKET_ERROR | NOT_SUPPORTED;
    const int fd = openPath("PACPATH", name, ZB_O_RDONLY | ZB_O_BINARY, 0);
    if (fd < 0) return PACKET_ERROR | OPEN_ERROR;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return PACKET_ERROR | READ_ERROR;
    }
    // Comparing device and inode catches a file reached again through another path, which would
    // otherwise include itself until the depth limit. A source in memory has no identity and is
    // passed over.
    for (int32_t d = 0; d <= r->depth; ++d) {
        const Source& open = r->sources[d];
        if (open.hasId && open.device == st.st_dev && open.inode == st.st_ino) {
            ::close(fd);
            return PACKET_ERROR | NOT_SUPPORTED;
        }
    }
    Source s{};
    const ZvStatus status = loadFile(fd, &s);
    ::close(fd);
    if (status != 0) return status;
    // The depth rises only once the source is loaded, so every entry up to depth is valid whenever
    // the reader is closed.
    r->sources[++r->depth] = s;
    return 0;
}

// Yields the next packet of a known kind before filtering, opening includes and returning from
// them on the way. The stream's offset moves only after the packet has passed its checks.
ZvStatus nextRaw(PacketReader* r, PacketHeader* h, const unsigned char** payload) {
    for (;;) {
        Source& s = r->sources[r->depth];
        const int64_t left = s.size - s.offset;
        if (left == 0) {
            if (r->depth == 0) return PAC_PARSE_EOF;
            // An include has ended: its bytes are released and the loop goes on in the including
            // stream, whose offset already lies behind the include packet.
            freeBytes(s.owned);
            s = Source{};
            --r->depth;
            continue;
        }
        if (left < PACKET_HEADER_SIZE) return kCut;
        unsigned char head[PACKET_HEADER_SIZE];
        std::memcpy(head, s.bytes + s.offset, PACKET_HEADER_SIZE);
        const uint32_t magic = packetWord(head);
        if (magic != PACKET_MAGIC && magic != PACKET_MAGIC_SWAPPED) return PACKET_ERROR | BAD_MAGIC;
        const bool swap = magic == PACKET_MAGIC_SWAPPED;
        // Bytes 4 to 7 are single-byte fields, so swapping starts at the kind word; the magic word
        // has already served its purpose.
        if (swap) swapRange(head, 8, PACKET_HEADER_SIZE, 4);
        if (head[6] != PACKET_FLOAT_FORMAT) return PACKET_ERROR | UNSUPPORTED_FLOAT_FMT;
        if (head[5] != PACKET_FORMAT) return PACKET_ERROR | UNSUPPORTED_PAC_FMT;
        *h = PacketHeader{PACKET_MAGIC,
                          head[4],
                          head[5],
                          head[6],
                          head[7],
                          packetWord(head + 8),
                          packetWord(head + 12),
                          packetWord(head + 16)};
        if (h->length % 4 != 0) return PACKET_ERROR | UNSUPPORTED_PAC_FMT;
        if (int64_t(h->length) > left - PACKET_HEADER_SIZE) return kCut;
        const int64_t n = h->length;
        if (n > r->capacity) {
            void* grown = r->payload == nullptr ? allocBytes(static_cast<size_t>(n))
                                                : reallocBytes(r->payload, static_cast<size_t>(n));
            if (grown == nullptr) return PACKET_ERROR | NO_MEMORY;
            r->payload = static_cast<unsigned char*>(grown);
            r->capacity = n;
        }
        // The payload is copied because the check swaps in place and the source bytes, possibly
        // the caller's, must stay unchanged.
        if (n > 0) std::memcpy(r->payload, s.bytes + s.offset + PACKET_HEADER_SIZE, size_t(n));
        PayloadCheck check(r->payload, n, swap);
        bool known = false;
        const ZvStatus status = checkPayload(h->kind, check, &known);
        if (status != 0) return status;
        // The offset must advance before an include is pushed; otherwise the outer stream would
        // meet the same include packet again on return.
        s.offset += PACKET_HEADER_SIZE + n;
        if (!known) continue;
        // Includes are followed here, before the filter sees a packet, so a filter on other kinds
        // does not keep the included packets out.
        if (h->kind == PAC_INCLUDE) {
            const ZvStatus pushed = pushInclude(r, reinterpret_cast<const char*>(r->payload));
            if (pushed != 0) return pushed;
            continue;
        }
        *payload = r->payload;
        r->deliveredDepth = r->depth;
        return 0;
    }
}

} // namespace

// The bytes are referenced, not copied, so the caller must keep them in place until the reader is
// closed.
ZvStatus openPacketReader(PacketReader** reader, const unsigned char* bytes, int32_t size,
                          const char* filter) {
    if (size < 0 || (size > 0 && bytes == nullptr)) {
        *reader = nullptr;
        return PACKET_ERROR | INVALID_ARGUMENT;
    }
    const ZvStatus status = newReader(reader, filter);
    if (status != 0) return status;
    (*reader)->sources[0] = Source{bytes, nullptr, size, 0, false, 0, 0};
    return 0;
}

// The file is read whole and its descriptor closed before returning, so reading packets later
// needs no open file, except while an include is loaded.
ZvStatus openPacketFile(PacketReader** reader, const char* path, const char* filter) {
    ZvStatus status = newReader(reader, filter);
    if (status != 0) return status;
    const int fd = ourOpen(path, ZB_O_RDONLY | ZB_O_BINARY, 0);
    status = fd < 0 ? PACKET_ERROR | OPEN_ERROR : loadFile(fd, &(*reader)->sources[0]);
    if (fd >= 0) ::close(fd);
    if (status != 0) {
        closePacketReader(*reader);
        *reader = nullptr;
    }
    return status;
}

void closePacketReader(PacketReader* reader) {
    if (reader == nullptr) return;
    // Entries above depth need no visit: nextRaw released them when their streams ended.
    for (int32_t d = 0; d <= reader->depth; ++d)
        if (reader->sources[d].owned != nullptr) freeBytes(reader->sources[d].owned);
    if (reader->payload != nullptr) freeBytes(reader->payload);
    freeBytes(reader);
}

ZvStatus nextPacket(PacketReader* r, PacketHeader* header, const unsigned char** payload) {
    *payload = nullptr;
    if (r->error != 0) return r->error;
    for (;;) {
        const ZvStatus status = nextRaw(r, header, payload);
        if (status != 0) {
            // Errors stick, as the position in a damaged stream is no longer meaningful. The end
            // is not stored, but a further call finds the outermost stream exhausted and reports
            // it again.
            if (status != PAC_PARSE_EOF) r->error = status;
            return status;
        }
        // Packets the filter rejects have still been checked in full, so a malformed one ends the
        // reading even when it would not have been selected.
        if (packetSelected(&r->filter, header->kind, header->value)) return 0;
    }
}

// Zero stands for the outermost stream and each nested include adds one; ask right after a
// successful nextPacket, since reading on may change it.
int32_t packetDepth(const PacketReader* reader) {
    return reader->deliveredDepth;
}
