// Nodes: hierarchy, owner, vertices and polygons.
#include "platform/rwl/node.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "platform/rwl/test_support.h"
#include "platform/rwl/world.h"

namespace rwl {
// Builds trees of nodes and the geometry each one carries. A node has at most one parent, and the
// parent pointer and the parent's child list are changed together. Vertices are added first, then
// polygons that name them; callers count both from 1, while the arrays count from 0. A node that
// has a world is passed to rwl::removeTopNode before it gains a parent or is destroyed.
void unlinkFromParent(RwlNode* node) {
    if (!node->parent) return;
    auto& siblings = node->parent->children;
    // std::remove closes the gap and erase cuts off the leftover tail, so the other children keep
    // their order.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    node->parent = nullptr;
}
} // namespace rwl

namespace {
constexpr size_t kLargestReservation = size_t(1) << 20;

// Destroys a node and the children it still holds, deepest first.
void destroyTree(RwlNode* node) {
    for (RwlNode* child : node->children) {
        // Clears the link directly because unlinkFromParent would erase from the very list this
        // loop is walking.
        child->parent = nullptr;
        destroyTree(child);
    }
    node->children.clear();
    // Has to run while the node still exists, since the world is handed its pointer.
    if (node->world) rwl::removeTopNode(node->world, node);
    std::unique_ptr<RwlNodeRec> owned(node);
}

// Turns a polygon number into its element: 1 is element 0, and 0, negative or too large numbers
// give null. The pointer holds only until the next polygon is added, as the vector may move.
rwl::Polygon* findPolygon(RwlNode* node, int32_t polygon) {
    if (!node || polygon < 1 || static_cast<size_t>(polygon) > node->polygons.size())
        return nullptr;
    return &node->polygons[static_cast<size_t>(polygon) - 1];
}
} // namespace

