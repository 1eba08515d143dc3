#pragma once

#include <cstdint>
#include <memory>

#include "platform/classlib/CDWordArray.h"
#include "platform/classlib/CObject.h"
#include "platform/classlib/CPtrArray.h"

// What a recorded material replacement saved, for its undo: the old ids in
// the order the parts saved them, and blocks of per-face ids of meshes,
// each read back in the same order with its own cursor. The record owns
// the blocks. It has no runtime class of its own and is never archived.
class cMaterialRecord : public CObject {
  public:
    cMaterialRecord();
    ~cMaterialRecord() override; // frees every block
    cMaterialRecord(const cMaterialRecord&) = delete;
    cMaterialRecord& operator=(const cMaterialRecord&) = delete;

    void AddId(int id);
    // The id at the cursor, then the cursor moves on; past the last id
    // raises cQLOException.
    int NextId();
    // The record takes the block of per-face ids and its length (-1: not
    // told).
    void AddBlock(std::unique_ptr<int32_t[]> block, int length = -1);
    // The block at the cursor, kept by the record (the caller copies from
    // it), then the cursor moves on. Past the last block, or when both the
    // block's length and the expected one are told and differ, raises
    // cQLOException and the cursor stays.
    const int32_t* NextBlock(int expectedLength = -1);
    // Both cursors back to the first id and block.
    void Rewind();

    int GetIdCount() const { return m_ids.GetSize(); }
    int GetBlockCount() const { return m_blocks.GetSize(); }

  private:
    CDWordArray m_ids;
    CPtrArray m_blocks;       // int32_t[] each, owned
    CDWordArray m_blockSizes; // one per block, as told (-1 when not)
    int32_t m_nIdCursor = 0;
    int32_t m_nBlockCursor = 0;
};
