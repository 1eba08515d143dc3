// Edge matching and extrusion of shadow-volume sides.
#include "renderer/scanline/ShadowEdges.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "renderer/scanline/GrowArray.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Collects polygon edges in a table where opposite uses cancel, then turns what remains into quads
// stretched away from the light. Each polygon edge is reduced to two position indices, found or
// added through one hash, and a second hash finds the edge record by description and index pair.
// Both hashes use linear probing and grow through the same routine. The table must start zeroed,
// and all polygons must be added before the quads are built, since a later one may still cancel an
// edge.
constexpr float kNoHit = 1e20f;

// Combines v into h and scrambles every bit, so that the low bits the
// table masks with depend on all of the inputs.
uint32_t mix(uint32_t h, uint32_t v) {
    h ^= v + 0x9e3779b9u + (h << 6) + (h >> 2);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// -0 and +0 are equal positions, so they hash alike.
uint32_t floatBits(float f) {
    const float folded = f == 0.0f ? 0.0f : f;
    uint32_t bits = 0;
    std::memcpy(&bits, &folded, 4);
    return bits;
}

uint32_t positionHash(const float* p) {
    return mix(mix(mix(0, floatBits(p[0])), floatBits(p[1])), floatBits(p[2]));
}

uint32_t edgeHash(int32_t description, int32_t a, int32_t b) {
    // Ordering the two indices gives both directions of an edge the same hash, so a reversed use
    // lands on the same probe chain.
    const int32_t lo = a < b ? a : b;
    const int32_t hi = a < b ? b : a;
    return mix(mix(mix(0, uint32_t(description)), uint32_t(lo)), uint32_t(hi));
}

// A hash of slots twice the size of the items it indexes, rebuilt on growth.
bool rehash(int32_t*& slots, int32_t& slotCount, int32_t items,
            uint32_t (*hashOf)(const EdgeTable*, int32_t), const EdgeTable* table) {
    // Keeping the table less than half full guarantees an empty slot, which is what ends every
    // probe loop. With 2048 slots, the 1024th item makes it grow to 4096.
    if (int64_t(items) * 2 < slotCount) return true;
    // The size stays a power of two, because n - 1 serves as the bit mask.
    int64_t n = slotCount == 0 ? 2048 : int64_t(slotCount) * 2;
    while (n <= int64_t(items) * 2)
        n *= 2;
    if (n > 0x20000000) return false;
    auto* fresh = static_cast<int32_t*>(allocBytes(size_t(n) * sizeof(int32_t)));
    if (fresh == nullptr) return false;
    std::memset(fresh, 0, size_t(n) * sizeof(int32_t));
    const auto mask = uint32_t(n - 1);
    // Old entries are placed by hashing their items again, so those must already be stored in the
    // table. The item about to be added is in no slot yet and is not read. The old slots are freed
    // only after the new ones exist, so a failure leaves the table as it was.
    for (int32_t i = 0; i < slotCount; ++i) {
        const int32_t item = slots[i] - 1;
        if (item < 0) continue;
        uint32_t at = hashOf(table, item) & mask;
        while (fresh[at] != 0)
            at = (at + 1) & mask;
        fresh[at] = item + 1;
    }
    if (slots != nullptr) freeBytes(slots);
    slots = fresh;
    slotCount = int32_t(n);
    return true;
}

uint32_t hashOfPosition(const EdgeTable* t, int32_t i) {
    return positionHash(t->positions + 3 * i);
}

uint32_t hashOfEdge(const EdgeTable* t, int32_t i) {
    const ShadowEdge& e = t->edges[i];
    return edgeHash(e.description, e.first, e.second);
}

// The index of the position, added when new; *existed tells which. -1 when
// out of memory.
int32_t findOrAddPosition(EdgeTable* t, const float* p, bool* existed) {
    // Growing comes before probing, because a rebuild changes the mask and would make the slot
    // found below stale.
    if (!rehash(t->positionSlots, t->positionSlotCount, t->positionCount + 1, hashOfPosition, t))
        return -1;
    const auto mask = uint32_t(t->positionSlotCount - 1);
    uint32_t at = positionHash(p) & mask;
    for (; t->positionSlots[at] != 0; at = (at + 1) & mask) {
        const int32_t i = t->positionSlots[at] - 1;
        const float* q = t->positions + 3 * i;
        if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) {
            *existed = true;
            return i;
        }
    }
    // Room is counted in floats here, three for each position.
    if (!growArray(t->positions, t->positionRoom, 3 * (t->positionCount + 1), 3000, 1500))
        return -1;
    std::memcpy(t->positions + 3 * t->positionCount, p, 3 * sizeof(float));
    t->positionSlots[at] = t->positionCount + 1;
    *existed = false;
    return t->positionCount++;
}

