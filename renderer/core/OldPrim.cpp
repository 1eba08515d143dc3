// Old-interface primitives: polygons from the application or a PolyList.
#include "renderer/core/OldPrim.h"

#include <cstring>

#include "renderer/core/InstPrimData.h"
#include "renderer/core/PolyList.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Callback answers are compared with this one value: an answer below 0 aborts the expansion, and a
// positive one means that nothing was delivered.
constexpr int32_t kDelivered = 0;
// A vertex buffer starts at 6 vertices and grows by 6, so its capacity runs 6, 12, 18 and so on.
constexpr int32_t kFirstVertices = 6;
constexpr int32_t kMoreVertices = 6;
// The polygon record keeps its floats per vertex in 16 signed bits, so a wider vertex could not be
// stored.
constexpr int32_t kMaxFloats = 0x7FFF;

// One source of polygons: the application's callbacks or a PolyList, behind
// the same four questions.
class PolySource {
  public:
    // list_ is set in mode 2 alone, and the methods branch on it instead of on the mode. A mode 2
    // record with null geometry would therefore fall through to the application's callbacks, which
    // is why oldIntfExpand turns it away first.
    PolySource(Renderer* renderer, const OldIfaceData* data)
        : renderer_(renderer), geometry_(data->geometry),
          list_(data->mode == OLD_IFACE_POLY_LIST ? static_cast<PolyList*>(data->geometry)
                                                  : nullptr) {}

    int32_t begin() {
        if (list_ != nullptr) return polyListBegin(renderer_, list_);
        return renderer_->geomBegin(renderer_->appPointer, geometry_, nullptr);
    }
    // The handle delivered here becomes the current polygon for polyInfo and nextVertex, so the
    // calls go nextPoly, polyInfo, then nextVertex until it stops delivering.
    int32_t nextPoly(int32_t* flags, int32_t* attribute) {
        if (list_ != nullptr) {
            PolyListPoly* polygon = nullptr;
            const int32_t answer =
                polyListNextPoly(renderer_, list_, nullptr, &polygon, flags, attribute);
            polygon_ = polygon;
            return answer;
        }
        AppGeomPoly query{polygon_, nullptr, 0, 0};
        const int32_t answer = renderer_->geomNextPoly(renderer_->appPointer, geometry_, &query);
        polygon_ = query.polygon;
        *flags = query.flags;
        *attribute = query.attribute;
        return answer;
    }
    int32_t polyInfo(int32_t* layout, int32_t* floatsPerVertex) {
        if (list_ != nullptr)
            return polyListPolyInfo(renderer_, list_, static_cast<PolyListPoly*>(polygon_), layout,
                                    floatsPerVertex);
        AppGeomPolyInfo query{polygon_, 0, 0};
        const int32_t answer = renderer_->geomPolyInfo(renderer_->appPointer, geometry_, &query);
        *layout = query.layout;
        *floatsPerVertex = query.floatsPerVertex;
        return answer;
    }
    int32_t nextVertex(float* target) {
        if (list_ != nullptr)
            return polyListNextVertex(renderer_, list_, static_cast<PolyListPoly*>(polygon_),
                                      target);
        AppGeomVertex query{polygon_, target};
        return renderer_->geomNextVertex(renderer_->appPointer, geometry_, &query);
    }

  private:
    Renderer* renderer_;
    void* geometry_;
    PolyList* list_;
    void* polygon_ = nullptr;
};

// The vertex buffer of an expansion: capacity vertices of floats each,
// counted, freed with the expansion.
class VertexBuffer {
  public:
    ~VertexBuffer() { freeBytes(floats_); }
    VertexBuffer() = default;
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    // Room for one more vertex of k floats after count vertices.
    float* slot(int32_t count, int32_t k) {
        // Stored vertices are found by multiples of k, so k must stay the same from a polygon's
        // first vertex to its last; a new width may come only with count 0.
        if (floats_ == nullptr || k > floatsPerVertex_ || count >= capacity_) {
            const int32_t capacity = floats_ == nullptr   ? kFirstVertices
                                     : count >= capacity_ ? capacity_ + kMoreVertices
                                                          : capacity_;
            const int32_t width = k > floatsPerVertex_ ? k : floatsPerVertex_;
            const size_t bytes =
                sizeof(float) * static_cast<size_t>(capacity) * static_cast<size_t>(width);
            // The block may move here, so a pointer from an earlier call is stale and floats() is
            // read after the last vertex. If growing fails, floats_ still holds the old block and
            // the destructor frees it.
            void* grown = floats_ == nullptr ? allocBytes(bytes) : reallocBytes(floats_, bytes);
            if (grown == nullptr) return nullptr;
            floats_ = static_cast<float*>(grown);
            capacity_ = capacity;
            floatsPerVertex_ = width;
        }
        // Vertices are packed k floats apart even when the buffer is wider, so that addPolygon can
        // copy them as one run: with k = 5, vertex 2 starts at float 10.
        return floats_ + static_cast<size_t>(count) * k;
    }
    const float* floats() const { return floats_; }