extern "C" {

// Creation and destruction
RwlNode* rwlCreateNode(int32_t vertexCapacity, int32_t polygonCapacity) {
    rwl::logCallArgs("rwlCreateNode", vertexCapacity, polygonCapacity);
    if (vertexCapacity < 0 || polygonCapacity < 0 || rwl::shouldFail("rwlCreateNode"))
        return nullptr;
    // The capacities are hints: room beyond a million grows as it is used.
    const size_t vertices = std::min<size_t>(size_t(vertexCapacity), kLargestReservation);
    const size_t polygons = std::min<size_t>(size_t(polygonCapacity), kLargestReservation);
    try {
        auto node = std::make_unique<RwlNodeRec>();
        node->positions.reserve(vertices);
        node->texCoords.reserve(vertices);
        node->polygons.reserve(polygons);
        // Reserves three corners per polygon; polygons with more corners make the list grow. The
        // cap was applied before the multiplication, so this asks for at most 3 * 2^20 entries.
        node->indices.reserve(polygons * 3);
        return node.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void rwlDestroyNode(RwlNode* node) {
    rwl::logCall("rwlDestroyNode()");
    if (!node) return;
    // destroyTree does not touch the parent's list, so the node must leave it first or the parent
    // would keep a dangling pointer.
    rwl::unlinkFromParent(node);
    destroyTree(node);
}

int rwlNodeSetFlags(RwlNode* node, int32_t flags) {
    rwl::logCallArgs("rwlNodeSetFlags", flags);
    if (!node || rwl::shouldFail("rwlNodeSetFlags")) return 0;
    node->flags = flags;
    return 1;
}

int32_t rwlNodeGetFlags(RwlNode* node) {
    rwl::logCall("rwlNodeGetFlags()");
    return node ? node->flags : 0;
}

// Hierarchy
int rwlNodeAddChild(RwlNode* parent, RwlNode* child) {
    rwl::logCall("rwlNodeAddChild()");
    if (!parent || !child || rwl::shouldFail("rwlNodeAddChild")) return 0;
    for (RwlNode* up = parent; up; up = up->parent)
        if (up == child) return 0; // would make a cycle
    // The refusals above come before any change, so a refused child stays where it was. An
    // accepted one leaves its old place first; adding it again to the same parent moves it to the
    // end.
    if (child->world) rwl::removeTopNode(child->world, child);
    rwl::unlinkFromParent(child);
    parent->children.push_back(child);
    child->parent = parent;
    return 1;
}

RwlNode* rwlNodeGetParent(RwlNode* node) {
    rwl::logCall("rwlNodeGetParent()");
    return node ? node->parent : nullptr;
}

int rwlNodeDetach(RwlNode* node) {
    rwl::logCall("rwlNodeDetach()");
    if (!node || rwl::shouldFail("rwlNodeDetach")) return 0;
    // The node keeps its own children and is not freed. Without a parent nothing changes and the
    // answer is still 1.
    rwl::unlinkFromParent(node);
    return 1;
}

int rwlNodeSetOwner(RwlNode* node, void* owner) {
    rwl::logCall("rwlNodeSetOwner()");
    if (!node) return 0;
    // The pointer is only stored and handed back; destroying the node does not free what it points
    // to.
    node->owner = owner;
    return 1;
}

void* rwlNodeGetOwner(RwlNode* node) {
    rwl::logCall("rwlNodeGetOwner()");
    return node ? node->owner : nullptr;
}

// Geometry. Vertex and polygon calls come in large numbers, so their log
// entries carry only numbers.
int32_t rwlNodeAddVertex(RwlNode* node, float x, float y, float z) {
    rwl::logCall("rwlNodeAddVertex()");
    // The size limit keeps the returned number within int32_t. Numbers start at 1, which leaves 0
    // free to mean failure.
    if (!node || rwl::shouldFail("rwlNodeAddVertex") || node->positions.size() >= 0x7fffffffu)
        return 0;
    try {
        node->positions.push_back({x, y, z});
        node->texCoords.push_back({0.0f, 0.0f});
        ++node->geometryVersion;
    } catch (const std::bad_alloc&) {
        // If only the second push failed, there is one position too many. Cutting back keeps both
        // arrays the same length, which rwlNodeSetVertexUV relies on.
        node->positions.resize(node->texCoords.size());
        return 0;
    }
    return static_cast<int32_t>(node->positions.size());
}

int rwlNodeSetVertexUV(RwlNode* node, int32_t vertex, float u, float v) {
    rwl::logCallArgs("rwlNodeSetVertexUV", vertex);
    if (!node || vertex < 1 || static_cast<size_t>(vertex) > node->positions.size()) return 0;
    node->texCoords[static_cast<size_t>(vertex) - 1] = {u, v};
    return 1;
}

int32_t rwlNodeAddPolygon(RwlNode* node, int32_t count, const int32_t* vertices) {
    rwl::logCallArgs("rwlNodeAddPolygon", count);
    if (!node || !vertices || count < 3 || rwl::shouldFail("rwlNodeAddPolygon") ||
        node->polygons.size() >= 0x7fffffffu)
        return 0;
    const size_t vertexCount = node->positions.size();
    // Checks every corner before storing any, so a refused polygon leaves the node unchanged.
    for (int32_t i = 0; i < count; ++i)
        if (vertices[i] < 1 || static_cast<size_t>(vertices[i]) > vertexCount)
            return 0; // names a vertex the node does not have: skipped
    // All polygons share one index list, and each records where its run starts: after a triangle
    // and a quad, the next begins at 7.
    rwl::Polygon polygon{static_cast<uint32_t>(node->indices.size()), static_cast<uint32_t>(count),
                         nullptr, 0, false};
    try {
        for (int32_t i = 0; i < count; ++i)
            node->indices.push_back(static_cast<uint32_t>(vertices[i] - 1));
        node->polygons.push_back(polygon);
        ++node->geometryVersion;
    } catch (const std::bad_alloc&) {
        // polygon.first is the list's length before this call, so this drops whatever corners were
        // already added.
        node->indices.resize(polygon.first);
        return 0;
    }
    return static_cast<int32_t>(node->polygons.size());
}

int rwlNodeSetPolygonMaterial(RwlNode* node, int32_t polygon, RwlMaterial* material) {
    rwl::logCallArgs("rwlNodeSetPolygonMaterial", polygon);
    rwl::Polygon* p = findPolygon(node, polygon);
    if (!p) return 0;
    // The node does not own the material, so it must outlive its use by the polygon.
    p->material = material;
    return 1;
}

int rwlNodeSetPolygonOption(RwlNode* node, int32_t polygon, int32_t option) {
    rwl::logCallArgs("rwlNodeSetPolygonOption", polygon, option);
    rwl::Polygon* p = findPolygon(node, polygon);
    if (!p) return 0;
    // Options add up: 1 and then 2 give 3, and no call here takes one away.
    p->options |= option;
    ++node->geometryVersion;
    return 1;
}

int rwlNodeClosePolygon(RwlNode* node, int32_t polygon) {
    rwl::logCallArgs("rwlNodeClosePolygon", polygon);
    rwl::Polygon* p = findPolygon(node, polygon);
    if (!p) return 0;
    p->closed = true;
    return 1;
}

} // extern "C"
