#pragma once

#include <cstdint>

class cMaterialRecord;
class cQLOdwordarray;

// What a material change asks of every group and part of a subtree.
enum MaterialChangeCode : int32_t {
    kMaterialReplace = 0,  // oldId (-1: every id) becomes newId
    kMaterialCollect = 1,  // the ids in use go into ids, ascending, without repeats
    kMaterialRestore = -1, // the ids an earlier replace saved come back from the record
};
// Any other code changes nothing.

// The material change request: a code and two operands. The first operand
// is an id for a replace and the address of the receiving id list for a
// collect, so it is wide enough for a pointer; the fields keep their order.
struct MaterialChange {
    int32_t code = kMaterialReplace;
    union {
        int32_t oldId;
        cQLOdwordarray* ids;
    };
    int32_t newId = 0;

    MaterialChange() : ids(nullptr) {}
    MaterialChange(int32_t c, int32_t from, int32_t to) : code(c), ids(nullptr), newId(to) {
        oldId = from;
    }
};

// The record that a restore takes its ids from; a restore without one
// raises cQLOException instead of reaching through a null record.
cMaterialRecord& RequireMaterialRecord(cMaterialRecord* record);
