// The table of the 32 built-in shading procedures, searched by name in table
// order and ended by an entry with a null name. Every entry starts with the
// default operations; the file of each procedure fills its entry at load with
// registerProcClass, so binding by name works before a procedure exists.
#pragma once

#include "renderer/procs/Proc.h"

// Number of built-in procedures (the terminator not counted).
constexpr int ADV_PROC_COUNT = 32;

// The table's first entry.
const ProcClass* advProcs();

// The operations of an empty entry: nextMapView answers 1, every other slot 0.
const ProcOps& defaultProcOps();

// The entry of the given name (exact match), or null.
ProcClass* findProcClass(const char* name);

// Replaces the operations of the named entry; UNKNOWN_SHADER for a name
// outside the table, else 0.
ZvStatus registerProcClass(const char* name, const ProcOps& ops);
