// The shared table lookup and the normal perturbation.
#include "renderer/procs/TableLookup.h"

#include <cstring>

#include "renderer/core/ShdrContext.h"
#include "renderer/procs/ProcList.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableSample.h"

namespace {

// All four address bits are cleared together before a mode's own are set, so nothing of another
// Proc's mode stays on the shared table.
constexpr uint32_t kAddressFlags = TBL_REPEAT | TBL_CLAMP | TBL_MIRROR_U | TBL_MIRROR_V;
// Indexed by mapping mode: mode 0 sets no address bit, mode 5 mirrors both axes.
constexpr uint32_t kModeFlags[MAPPING_MODE_COUNT] = {
    0, TBL_REPEAT, TBL_CLAMP, TBL_MIRROR_U, TBL_MIRROR_V, TBL_MIRROR_U | TBL_MIRROR_V};
// Size of the stack arrays in lookupBatch, which caps larger batches to it.
constexpr int32_t kMax = 32;

} // namespace

// An explicit mapping mode wins and repeat is read only when it is 255: repeat 1 gives mode 1,
// repeat 0 or 255 gives mode 0. On failure *mode is left as it was.
ZvStatus settleMappingMode(uint8_t mappingMode, uint8_t repeat, int32_t* mode) {
    if (mappingMode == NOT_GIVEN) {
        *mode = repeat == NOT_GIVEN || repeat == 0 ? 0 : 1;
        return 0;
    }
    if (mappingMode >= MAPPING_MODE_COUNT) return INVALID_PROC_FLAG;
    *mode = mappingMode;
    return 0;
}

// A null table or an n of 0 or less returns 0 with out untouched, so success alone does not mean
// that samples were written.
ZvStatus lookupBatch(const TableLookup& l, const ShdrContext* ctx, int32_t n, float* out) {
    Table* table = l.table;
    if (table == nullptr || n <= 0) return 0;
    if (n > kMax) n = kMax;
    float uv[kMax][2];
    float lod[kMax];
    for (int32_t i = 0; i < n; ++i) {
        float u = ctx->uv != nullptr ? ctx->uv[2 * i] : 0.0f;
        float v = ctx->uv != nullptr ? ctx->uv[2 * i + 1] : 0.0f;
        if (l.scaleOffset) {
            u = u * l.invScale[0] - l.offsetOverScale[0];
            v = v * l.invScale[1] - l.offsetOverScale[1];
        } else if (l.matrix != nullptr) {
            // Column-major 3 x 3: element (row r, column c) at c x 3 + r.
            const float* m = l.matrix;
            // Each of the first two columns is multiplied with (u, v, 1), so the shifts sit in
            // m[2] and m[5]; the third column is not read.
            const float mu = u * m[0] + v * m[1] + m[2];
            const float mv = u * m[3] + v * m[4] + m[5];
            u = mu;
            v = mv;
        }
        uv[i][0] = u;
        uv[i][1] = v;
        lod[i] = 0.0f;
        if (l.footprints && ctx->footprints != nullptr) {
            float fu = ctx->footprints[2 * i];
            float fv = ctx->footprints[2 * i + 1];
            if (l.scale[0] != 1.0f || l.scale[1] != 1.0f) {
                fu /= l.scale[0];
                fv /= l.scale[1];
            }
            // The larger axis decides: footprints 0.02 and 0.03 under scale 0.5 and 1 become 0.04
            // and 0.03, giving 0.04.
            lod[i] = fu > fv ? fu : fv;
        }
    }

    // Saved before setSample and the mode change, since the table is shared and both must be
    // undone.
    const uint32_t savedFlags = table->flags;
    const int32_t savedType = table->sampleType;
    ZvStatus status = 0;
    if (l.sampleType != savedType) status = setSample(table, l.sampleType, nullptr);
    // Set after setSample, so the sampler sees this mode's address bits whatever that call did to
    // the flags.
    table->flags = (table->flags & ~kAddressFlags) | kModeFlags[l.mode];
    if (status == 0) {
        const bool batch = (table->flags & TBL_REPEAT) != 0 && (table->flags & TBL_VECTOR) != 0 &&
                           table->vectorSample != nullptr;
        if (batch) {
            table->vectorSample(table, &uv[0][0], lod, out, n);
        } else {
            // The loop stops at the first failure, leaving the later samples of out unwritten.
            for (int32_t i = 0; i < n && status == 0; ++i)
                status = table->sample(table, uv[i], l.footprints ? &lod[i] : nullptr,
                                       out + l.channels * i);
        }
    }
    // With an unchanged sample type, the vector bit as it stands after sampling survives the
    // restore; otherwise setSample settles it for the old type.
    const uint32_t vectorFlag = table->flags & TBL_VECTOR;
    table->flags = savedFlags;
    if (l.sampleType != savedType) {
        const ZvStatus back = setSample(table, savedType, nullptr);
        // The first failure is the one reported, but the old type is put back either way.
        if (status == 0) status = back;
    } else {
        table->flags = (table->flags & ~TBL_VECTOR) | vectorFlag;
    }
    return status;
}

// Normals are indexed from first but gradients from 0: with first 8, sample 8 reads gradients[0]
// and [1].
void bump(ShdrContext* ctx, const float* gradients, float amp, int32_t first, int32_t n,
          bool perspective) {
    if (ctx->normals == nullptr) return;
    for (int32_t i = first; i < first + n; ++i) {
        const float g0 = gradients[2 * (i - first)];
        const float g1 = gradients[2 * (i - first) + 1];
        float* nrm = ctx->normals + 3 * i;
        if (ctx->tangentsU != nullptr && ctx->tangentsV != nullptr) {
            const float* t1 = ctx->tangentsU + 3 * i;
            const float* t2 = ctx->tangentsV + 3 * i;
            // With amp 1, gradients (0.5, 0), tangentsV (0, 1, 0) and normal (0, 0, 1), the sum is
            // (0, 0.5, 1) before normalising.
            for (int c = 0; c < 3; ++c)
                nrm[c] += amp * (g0 * t2[c] - g1 * t1[c]);
        }
        normalizeVectors(nrm, 1);
        float view[3] = {0.0f, 0.0f, 1.0f};
        if (perspective && ctx->positions != nullptr) {
            std::memcpy(view, ctx->positions + 3 * i, sizeof view);
            normalizeVectors(view, 1);
        }
        // A negative d means the normal faces the eye. View (0, 0, -1) on normal (0, 0, 1) gives d
        // = -1, nDotV 1 and reflection (0, 0, 1); with d at 0 or above the view direction goes on
        // unchanged.
        const float d = nrm[0] * view[0] + nrm[1] * view[1] + nrm[2] * view[2];
        if (ctx->nDotV != nullptr) ctx->nDotV[i] = -d;
        if (ctx->reflections != nullptr) {
            float* r = ctx->reflections + 3 * i;
            for (int c = 0; c < 3; ++c)
                r[c] = d < 0.0f ? view[c] - 2.0f * d * nrm[c] : view[c];
        }
    }
}