// The first record of the description joining a and b either way, or -1.
int32_t findEdge(const EdgeTable* t, int32_t description, int32_t a, int32_t b) {
    // Without slots the mask would be all ones and the array null.
    if (t->edgeSlotCount == 0) return -1;
    const auto mask = uint32_t(t->edgeSlotCount - 1);
    for (uint32_t at = edgeHash(description, a, b) & mask; t->edgeSlots[at] != 0;
         at = (at + 1) & mask) {
        const int32_t i = t->edgeSlots[at] - 1;
        const ShadowEdge& e = t->edges[i];
        if (e.description == description &&
            ((e.first == a && e.second == b) || (e.first == b && e.second == a)))
            return i;
    }
    return -1;
}

ZvStatus addEdge(EdgeTable* t, const float* p0, const float* p1, int32_t description) {
    // Uses the same exact comparison as the position lookup, so an edge never joins an index to
    // itself.
    if (p0[0] == p1[0] && p0[1] == p1[1] && p0[2] == p1[2]) return 0;
    bool had0 = false, had1 = false;
    const int32_t a = findOrAddPosition(t, p0, &had0);
    if (a < 0) return NO_MEMORY;
    const int32_t b = findOrAddPosition(t, p1, &had1);
    if (b < 0) return NO_MEMORY;
    // If either end is new, no earlier edge can have used it, so the search is skipped.
    if (had0 && had1) {
        const int32_t i = findEdge(t, description, a, b);
        if (i >= 0) {
            ShadowEdge& e = t->edges[i];
            // A second polygon running b to a takes the count from 1 to 0 and the edge vanishes;
            // one running a to b again makes it 2. The record stays at 0 and can be counted up
            // again later. Edges of different descriptions have separate records and never cancel.
            e.count += e.first == a ? 1 : -1;
            return 0;
        }
    }
    if (!growArray(t->edges, t->edgeRoom, t->edgeCount + 1, 1000, 500)) return NO_MEMORY;
    if (!rehash(t->edgeSlots, t->edgeSlotCount, t->edgeCount + 1, hashOfEdge, t)) return NO_MEMORY;
    // The count rises only after both the array and the hash have room, so a failed growth leaves
    // no half-made record.
    const int32_t i = t->edgeCount++;
    t->edges[i] = ShadowEdge{1, description, a, b};
    // A pair has at most one record: one is made only when none was found.
    const auto mask = uint32_t(t->edgeSlotCount - 1);
    uint32_t at = edgeHash(description, a, b) & mask;
    while (t->edgeSlots[at] != 0)
        at = (at + 1) & mask;
    t->edgeSlots[at] = i + 1;
    return 0;
}

void sub(const float* a, const float* b, float* out) {
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}

} // namespace

// Edges added before a failure stay in the table.
ZvStatus addPolygonEdges(EdgeTable* t, const float* v, int32_t count, int32_t stride,
                         int32_t description) {
    if (count < 3 || v == nullptr || stride < 3) return DEGENERATE_GEOMETRY;
    for (int32_t j = 0; j < count; ++j) {
        const float* p0 = v + int64_t(j) * stride;
        const float* p1 = v + int64_t((j + 1) % count) * stride;
        const ZvStatus status = addEdge(t, p0, p1, description);
        if (status != 0) return status;
    }
    return 0;
}

