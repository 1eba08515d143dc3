// Pools of fixed-size blocks for records made and dropped by the thousand per
// frame. Blocks come from counted chunks; returned blocks go onto a free list
// and are reused only once the newest chunk is used up.
#pragma once

#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZbCheck.h"

// One chunk of blocks: a counted record holding the previous chunk, then the blocks.
struct BlockChunk {
    ObjectHeader header;
    BlockChunk* previous;
};

struct BlockMgr {
    ObjectHeader header; // destroy = freeBlockMgr
    int32_t made;        // blocks obtained from chunks so far
    int32_t freeCount;   // blocks on the free list
    int32_t blockSize;   // bytes per block
    int32_t firstCount;  // blocks in the first chunk
    int32_t growCount;   // blocks in every further chunk
    int32_t left;        // blocks not yet handed out in the newest chunk
    unsigned char* next; // next block to hand out in the newest chunk
    void* freeList;      // first returned block; each holds the next in its first word
    BlockChunk* chunks;  // newest chunk
};

// A pool with no chunk yet, or null when out of memory. The block size is
// raised to a multiple of 8 (at least 8) so every block can hold the
// free-list link and keeps pointer alignment.
BlockMgr* newBlockMgr(int32_t blockSize, int32_t firstCount, int32_t growCount);

// The block that starts a new chunk, or null when memory is exhausted or the
// chunk count is below 1.
void* getBlockFromNewChunk(BlockMgr* pool);

// One block, or null when memory is exhausted or the chunk count is below 1.
// Inline, as records are taken by the thousand per line: the newest chunk's
// next block, else the first returned one, else a new chunk.
inline void* getBlock(BlockMgr* pool) {
    if (pool->left > 0) {
        --pool->left;
        void* block = pool->next;
        pool->next += pool->blockSize;
        return block;
    }
    if (pool->freeCount > 0 && pool->freeList != nullptr) {
        void* block = pool->freeList;
        pool->freeList = *static_cast<void**>(block);
        --pool->freeCount;
        pool->left = 0;
        return block;
    }
    return getBlockFromNewChunk(pool);
}

// Returns a block to the pool's free list, the old list head in its first
// word. Inline like getBlock.
inline void putBlock(BlockMgr* pool, void* block) {
    // Only blocks handed out come back.
    ZB_CHECK_LT(pool->freeCount, pool->made);
    *static_cast<void**>(block) = pool->freeList;
    pool->freeList = block;
    ++pool->freeCount;
}

// Releases every chunk and frees the pool; null is ignored; answers 0. Blocks
// still in use become invalid.
ZvStatus freeBlockMgr(BlockMgr* pool);
