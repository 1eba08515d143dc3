// Block pools: chunked allocation with a free list of returned blocks.
#include "renderer/system/BlockMgr.h"

#include <cstdint>

namespace {

// Blocks start behind the chunk record, kept at 16-byte alignment.
constexpr uint64_t kChunkHead = (sizeof(BlockChunk) + 15) & ~static_cast<uint64_t>(15);

// Pool destroy procedure in the header's type.
ZvStatus destroyBlockMgr(ObjectHeader* record) {
    return freeBlockMgr(reinterpret_cast<BlockMgr*>(record));
}

// A new chunk of count blocks linked in front of the pool's chunks, or null.
unsigned char* makeChunk(BlockMgr* pool, int32_t& count) {
    const uint64_t blockSize = static_cast<uint64_t>(pool->blockSize);
    uint64_t bytes = static_cast<uint64_t>(count) * blockSize + kChunkHead;
    if (bytes > 0xFFFFFFDAu) {
        count = static_cast<int32_t>((0xFFFFFFCEu - kChunkHead) / blockSize);
        bytes = static_cast<uint64_t>(count) * blockSize + kChunkHead;
    }
    auto* chunk = reinterpret_cast<BlockChunk*>(newObject(static_cast<size_t>(bytes)));
    if (chunk == nullptr) return nullptr;
    takeObject(&chunk->header);
    chunk->previous = pool->chunks;
    pool->chunks = chunk;
    return reinterpret_cast<unsigned char*>(chunk) + kChunkHead;
}

} // namespace

// Pool creation: nothing made until the first request.
BlockMgr* newBlockMgr(int32_t blockSize, int32_t firstCount, int32_t growCount) {
    auto* pool = reinterpret_cast<BlockMgr*>(newObject(sizeof(BlockMgr)));
    if (pool == nullptr) return nullptr;
    pool->header.destroy = destroyBlockMgr;
    if (blockSize < 8) blockSize = 8;
    pool->blockSize = static_cast<int32_t>((static_cast<uint32_t>(blockSize) + 7u) & ~7u);
    pool->made = 0;
    pool->freeCount = 0;
    pool->firstCount = firstCount;
    pool->growCount = growCount;
    pool->left = 0;
    pool->next = nullptr;
    pool->freeList = nullptr;
    pool->chunks = nullptr;
    return pool;
}

// The newest chunk first, then returned blocks, then a fresh chunk.
void* getBlockFromNewChunk(BlockMgr* pool) {
    int32_t count = pool->chunks == nullptr ? pool->firstCount : pool->growCount;
    if (count <= 0) return nullptr;
    unsigned char* first = makeChunk(pool, count);
    if (first == nullptr || count <= 0) {
        pool->left = 0;
        return nullptr;
    }
    pool->made += count;
    pool->next = first + pool->blockSize;
    pool->left = count - 1;
    return first;
}

// Every chunk is released by the holder rule, then the pool record is freed.
ZvStatus freeBlockMgr(BlockMgr* pool) {
    if (pool == nullptr) return 0;
    BlockChunk* chunk = pool->chunks;
    while (chunk != nullptr) {
        BlockChunk* previous = chunk->previous;
        releaseObject(&chunk->header);
        chunk = previous;
    }
    return freeObject(&pool->header);
}