void freeEdgeTable(EdgeTable* t) {
    for (void* p : {static_cast<void*>(t->edges), static_cast<void*>(t->positions),
                    static_cast<void*>(t->positionSlots), static_cast<void*>(t->edgeSlots)})
        if (p != nullptr) freeBytes(p);
    *t = EdgeTable{};
}

void extrudePoint(const float* p, const float* l, float h, float* far) {
    // With P = (0, 0, 10), L = (0, 0, 1) and h = 100, only z gives a distance, t = 110, and the
    // far point is (0, 0, -100). An all-zero L leaves the far point at P.
    float t = kNoHit;
    for (int a = 0; a < 3; ++a) {
        float along = kNoHit;
        if (l[a] > 0.0f)
            along = (h + p[a]) / l[a];
        else if (l[a] < 0.0f)
            along = (p[a] - h) / l[a];
        if (along < t) t = along;
    }
    for (int a = 0; a < 3; ++a)
        far[a] = p[a] - t * l[a];
}

ZvStatus buildSideQuads(const EdgeTable* t, float h, LightDirection direction, void* data,
                        SideQuad* quads, int32_t max, int32_t* count) {
    *count = 0;
    // Past every position, so that each edge extrudes some way.
    for (int32_t i = 0; i < 3 * t->positionCount; ++i) {
        // A coordinate of 50000 raises an h of 64000 to 100000. The inputs are scanned first so
        // that all edges share one final h.
        const float extent = 2.0f * std::fabs(t->positions[i]);
        if (extent > h) h = extent;
    }
    for (int32_t i = 0; i < t->edgeCount; ++i) {
        const ShadowEdge& e = t->edges[i];
        if (e.count == 0) continue;
        const float* p0 = t->positions + 3 * e.first;
        const float* p1 = t->positions + 3 * e.second;
        float l0[3] = {0, 0, 0}, l1[3] = {0, 0, 0};
        ZvStatus status = direction(data, e.description, p0, l0);
        if (status == 0) status = direction(data, e.description, p1, l1);
        if (status != 0) return status;
        float f0[3], f1[3], edge[3];
        extrudePoint(p0, l0, h, f0);
        extrudePoint(p1, l1, h, f1);
        // A negative count means the remaining uses run from second to first, so the edge vector
        // is reversed, and with it the normal.
        if (e.count < 0)
            sub(p1, p0, edge);
        else
            sub(p0, p1, edge);
        // The normal is L x edge. For L = (0, 0, 1) and one use from (0, 0, 0) to (1, 0, 0), the
        // edge vector is (-1, 0, 0) and the normal (0, -1, 0), away from a caster lying on the +y
        // side.
        float n[3] = {l0[1] * edge[2] - l0[2] * edge[1], l0[2] * edge[0] - l0[0] * edge[2],
                      l0[0] * edge[1] - l0[1] * edge[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // An edge parallel to the light sweeps no area, so it gets no quad; a NaN length is
        // dropped too.
        if (!(length > 0.0f)) continue;
        for (float& c : n)
            c /= length;
        const float* order[4] = {p0, f0, f1, p1};
        // This is the opposite winding of the same four points, keeping the corner order in step
        // with the reversed normal.
        if (e.count < 0) {
            order[0] = f0;
            order[1] = p0;
            order[2] = p1;
            order[3] = f1;
        }
        const int32_t copies = e.count < 0 ? -e.count : e.count;
        for (int32_t c = 0; c < copies; ++c) {
            // Counting goes on past max without writing, so a call with max 0 measures the room
            // needed.
            if (*count < max) {
                SideQuad& q = quads[*count];
                for (int k = 0; k < 4; ++k)
                    std::memcpy(q.corners[k], order[k], 3 * sizeof(float));
                std::memcpy(q.normal, n, sizeof n);
                q.description = e.description;
            }
            ++*count;
        }
    }
    return 0;
}
