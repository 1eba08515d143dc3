// Procedure records: the eighteen operations every shading procedure fills,
// the class entries of the built-in table, and the Proc instance record that
// one description becomes.
// Defined in DescToProc.cpp and Proc.cpp.
#pragma once

#include <cstdint>

#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZvStatus.h"

struct Camera;
struct LibContext;
struct LightEntry;
struct OutputSpec;
struct Proc;
struct ProcList;
struct ProcListEntry;
struct ProcParam;
struct ProcVar;
struct RenderGlobals;
struct ShadowColorItem;
struct ShdrContext;

// The operations, in slot order. Every one answers a status word (0 success).
struct ProcOps {
    ZvStatus (*create)(Proc* proc);
    ZvStatus (*setup)(Proc* proc, int32_t* needs, int16_t* outType);
    ZvStatus (*prepare)(Proc* proc, int32_t prepFlags);
    ZvStatus (*cleanup)(Proc* proc);
    ZvStatus (*shade)(Proc* proc, ShdrContext* ctx, void* out, int32_t n);
    ZvStatus (*lightDir)(Proc* proc, ShdrContext* ctx, void* out, int32_t n);
    ZvStatus (*lightHook)(Proc* proc, ShdrContext* ctx, LightEntry* light, int32_t n);
    ZvStatus (*toCamera)(Proc* proc, const float* matrix, const float* normalMatrix);
    ZvStatus (*resetColor)(Proc* proc);
    ZvStatus (*attenuate)(Proc* proc, const ShadowColorItem* item);
    ZvStatus (*query)(Proc* proc, int16_t* flags);
    ZvStatus (*getColor)(Proc* proc, float colors[8], int32_t request);
    ZvStatus (*saveColor)(Proc* proc, ShdrContext* ctx, const float rgba[4]);
    ZvStatus (*restoreColor)(Proc* proc, ShdrContext* ctx, float rgba[4]);
    ZvStatus (*beginMap)(Proc* proc);
    ZvStatus (*nextMapView)(Proc* proc, Camera* camera, OutputSpec* output, char* mapName,
                            const Camera* rendererCamera, const OutputSpec* rendererOutput);
    ZvStatus (*endMap)(Proc* proc);
    ZvStatus (*extra)(Proc* proc);
};

// Number of operation slots.
constexpr int PROC_OP_COUNT = 18;

// One entry of the procedure table: name, a word that is always 0, operations.
struct ProcClass {
    const char* name;
    int32_t reserved;
    ProcOps ops;
};

// Link flags of a Proc.
constexpr int16_t PROC_LINK_BEFORE = 1; // has a link of kind 4
constexpr int16_t PROC_LINK_AFTER = 2;  // has a link of kind 6
constexpr int16_t PROC_LINK_BUSY = 4;   // being evaluated for a shadow ray

// State bits of a Proc. BUILDING and RUNNING are this module's own: they mark
// a Proc whose description is being read and one whose links are being walked,
// so that a link reaching back to it is refused instead of followed.
constexpr int32_t PROC_PREPARED = 1;
constexpr int32_t PROC_IN_ERROR = 4;
constexpr int32_t PROC_NO_ATMOSPHERE = 8;
constexpr int32_t PROC_BUILDING = 0x10;
constexpr int32_t PROC_RUNNING = 0x20;

// Deepest nesting of links that building, preparing and running follow: the
// Proc a walk starts from is level 0, each link one level more. Real shading
// trees are a handful of levels deep; a deeper chain only comes from a broken
// or hostile description list, and following it would nest one call per link
// until the stack runs out. A link that would pass this level is refused with
// LINK_FAILURE like a cycle; 256 levels keep the walks well inside the stack
// of any thread the renderer runs on.
constexpr int32_t MAX_LINK_DEPTH = 256;

