// The library context: the root record of one use of the renderer. It holds
// the error callback, the texture search path, the texture type and format
// tables, the user procedures, the primitive classes, the running primitive
// and ray numbers, and the pools of ray and hit records.
// The texture tables keep their part in a record of their own (TableContext),
// so the table module never needs this header.
#pragma once

#include <cstdint>

#include "renderer/core/RayRecord.h"
#include "renderer/system/BlockMgr.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/table/TableContext.h"

struct PrimClass;
struct Stream;
struct UserProc;

// The context's first fields (LibContextHead): magic, which is also the random
// state of the shading procedures, then the error callback.
struct LibContext : LibContextHead {
    TableContext table;     // search path and format tables of the texture tables
    UserProc* userProcs;    // in registration order
    PrimClass* userClasses; // newest first
    int16_t userClassCount; // user class ids are 9 upwards
    int32_t nextPrimId;     // 1 at creation
    int32_t nextRayId;      // 1 at creation
    BlockMgr* hitPool;      // one HitRecord a block, 10 then 50
    BlockMgr* rayPool;      // one RayRecord a block, 10 then 50
    PrimClass* primClasses; // this context's copy of the nine built-in classes
    int32_t dumpFd;         // scene dump file; -1 when none
    Stream* dumpStream;     // its write stream; null when none
};

constexpr int16_t LIB_CONTEXT_MAGIC = 2415;

// Makes a context and stores it (or null). Failures carry RENDER_ERROR.
ZvStatus createLibContext(LibContext** context, void* reserved);

// Closes the dump, frees the search path, the class tables, both pools and
// the record. The user procedures are the owner's to clear first.
ZvStatus destroyLibContext(LibContext* context);

// A ray record numbered from the running ray counter; null when out of memory.
RayRecord* takeRayRecord(LibContext* context);
ZvStatus newRayRecord(LibContext* context, RayRecord** record);
ZvStatus giveBackRayRecord(LibContext* context, RayRecord* record);

// A hit record from the hit pool; 0 or NO_MEMORY.
ZvStatus newHitRecord(LibContext* context, HitRecord** record);
ZvStatus giveBackHitRecord(LibContext* context, HitRecord* record);

// The scene dump: a created or truncated binary file (owner read and write)
// with a 4096-byte write stream. CREATE_ERROR or STREAM_OPEN_FAILED on failure.
ZvStatus openDump(LibContext* context, const char* path);
ZvStatus closeDump(LibContext* context);
