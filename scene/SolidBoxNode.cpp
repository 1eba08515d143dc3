// A box's faces built through the engine.
#include "scene/SolidBoxNode.h"

#include "platform/rwl/rwl20.h"
#include "scene/SolidNode.h"

RwlNodeRec* CreateSolidBoxNode(const BoundingBox& box, RwlMaterialRec* material) {
    RwlNode* node = CreateSolidNode(8, 6);
    if (!node) return nullptr;
    // Corner i takes the maximum on x for bit 0, on y for bit 1, on z for bit 2.
    for (int i = 0; i < 8; ++i)
        rwlNodeAddVertex(node, i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                         i & 4 ? box.max.z : box.min.z);
    const int32_t faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                                 {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
    for (const auto& face : faces) {
        const int32_t polygon = rwlNodeAddPolygon(node, 4, face);
        if (material) rwlNodeSetPolygonMaterial(node, polygon, material);
        rwlNodeClosePolygon(node, polygon);
    }
    return node;
}