// Needs bits beyond the shading-context layout flags.
constexpr int32_t NEEDS_ONE_SIDED = 0x8;
constexpr int32_t NEEDS_OUTLINES = 0x10;
constexpr int32_t NEEDS_NO_DIRECTION = 0x100;
constexpr int32_t NEEDS_PER_SAMPLE = 0x200;
constexpr int32_t NEEDS_TRANSPARENT = 0x400;
constexpr int32_t NEEDS_LIGHTS_FIRST = 0x800;
constexpr int32_t NEEDS_OWN_TRANSPARENCY = 0x2000000;
constexpr int32_t NEEDS_LIGHT_HOOK = 0x10000000;
constexpr int32_t NEEDS_LIGHT_FLAG2 = 0x20000000;

// Output types a setup operation stores.
constexpr int16_t PROC_OUT_LIGHT = 0;    // light or carrier
constexpr int16_t PROC_OUT_OPACITY = 26; // one opacity per sample
constexpr int16_t PROC_OUT_COLOR2 = 34;  // one colour pair per sample

// getColor requests.
constexpr int32_t PROC_COLOR_SHADOW = 1;
constexpr int32_t PROC_COLOR_LINE = 2;
constexpr int32_t PROC_COLOR_INTRINSIC = 3;

// A shading procedure instance (counted record, header first).
struct Proc {
    ObjectHeader header;  // destroy is destroyProc
    int16_t linkFlags;    // PROC_LINK_*
    ProcParam* params;    // parameter table, null until create runs
    ProcVar* vars;        // per-sample variable table, or null
    RenderGlobals* owner; // render globals the Proc was made under
    ProcOps ops;          // copied from the class entry
    void* priv;           // the procedure's private block
    int32_t state;        // PROC_PREPARED, PROC_IN_ERROR, ...
    int32_t needs;        // layout flags and NEEDS_* bits
    ProcListEntry* entry; // list entry that holds the Proc, or null
    int16_t outType;      // PROC_OUT_*, set by setup
    int32_t linkDepth;    // link level while PROC_BUILDING or PROC_RUNNING is set
    Proc* nextToFree;     // destroyProc's list of Procs still to free
};

// A zeroed Proc with the given owner and destroyProc as destroy procedure;
// null when memory runs out.
Proc* newProc(RenderGlobals* owner);

// The destroy procedure of every Proc: clears its list entry's slot, releases
// its links, runs cleanup when present and frees the record; answers 0. A
// linked Proc that nobody holds any more is freed in the same loop rather
// than by a nested call, so a chain of any length frees in constant stack.
ZvStatus destroyProc(ObjectHeader* record);

// Exact (case-sensitive) search of the procedure table: UNKNOWN_SHADER with
// the Proc untouched, or 0 with destroyProc, link flags 0 and the class's
// operations copied into the Proc.
ZvStatus lookupProcClass(LibContext* context, const char* name, Proc* proc);

// lookupProcClass, then the run-time linked procedures for names outside the
// table (STUBBED_OUT in this system); on success the create operation runs
// and its status is the answer.
ZvStatus bindProcByName(LibContext* context, const char* name, Proc* proc);

// Makes a Proc from one description text; list and group resolve links,
// globals becomes the owner. 0 with *outProc the Proc; a TERMINATE status
// unchanged (no Proc); another failure is reported under ATTR_ERROR: an
// answer other than 0 is returned (no Proc), a forgiven failure answers
// LINK_FAILURE with the Proc in error state in *outProc (null when the record
// itself could not be made).
ZvStatus descToProc(ProcList* list, RenderGlobals* globals, const char* text, int32_t group,
                    Proc** outProc);

// descToProc for a list entry: the entry holds the Proc while its text is
// read, so a link back to the entry is refused with LINK_FAILURE. depth is
// the link level of the new Proc (0 unless a linking description asks for
// it); the links of a Proc at MAX_LINK_DEPTH that need new Procs are refused.
ZvStatus descToEntryProc(ProcList* list, RenderGlobals* globals, ProcListEntry* entry,
                         int32_t group, Proc** outProc, int32_t depth = 0);
