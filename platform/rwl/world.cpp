// Worlds: top nodes and lights.
#include "platform/rwl/world.h"

#include <algorithm>
#include <memory>

#include "platform/rwl/light.h"
#include "platform/rwl/node.h"
#include "platform/rwl/test_support.h"

namespace rwl {
// Undoes both halves of the link, the world's list entry and the node's back pointer, which must
// always agree. The node itself stays alive and the others keep their order. The caller makes sure
// that world is the one the node is in.
void removeTopNode(RwlWorld* world, RwlNode* node) {
    auto& nodes = world->nodes;
    nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
    node->world = nullptr;
}

void removeLight(RwlWorld* world, RwlLight* light) {
    auto& lights = world->lights;
    lights.erase(std::remove(lights.begin(), lights.end(), light), lights.end());
    light->world = nullptr;
}
} // namespace rwl

extern "C" {

RwlWorld* rwlCreateWorld(void) {
    rwl::logCall("rwlCreateWorld()");
    if (rwl::shouldFail("rwlCreateWorld")) return nullptr;
    return new RwlWorldRec;
}

// The back pointers are cleared before the world is freed; otherwise a later rwlWorldAddNode or
// rwlWorldAddLight would try to take the node or light off a world that no longer exists.
void rwlDestroyWorld(RwlWorld* world) {
    rwl::logCall("rwlDestroyWorld()");
    if (!world) return;
    for (RwlNode* node : world->nodes)
        node->world = nullptr;
    for (RwlLight* light : world->lights)
        light->world = nullptr;
    std::unique_ptr<RwlWorldRec> owned(world);
}

// A node in a world is a top node: it leaves its parent node, and any other world.
int rwlWorldAddNode(RwlWorld* world, RwlNode* node) {
    rwl::logCall("rwlWorldAddNode()");
    if (!world || !node || rwl::shouldFail("rwlWorldAddNode")) return 0;
    // Adding again succeeds without a second list entry, so a node is listed once.
    if (node->world == world) return 1;
    if (node->world) rwl::removeTopNode(node->world, node);
    rwl::unlinkFromParent(node);
    world->nodes.push_back(node);
    node->world = world;
    return 1;
}

int rwlWorldRemoveNode(RwlWorld* world, RwlNode* node) {
    rwl::logCall("rwlWorldRemoveNode()");
    // A node held by another world, or by none, answers 0 and is left as it was.
    if (!world || !node || node->world != world || rwl::shouldFail("rwlWorldRemoveNode")) return 0;
    rwl::removeTopNode(world, node);
    return 1;
}

int rwlWorldAddLight(RwlWorld* world, RwlLight* light) {
    rwl::logCall("rwlWorldAddLight()");
    if (!world || !light || rwl::shouldFail("rwlWorldAddLight")) return 0;
    if (light->world == world) return 1;
    // A light belongs to one world at a time, so it leaves the old list before it joins the new
    // one.
    if (light->world) rwl::removeLight(light->world, light);
    world->lights.push_back(light);
    light->world = world;
    return 1;
}

} // extern "C"
