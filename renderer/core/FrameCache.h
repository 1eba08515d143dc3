// The table-cache calls of the frame driver. The texture tables are not yet
// part of this branch; until they are, FrameCacheStandIn.cpp provides
// caches that hold nothing, and this header is replaced by the table
// module's own.
#pragma once

#include "renderer/system/ZvStatus.h"

struct TableCache;

ZvStatus newTableCache(TableCache** cache);
ZvStatus destroyTableCache(TableCache* cache);
ZvStatus mergeTableCache(TableCache* from, TableCache* into);