  private:
    float* floats_ = nullptr;
    int32_t capacity_ = 0;
    int32_t floatsPerVertex_ = 0;
};

// The polygon primitive of the collected vertices, added to the renderer.
ZvStatus addPolygon(Renderer* renderer, Prim* source, const float* vertices, int32_t count,
                    int32_t k, int32_t layout, int32_t flags, int32_t attribute) {
    Prim* polygon = nullptr;
    ZvStatus status = createPolygonPrim(source->primClass->libContext, count, k, &polygon);
    if (status != 0) return status;
    auto* data = static_cast<PolyData*>(polygon->data);
    std::memcpy(data->vertices, vertices, sizeof(float) * static_cast<size_t>(count) * k);
    data->layout = static_cast<int16_t>(layout);
    data->polyFlags = flags;
    data->attribute = static_cast<int16_t>(attribute);
    if ((flags & POLY_REVERSED) != 0) polygon->flags |= PRIM_REVERSED;
    polygon->flags |= (source->flags & PRIM_SHADOW_FACE) | PRIM_RENDERER_MADE | PRIM_EXPANDED;
    status = renderer->addPrim(renderer, polygon, nullptr);
    // A polygon that addPrim refused is freed here only while nothing holds a reference to it;
    // otherwise its holder is left to release it.
    if (status != 0 && polygon->header.refCount <= 0) freePrim(polygon);
    return status;
}

// Runs during static initialisation and installs the two operations in the class template; the
// constant exists only for that effect.
[[maybe_unused]] const bool kRegistered = [] {
    PrimClass* c = builtInPrimClass(PRIM_OLD_INTERFACE);
    c->expand = oldIntfExpand;
    c->createData = newOldIntfPrimData;
    return true;
}();

} // namespace

ZvStatus newOldIntfPrimData(LibContext* /*context*/, void* argument, void** data) {
    *data = nullptr;
    const auto* given = static_cast<const OldIfaceData*>(argument);
    // Without an argument the record gets mode 0, which oldIntfExpand treats as nothing to expand.
    OldIfaceData* made = given != nullptr ? newOldIfaceData(given->mode, given->geometry)
                                          : newOldIfaceData(0, nullptr);
    if (made == nullptr) return NO_MEMORY;
    *data = made;
    return 0;
}

// Reads polygon after polygon. A polygon that cannot make a face (fewer than
// three vertices, or fewer floats than its layout names) ends the expansion
// with its status; the polygons added before it stay with the renderer.
ZvStatus oldIntfExpand(Renderer* renderer, Prim* prim) {
    const auto* data = static_cast<const OldIfaceData*>(prim->data);
    if (data == nullptr ||
        (data->mode != OLD_IFACE_APP_GEOMETRY && data->mode != OLD_IFACE_POLY_LIST) ||
        (data->mode == OLD_IFACE_POLY_LIST && data->geometry == nullptr))
        return 0;
    PolySource source(renderer, data);
    int32_t answer = source.begin();
    if (answer < 0) return TERMINATE;
    if (answer != kDelivered) return 0;
    // One buffer serves the whole expansion, each polygon overwriting the one before, since
    // addPolygon copies the vertices out.
    VertexBuffer buffer;
    for (;;) {
        int32_t flags = 0;
        int32_t attribute = 0;
        answer = source.nextPoly(&flags, &attribute);
        if (answer < 0) return TERMINATE;
        if (answer != kDelivered) return 0;
        int32_t layout = 0;
        int32_t k = 0;
        answer = source.polyInfo(&layout, &k);
        if (answer < 0) return TERMINATE;
        // nextPoly has already announced this polygon, so a refusal to describe it counts as bad
        // geometry and not as the end of the list.
        if (answer != kDelivered) return DEGENERATE_GEOMETRY;
        if (k < cntPLVrtVars(layout) || k > kMaxFloats) return BAD_NUM_VARS;
        int32_t count = 0;
        for (;;) {
            // The slot is made before the source is asked, so a polygon of exactly 6 vertices
            // already grows the buffer to 12 for the call that answers no more.
            float* target = buffer.slot(count, k);
            if (target == nullptr) return NO_MEMORY;
            answer = source.nextVertex(target);
            if (answer < 0) return TERMINATE;
            if (answer != kDelivered) break;
            ++count;
        }
        // The upper limit comes from the 16-bit vertex count of the polygon record.
        if (count < 3 || count > 0x7FFF) return DEGENERATE_GEOMETRY;
        const ZvStatus status =
            addPolygon(renderer, prim, buffer.floats(), count, k, layout, flags, attribute);
        if (status != 0) return status;
    }
}
