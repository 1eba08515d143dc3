// Walks over the instance tree. Children are linked newest first, so both
// walks visit the most recently pushed child first.
#include "renderer/core/InstMarker.h"

// The node, then each child's subtree.
ZvStatus ourTraverse(Renderer* renderer, InstMarker* node, InstVisit visit, void* user) {
    if (visit != nullptr) {
        const ZvStatus status = visit(renderer, node, user);
        if (status != 0) return status;
    }
    for (InstMarker* child = node->firstChild; child != nullptr; child = child->nextSibling) {
        const ZvStatus status = ourTraverse(renderer, child, visit, user);
        if (status != 0) return status;
    }
    return 0;
}

// Each child's subtree, then the node.
ZvStatus appTraverse(Renderer* renderer, InstMarker* node, InstVisit visit, void* user) {
    for (InstMarker* child = node->firstChild; child != nullptr; child = child->nextSibling) {
        const ZvStatus status = appTraverse(renderer, child, visit, user);
        if (status != 0) return status;
    }
    return visit != nullptr ? visit(renderer, node, user) : 0;
}
