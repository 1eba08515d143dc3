// The userDef procedure: hands each sample to a user procedure registered by
// name in the library context, and takes back the colour and normal it wrote.
#include <cmath>

#include "renderer/core/LibContext.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/core/UserProc.h"
#include "renderer/procs/ProcBlock.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ProcList.h"
#include "renderer/procs/UserSample.h"

namespace {

// The block owns text and, through the user procedure's free, state. The user pointer is borrowed
// from the library context and is not freed here.
struct UserDefBlock {
    char name[64];
    UserProc* user;
    char* text;  // copy of the whole description, handed to create
    void* state; // the user procedure's own
    int32_t inputFlags;
    // This stays 0 when create is absent or failed, so free is called only to match a successful
    // create.
    int32_t created; // create ran and free is owed
};

const StaticParam kTable[] = {
    {"name", 25, LINK_PLAIN, offsetof(UserDefBlock, name)},
    {nullptr, 0, 0, 0},
};

// Input flags and the batch arrays they need.
struct FlagNeeds {
    int32_t flag;
    int32_t needs;
};
// USER_COLOR has no row because its input comes from the output pair, not from a batch array.
constexpr FlagNeeds kFlagNeeds[] = {
    {USER_POSITION, 0x1000}, {USER_NORMAL, 0x2000},  {USER_REFLECTION, 0x4000},
    {USER_UV, 0x10000},      {USER_VECTOR, 0x20000}, {USER_TANGENTS, 0x80000 | 0x8000 | 0x4000},
};

ZvStatus create(Proc* proc) {
    return createBlockProc<UserDefBlock>(proc, kTable, [](UserDefBlock&) {});
}

// This must succeed before prepare, which refuses to run without the user pointer found here.
ZvStatus setup(Proc* proc, int32_t* needs, int16_t* outType) {
    UserDefBlock& b = block<UserDefBlock>(proc);
    if (b.name[0] == '\0') return INFO_MISSING;
    // Whatever the lookup's own error was, the caller sees NULL_DESCRIPTOR.
    const ZvStatus status = findUserProc(globalsLibContext(proc->owner), b.name, &b.user);
    if (status != 0) return NULL_DESCRIPTOR;
    b.inputFlags = b.user->needs & 0xFF;
    int32_t mapped = 0;
    for (const FlagNeeds& f : kFlagNeeds)
        if ((b.inputFlags & f.flag) != 0) mapped |= f.needs;
    // USER_POSITION with USER_UV maps to 0x11000 and asks for per-sample shading; USER_COLOR alone
    // maps to nothing and does not.
    if (mapped != 0) *needs |= mapped | NEEDS_PER_SAMPLE;
    *needs |= 0x1000 | NEEDS_TRANSPARENT;
    *outType = PROC_OUT_COLOR2;
    return 0;
}

// Gives back what an earlier preparation made.
void release(UserDefBlock& b) {
    // The state goes before the text, since create was given the text and the state may still
    // point into it.
    if (b.created != 0 && b.user != nullptr && b.user->free != nullptr) b.user->free(b.state);
    b.created = 0;
    b.state = nullptr;
    procFree(b.text);
    b.text = nullptr;
}

ZvStatus prepare(Proc* proc, int32_t /*prepFlags*/) {
    UserDefBlock& b = block<UserDefBlock>(proc);
    // A repeated preparation would otherwise leak the earlier text and state.
    release(b);
    if (b.user == nullptr) return NULL_DESCRIPTOR;
    const char* desc =
        proc->entry != nullptr && proc->entry->desc != nullptr ? proc->entry->desc : "";
    b.text = newProcDesc(desc);
    if (b.text == nullptr) return NO_MEMORY;
    // A user procedure without create is still valid; evaluate then receives a null state.
    if (b.user->create == nullptr) return 0;
    const ZvStatus status = b.user->create(b.text, &b.state);
    // After a failed create the text is kept until the next release.
    b.created = status == 0;
    return status;
}

ZvStatus cleanup(Proc* proc) {
    // The release has to come before cleanupBlockProc, while the block can still be read.
    if (proc->priv != nullptr) release(block<UserDefBlock>(proc));
    return cleanupBlockProc(proc);
}

void copy3(float* to, const float* from) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// The sample record from the batch, field by field as the flags ask.
void fillSample(const ShdrContext* ctx, const float* pair, int32_t flags, int32_t i,
                UserSample* s) {
    // Fields that were not asked for, or whose array the batch lacks, reach the user procedure as
    // zeros.
    std::memset(s, 0, sizeof *s);
    // The user procedure sees what the output pair held before this call and can build on it.
    if ((flags & USER_COLOR) != 0) std::memcpy(s->colorPair, pair, sizeof s->colorPair);
    if ((flags & USER_POSITION) != 0 && ctx->positions != nullptr)
        copy3(s->position, ctx->positions + 3 * i);
    if ((flags & USER_NORMAL) != 0 && ctx->normals != nullptr)
        copy3(s->normal, ctx->normals + 3 * i);
    if ((flags & USER_REFLECTION) != 0 && ctx->reflections != nullptr)
        copy3(s->reflection, ctx->reflections + 3 * i);
    if ((flags & USER_UV) != 0 && ctx->uv != nullptr) {
        s->uv[0] = ctx->uv[2 * i];
        s->uv[1] = ctx->uv[2 * i + 1];
    }
    if ((flags & USER_VECTOR) != 0 && ctx->colors != nullptr) copy3(s->vector, ctx->colors + 3 * i);
    if ((flags & USER_TANGENTS) != 0 && ctx->tangentsU != nullptr && ctx->tangentsV != nullptr) {
        // The order is crossed: tangent1 comes from the V array and tangent2 from the U array.
        copy3(s->tangent1, ctx->tangentsV + 3 * i);
        copy3(s->tangent2, ctx->tangentsU + 3 * i);
    }
    // The input flags go in here, and evaluate may change them: shade reads them afterwards to
    // learn what to take back.
    s->flags = flags;
}

// After a normal was written: the view cosines and second directions follow.
void recomputeViewTerms(const Proc* proc, ShdrContext* ctx, int32_t n) {
    const bool seconds = (ctx->layoutFlags & 0x4000) != 0 && ctx->reflections != nullptr;
    const bool scalars = (ctx->layoutFlags & 0x8000) != 0 && ctx->nDotV != nullptr;
    // Only arrays that the batch's layout carries are updated; with neither of them there is
    // nothing to do.
    if ((!seconds && !scalars) || ctx->normals == nullptr) return;
    const RenderGlobals* globals = ctx->renderGlobals != nullptr ? ctx->renderGlobals : proc->owner;
    const bool perspective = globals != nullptr && globals->perspective != 0;
    for (int32_t i = 0; i < n; ++i) {
        float e[3] = {0.0f, 0.0f, 1.0f};
        if (perspective && ctx->positions != nullptr) {
            copy3(e, ctx->positions + 3 * i);
            normalizeVectors(e, 1);
        }
        const float* nrm = ctx->normals + 3 * i;
        // For a view direction (0,0,1) and normal (0,0,-1), g is -1: the stored cosine is 1 and
        // the mirrored direction is (0,0,-1). A normal facing away, with g at or above 0, keeps
        // the view direction itself.
        const float g = nrm[0] * e[0] + nrm[1] * e[1] + nrm[2] * e[2];
        if (scalars) ctx->nDotV[i] = -g;
        if (seconds) {
            float* r = ctx->reflections + 3 * i;
            for (int c = 0; c < 3; ++c)
                r[c] = g < 0.0f ? e[c] - 2.0f * g * nrm[c] : e[c];
        }
    }
}

ZvStatus shade(Proc* proc, ShdrContext* ctx, void* out, int32_t n) {
    const UserDefBlock& b = block<UserDefBlock>(proc);
    if (b.user == nullptr || b.user->evaluate == nullptr) return NULL_DESCRIPTOR;
    auto* pairs = static_cast<float*>(out);
    bool normalWritten = false;
    for (int32_t i = 0; i < n; ++i) {
        float* pair = pairs + 8 * i;
        UserSample sample;
        fillSample(ctx, pair, b.inputFlags, i, &sample);
        const ZvStatus status = b.user->evaluate(b.state, &sample);
        // A failure ends the batch at this sample, and pairs already written for earlier samples
        // stay.
        if (status != 0) return status;
        // This test comes before the copies below, so a sample that reports a read-only write
        // changes neither colour nor normal.
        if ((sample.flags & USER_READ_ONLY) != 0) return USER_DEF_ERROR | READ_ONLY_FIELD;
        // When the flag is clear, the pair keeps its earlier contents.
        if ((sample.flags & USER_COLOR) != 0)
            std::memcpy(pair, sample.colorPair, 8 * sizeof(float));
        if ((sample.flags & USER_NORMAL) != 0 && ctx->normals != nullptr) {
            copy3(ctx->normals + 3 * i, sample.normal);
            normalWritten = true;
        }
    }
    // One pass after the loop covers the whole batch, including samples whose normal was not
    // changed.
    if (normalWritten) recomputeViewTerms(proc, ctx, n);
    return 0;
}

[[maybe_unused]] const bool kRegistered = registerProcClass("userDef", procOpsWith([](ProcOps& o) {
                                                                o.create = create;
                                                                o.setup = setup;
                                                                o.prepare = prepare;
                                                                o.cleanup = cleanup;
                                                                o.shade = shade;
                                                            })) == 0;

} // namespace
