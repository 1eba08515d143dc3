// Helpers of procedures whose parameter values live in a private block
// behind a static parameter table, and of the colour math they share.
#pragma once

#include <cstddef>
#include <cstring>

#include "renderer/procs/AdvProcs.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/ProcParam.h"

// A zeroed private block of T, initialised by init, then the table copied
// over it; on failure everything made is freed and NO_MEMORY answered.
template <typename T, typename Init>
ZvStatus createBlockProc(Proc* proc, const StaticParam* table, Init init) {
    void* block = procAlloc(sizeof(T));
    if (block == nullptr) return NO_MEMORY;
    std::memset(block, 0, sizeof(T));
    proc->priv = block;
    init(*static_cast<T*>(block));
    const ZvStatus status = declareStaticParams(proc, table);
    if (status != 0) {
        freeParams(proc);
        procFree(proc->priv);
        proc->priv = nullptr;
    }
    return status;
}

// The private block of a Proc made by createBlockProc.
template <typename T> T& block(Proc* proc) {
    return *static_cast<T*>(proc->priv);
}
template <typename T> const T& block(const Proc* proc) {
    return *static_cast<const T*>(proc->priv);
}

// Frees the table and the private block.
inline ZvStatus cleanupBlockProc(Proc* proc) {
    freeParams(proc);
    procFree(proc->priv);
    proc->priv = nullptr;
    return 0;
}

// The default operations with the given ones laid over them.
inline ProcOps procOpsWith(void (*fill)(ProcOps& ops)) {
    ProcOps ops = defaultProcOps();
    fill(ops);
    return ops;
}

// Writes the same RGBA into both colours of a pair.
inline void setPair(float* pair, const float rgba[4]) {
    std::memcpy(pair, rgba, 4 * sizeof(float));
    std::memcpy(pair + 4, rgba, 4 * sizeof(float));
}
