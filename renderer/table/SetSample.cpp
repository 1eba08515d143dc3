// The choice of a table's sampler by sampling kind, data type and dimensions.
#include "renderer/table/TableSample.h"

// Reads none of its arguments and leaves the output unwritten; the caller learns only from the
// status that no sample was made.
ZvStatus sampleUnset(Table* /*table*/, const float* /*uv*/, const void* /*extra*/, void* /*out*/) {
    return tableStatus(NOT_SUPPORTED);
}

// setSample installs this on a table that is not in memory, so a later sample call gets a status
// instead of reading absent texels.
ZvStatus sampleNotResident(Table* /*table*/, const float* /*uv*/, const void* /*extra*/,
                           void* /*out*/) {
    return tableStatus(NEEDS_MEM_RESIDENT);
}

// Two-dimensional depth tables get this for SAMPLE_BILINEAR: setSample succeeds and records the
// type, and the refusal comes from each sample call.
ZvStatus smplDepth(Table* /*table*/, const float* /*uv*/, const void* /*extra*/, void* /*out*/) {
    return tableStatus(SAMPLETYPE_NOT_SUPPORTED);
}

namespace {

struct Choice {
    SampleProc sample;
    VectorSampleProc vector; // null: no batch sampler
};

// The sampler of a kind for the table, or a null sample when none fits.
Choice choose(const Table* table, int32_t type) {
    const bool cube = (table->flags & TBL_CUBE_ENV) != 0;
    // lastDim is the index of the last dimension, so 0 means one dimension and 1 means two.
    const bool oneD = table->lastDim == 0;
    const bool twoD = table->lastDim == 1;
    const int32_t d = table->dataType;
    switch (type) {
    case SAMPLE_POINT:
        if (!twoD) break;
        if (d == TD_RGBA8) return {smplRGBA8Pt, nullptr};
        if (d == TD_BUMP) return {smplBumpPt, nullptr};
        if (d == TD_RGB8) return {smplRGB8Pt, nullptr};
        break;
    case SAMPLE_BILINEAR:
        if (oneD && d == TD_RGBA8) return {s1DRGBA8Tbl, nullptr};
        if (oneD && d == TD_BYTE) return {s1DByteTbl, vs1DByteTbl};
        if (oneD && d == TD_RGB8) return {s1DRGB8Tbl, nullptr};
        if (twoD && d == TD_RGBA8) return {cube ? s2DCubeEnv : s2DRGBA8Tbl, nullptr};
        if (twoD && d == TD_BUMP) return {s2DBumpTbl, nullptr};
        if (twoD && d == TD_DEPTH) return {smplDepth, nullptr};
        if (twoD && d == TD_RGB8) return {cube ? s2DRGB8CbEnv : s2DRGB8Tbl, nullptr};
        break;
    case SAMPLE_MIPMAP:
        if (d == TD_RGBA8)
            return cube ? Choice{s2DCubeEnv, nullptr} : Choice{smplRGBA8MM, vsmplRGBA8MM};
        if (d == TD_BUMP) return {smplBumpMM, vsmplBumpMM};
        if (d == TD_RGB8)
            return cube ? Choice{s2DRGB8CbEnv, nullptr} : Choice{smplRGB8MM, vsmplRGBA8MM};
        break;
    default:
        break;
    }
    return {nullptr, nullptr};
}

} // namespace

// Resolves the requested kind to a sampler and stores it with its batch partner, the TBL_VECTOR
// flag and the kind.
ZvStatus setSample(Table* table, int32_t type, SampleProc procedure) {
    if (table->access != TABLE_IN_MEMORY) {
        // The stub goes in although the call fails, replacing any earlier sampler that would
        // expect texels in memory.
        table->sample = sampleNotResident;
        return tableStatus(NEEDS_MEM_RESIDENT);
    }
    // A procedure must come with SAMPLE_PROC and with no other kind; SAMPLE_BILINEAR plus a
    // procedure is refused, as is SAMPLE_PROC with null.
    if ((type == SAMPLE_PROC) != (procedure != nullptr)) return tableStatus(INVALID_ARGUMENT);
    if (type == SAMPLE_PROC) {
        table->sample = procedure;
        table->sampleType = SAMPLE_PROC;
        return 0;
    }
    const bool mipped = tableMipInfo(table) != nullptr;
    // Resolved before the mip check, so SAMPLE_NONE on a table without mip levels becomes bilinear
    // and cannot fail with TABLE_NOT_MIPPED.
    if (type == SAMPLE_NONE) type = mipped ? SAMPLE_MIPMAP : SAMPLE_BILINEAR;
    if (type == SAMPLE_MIPMAP && !mipped) return tableStatus(TABLE_NOT_MIPPED);
    const Choice choice = choose(table, type);
    // Returning before the stores below keeps the previous sampler, flag and kind intact.
    if (choice.sample == nullptr) return tableStatus(SAMPLETYPE_NOT_SUPPORTED);
    table->sample = choice.sample;
    table->vectorSample = choice.vector;
    if (choice.vector != nullptr)
        table->flags |= TBL_VECTOR;
    else
        table->flags &= ~TBL_VECTOR;
    table->sampleType = type;
    return 0;
}
