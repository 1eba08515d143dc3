// Global memory blocks.
#include <stdexcept>
#include <vector>

#include "platform/win32/handle_table.h"
#include "platform/win32/win32_memory.h"

using namespace qlowin;

namespace {
struct GlobalBlock {
    std::vector<uint8_t> bytes;
    bool movable = false;
    UINT locks = 0;
};
std::shared_ptr<GlobalBlock> lookupBlock(HGLOBAL block) {
    return lookup<GlobalBlock>(block, HandleKind::GlobalMemory);
}
} // namespace

extern "C" HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    try {
        auto block = std::make_shared<GlobalBlock>();
        // The resize zero-fills the block whatever the flags say. It throws bad_alloc when memory
        // runs out and length_error when the size is beyond what a vector can hold; both become a
        // null handle.
        block->bytes.resize(bytes);
        block->movable = (flags & GMEM_MOVEABLE) != 0;
        return issueHandle(HandleKind::GlobalMemory, block);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
}

extern "C" void* GlobalLock(HGLOBAL handle) {
    auto block = lookupBlock(handle);
    if (!block || block->bytes.empty()) return nullptr;
    // Only movable blocks count their locks, and the count stops at GMEM_LOCKCOUNT.
    if (block->movable && block->locks < GMEM_LOCKCOUNT) ++block->locks;
    // The bytes are not resized after GlobalAlloc, so each lock of a block gives the same pointer.
    return block->bytes.data();
}

extern "C" BOOL GlobalUnlock(HGLOBAL handle) {
    auto block = lookupBlock(handle);
    if (!block || block->locks == 0) return FALSE;
    --block->locks;
    // TRUE means still locked: after two locks, the first unlock answers TRUE and the second
    // FALSE.
    return block->locks != 0 ? TRUE : FALSE;
}

extern "C" size_t GlobalSize(HGLOBAL handle) {
    auto block = lookupBlock(handle);
    return block ? block->bytes.size() : 0;
}

extern "C" UINT GlobalFlags(HGLOBAL handle) {
    auto block = lookupBlock(handle);
    return block ? block->locks : GMEM_INVALID_HANDLE;
}

extern "C" HGLOBAL GlobalFree(HGLOBAL handle) {
    // Success is 0; on failure the caller gets its handle back.
    return releaseHandle(handle, HandleKind::GlobalMemory) ? 0 : handle;
}
