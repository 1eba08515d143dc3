// Engine nodes for the real-time path.
#include "scene/SolidNode.h"

#include "platform/rwl/rwl20.h"

RwlNodeRec* CreateSolidNode(int32_t vertices, int32_t polygons) {
    RwlNode* node = rwlCreateNode(vertices, polygons);
    if (node) rwlNodeSetFlags(node, RWL_NODE_PART);
    return node;
}
