// Nodes: the engine's scene graph, with a transform, children and geometry.
#pragma once

#include <vector>

#include "platform/rwl/matrix.h"

namespace rwl {
struct Polygon {
    uint32_t first; // index of its first vertex number in the node's index list
    uint32_t count; // vertices in the polygon
    RwlMaterial* material;
    int32_t options;
    bool closed; // the caller has finished it; open polygons are drawn as well
};
struct TexCoord {
    float u, v;
};
// Normals of a node's geometry in its own space, made again only when the
// geometry changed: each polygon's normal (twice its area along it, pointing
// to its front) and, per vertex, the sum of the normals of the smooth
// polygons that use it. Valid while version equals the node's geometry
// version.
struct ObjectNormals {
    uint64_t version = ~uint64_t(0);
    std::vector<Vec3> faces;
    std::vector<Vec3> vertexSums;
};
} // namespace rwl

struct RwlNodeRec {
    RwlWorld* world = nullptr; // set while the node is a top node of a world
    RwlNode* parent = nullptr;
    std::vector<RwlNode*> children;
    void* owner = nullptr;
    int32_t flags = 0;
    rwl::Mat4 transform = rwl::identity();
    std::vector<rwl::Vec3> positions;
    std::vector<rwl::TexCoord> texCoords; // (0, 0) until set
    std::vector<uint32_t> indices;        // 0-based vertex indices of all polygons
    std::vector<rwl::Polygon> polygons;
    uint64_t geometryVersion = 0; // counts changes of positions, polygons and their options
    mutable rwl::ObjectNormals normals;
};

namespace rwl {
// Takes the node out of its parent's child list (not out of a world).
void unlinkFromParent(RwlNode* node);
} // namespace rwl
