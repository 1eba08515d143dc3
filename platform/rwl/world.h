// Worlds: the top nodes and lights that render together, and the scratch
// memory that renders and picks reuse from frame to frame.
// Defined in node_transform.cpp and world.cpp.
#pragma once

#include <vector>

#include "platform/rwl/matrix.h"
#include "platform/rwl/node.h"
#include "platform/rwl/rasteriser.h"

namespace rwl {
// A polygon corner before projection.
struct Corner {
    Vec3 p;
    Vec3 colour; // 0 to 255
    float u, v;
};
// What one render thread keeps while it draws a node, kept from frame to
// frame so that its memory is reused.
struct alignas(64) RenderLane {   // a cache line of its own: threads write their lanes at once
    std::vector<uint32_t> litKey; // which material and side the lit colour is for
    std::vector<Vec3> lit;        // lit colour of the vertex
    std::vector<std::pair<const RwlMaterialRec*, int>> keys;
    std::vector<Vec3> colours;
    std::vector<Corner> corners, clipped;
    std::vector<RasterVertex> projected;
    std::vector<std::vector<uint32_t>> bins; // per thread: polygons of this lane's slice for it
};
// One node's vertices as a render sees them: camera-space positions,
// outcodes and image positions (x, y, 1 / depth; before the near plane only),
// and per render thread the node's polygons it draws.
struct NodeVertices {
    std::vector<Vec3> view;
    std::vector<Vec3> screen;
    std::vector<uint8_t> outcode;
    std::vector<std::vector<uint32_t>> bins;
};
// Per-vertex work of one node during a render or a pick.
struct VertexScratch {
    std::vector<Vec3> world;   // positions in world space
    std::vector<Vec3> view;    // positions in camera space
    std::vector<Vec3> normals; // smooth vertex normals in world space
    std::vector<Vec3> screen;  // image x, y and 1 / depth of the vertices before the near plane
    std::vector<uint8_t> outcode;
    std::vector<Vec3> faceNormals;
    std::vector<RenderLane> lanes;   // one per render thread
    std::vector<NodeVertices> nodes; // the nodes a render holds before the pool draws them
};
} // namespace rwl

struct RwlWorldRec {
    std::vector<RwlNode*> nodes;
    std::vector<RwlLight*> lights;
    rwl::VertexScratch scratch;
};

namespace rwl {
void removeTopNode(RwlWorld* world, RwlNode* node);
void removeLight(RwlWorld* world, RwlLight* light);
} // namespace rwl

namespace rwl {
// Visits every node under the world's top nodes with its transform to
// camera space (its own transform, then its parents', then the view).
template <class Visit> void visitNodes(RwlNode* node, const Mat4& parentToCamera, Visit& visit) {
    const Mat4 toCamera = multiply(node->transform, parentToCamera);
    visit(*node, toCamera);
    for (RwlNode* child : node->children)
        visitNodes(child, toCamera, visit);
}
template <class Visit> void visitWorld(RwlWorldRec& world, const Mat4& view, Visit& visit) {
    for (RwlNode* node : world.nodes)
        visitNodes(node, view, visit);
}

// Camera-space positions and polygon normals of one node. A polygon's normal
// points to its front: the side from which its vertices run counter-clockwise
// in the image (camera space has +x to the right, +y up, +z ahead).
void transformNode(const RwlNodeRec& node, const Mat4& toCamera, VertexScratch& scratch);
Vec3 polygonNormal(const RwlNodeRec& node, const Polygon& polygon, const std::vector<Vec3>& at);
// The node's normals in its own space, made again when its geometry changed.
const ObjectNormals& objectNormals(const RwlNodeRec& node);
} // namespace rwl
