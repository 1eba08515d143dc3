// The built-in procedure table.
#include "renderer/procs/AdvProcs.h"

#include <cstring>

#include "renderer/system/NullFunc.h"

namespace {

// Default slots: every operation answers 0 but nextMapView, which answers 1
// ("no view left").
constexpr ProcOps kDefaultOps = {
    nullFuncZero<ZvStatus, Proc*>,
    nullFuncZero<ZvStatus, Proc*, int32_t*, int16_t*>,
    nullFuncZero<ZvStatus, Proc*, int32_t>,
    nullFuncZero<ZvStatus, Proc*>,
    nullFuncZero<ZvStatus, Proc*, ShdrContext*, void*, int32_t>,
    nullFuncZero<ZvStatus, Proc*, ShdrContext*, void*, int32_t>,
    nullFuncZero<ZvStatus, Proc*, ShdrContext*, LightEntry*, int32_t>,
    nullFuncZero<ZvStatus, Proc*, const float*, const float*>,
    nullFuncZero<ZvStatus, Proc*>,
    nullFuncZero<ZvStatus, Proc*, const ShadowColorItem*>,
    nullFuncZero<ZvStatus, Proc*, int16_t*>,
    nullFuncZero<ZvStatus, Proc*, float*, int32_t>,
    nullFuncZero<ZvStatus, Proc*, ShdrContext*, const float*>,
    nullFuncZero<ZvStatus, Proc*, ShdrContext*, float*>,
    nullFuncZero<ZvStatus, Proc*>,
    nullFuncOne<ZvStatus, Proc*, Camera*, OutputSpec*, char*, const Camera*, const OutputSpec*>,
    nullFuncZero<ZvStatus, Proc*>,
    nullFuncZero<ZvStatus, Proc*>,
};

// The shadow carrier is never prepared nor shaded: both slots are empty.
constexpr ProcOps shadowOps() {
    // Works on a copy, so the shared defaults keep their own prepare and shade. Being constexpr,
    // the result can serve as a constant initialiser of the table, which must be filled before the
    // procedures' files register themselves at load.
    ProcOps ops = kDefaultOps;
    ops.prepare = nullptr;
    // Unlike the default slots, which can be called and answer 0, this one is null, so a caller
    // has to test it before calling.
    ops.shade = nullptr;
    return ops;
}

// The table, in search order, with its terminator.
ProcClass gAdvProcs[ADV_PROC_COUNT + 1] = {
    {"ADS", 0, kDefaultOps},
    {"ambient", 0, kDefaultOps},
    {"bumpmap", 0, kDefaultOps},
    {"cinterp", 0, kDefaultOps},
    {"diffuse", 0, kDefaultOps},
    {"directed", 0, kDefaultOps},
    {"environment", 0, kDefaultOps},
    {"errorShader", 0, kDefaultOps},
    {"flat", 0, kDefaultOps},
    {"fog", 0, kDefaultOps},
    {"granite", 0, kDefaultOps},
    {"grooves", 0, kDefaultOps},
    {"infinite", 0, kDefaultOps},
    {"inset", 0, kDefaultOps},
    {"lirp", 0, kDefaultOps},
    {"local", 0, kDefaultOps},
    {"marble", 0, kDefaultOps},
    {"metal", 0, kDefaultOps},
    {"opacity", 0, kDefaultOps},
    {"overlay", 0, kDefaultOps},
    {"phong", 0, kDefaultOps},
    {"ramp", 0, kDefaultOps},
    {"shadow", 0, shadowOps()},
    {"select", 0, kDefaultOps},
    {"slide", 0, kDefaultOps},
    {"spot", 0, kDefaultOps},
    {"texture", 0, kDefaultOps},
    {"trueFlat", 0, kDefaultOps},
    {"trueGouraudR", 0, kDefaultOps},
    {"trueGouraudRT", 0, kDefaultOps},
    {"wood", 0, kDefaultOps},
    {"userDef", 0, kDefaultOps},
    {nullptr, 0, {}},
};

} // namespace

// Table access.
const ProcClass* advProcs() {
    // Callers walk from here until they meet the entry with a null name.
    return gAdvProcs;
}

const ProcOps& defaultProcOps() {
    return kDefaultOps;
}

ProcClass* findProcClass(const char* name) {
    // strcmp must not be given null, so a missing name is answered as not found.
    if (name == nullptr) return nullptr;
    // The terminator's null name stops the walk before it reaches strcmp. The match is
    // case-sensitive: "trueFlat" is found, "trueflat" walks all 32 entries and yields null.
    for (ProcClass* entry = gAdvProcs; entry->name != nullptr; ++entry) {
        if (std::strcmp(entry->name, name) == 0) return entry;
    }
    return nullptr;
}

// Registration by the procedures' own files.
ZvStatus registerProcClass(const char* name, const ProcOps& ops) {
    ProcClass* entry = findProcClass(name);
    // An unknown name changes nothing; the table has a fixed size and never grows.
    if (entry == nullptr) return UNKNOWN_SHADER;
    // The whole set is copied over the entry, so the caller's object need not outlive the call.
    // Nothing is merged: slots set up in the table, such as the two null ones of "shadow", are
    // replaced as well.
    entry->ops = ops;
    return 0;
}
