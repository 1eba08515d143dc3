// The test procedure classes and the fixture.
#include <cstring>

#include "ProcTestKit.h"
#include "renderer/procs/ParamAccess.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/ProcParam.h"
#include "renderer/system/ParamType.h"

std::vector<ZvStatus> ProcFixture::errors_;
bool ProcFixture::abort_ = false;

std::vector<std::string>& runLog() {
    static std::vector<std::string> log;
    return log;
}

// Table entries.
ScopedProcClass::ScopedProcClass(const char* name, const ProcOps& ops)
    : entry_(findProcClass(name)), saved_(entry_->ops) {
    // saved_ was copied from the entry in the initializer list, which relies on entry_ being
    // declared before saved_ in the class. The name must belong to an existing entry.
    entry_->ops = ops;
}

ScopedProcClass::~ScopedProcClass() {
    // Two scopes on one entry have to end in reverse order, or the older operations do not come
    // back.
    entry_->ops = saved_;
}

namespace {

// phong's parameters.
enum {
    // The order must match decls in phongCreate, which declares row i at index i. P_USERDEF stays
    // last because it has no row there.
    P_COLOR,
    P_HILITE,
    P_KA,
    P_KD,
    P_KS,
    P_KR,
    P_KT,
    P_SP,
    P_TWOSIDED,
    P_ENV,
    P_IOR,
    P_SHADOW,
    P_LINE,
    P_USERDEF,
    P_COUNT
};

void fillColor2(float* storage, int samples, float r, float g, float b, float a) {
    for (int s = 0; s < samples; ++s) {
        // A sample is eight floats, two groups of four that get the same r, g, b, a. With 32
        // samples this fills 256 floats, the 1024 bytes of a type 34 parameter.
        float* c = storage + 8 * s;
        c[0] = c[4] = r;
        c[1] = c[5] = g;
        c[2] = c[6] = b;
        c[3] = c[7] = a;
    }
}

ZvStatus phongCreate(Proc* proc) {
    struct Decl {
        const char* name;
        int16_t type;
        int16_t kind;
    };
    static const Decl decls[P_COUNT - 1] = {
        {"color", 34, 4},     {"hilite", 26, 5},   {"ka", 6, 1},  {"kd", 6, 1},
        {"ks", 6, 1},         {"kr", 6, 1},        {"kt", 6, 1},  {"sp", 6, 1},
        {"twosided", 2, 1},   {"envColor", 34, 4}, {"ior", 6, 1}, {"shadowColor", 14, 1},
        {"lineColor", 14, 1},
    };
    // The table has 14 entries but the loop declares 13; the last one is filled by hand below.
    ZvStatus status = allocParams(proc, P_COUNT);
    for (int i = 0; status == 0 && i < P_COUNT - 1; ++i)
        status = declareParam(proc, i, decls[i].name, decls[i].type, decls[i].kind);
    if (status != 0) return status;
    // userDef writes into the storage of color.
    proc->params[P_USERDEF].name = "userDef";
    proc->params[P_USERDEF].type = 34;
    proc->params[P_USERDEF].linkKind = 4;
    // Both entries now share one value node, so phongCleanup has to detach userDef before the
    // table is freed.
    proc->params[P_USERDEF].value = proc->params[P_COLOR].value;
    fillColor2(paramAddr<float>(proc, P_COLOR), 32, 1, 0, 0, 1);
    paramStore<float>(proc, P_KA, 0.3f);
    paramStore<float>(proc, P_KD, 0.4f);
    paramStore<float>(proc, P_KS, 0.3f);
    paramStore<float>(proc, P_SP, 0.2f);
    paramStore<int16_t>(proc, P_TWOSIDED, 1);
    paramStore<float>(proc, P_IOR, 1.0f);
    fillColor2(paramAddr<float>(proc, P_SHADOW), 1, -1, -1, -1, -1);
    fillColor2(paramAddr<float>(proc, P_LINE), 1, -1, -1, -1, -1);
    status = allocVars(proc, 5);
    // The first failure skips the remaining declarations and becomes the answer.
    if (status == 0) status = declareVar(proc, 0, 4, 0);
    if (status == 0) status = declareVar(proc, 1, 4, 0);
    if (status == 0) status = declareVar(proc, 2, 12, 1);
    if (status == 0) status = declareVar(proc, 3, 12, 1);
    if (status == 0) status = declareVar(proc, 4, 32, 0);
    return status;
}

ZvStatus phongSetup(Proc* /*proc*/, int32_t* needs, int16_t* outType) {
    *needs |= 0x2000 | 0x4000 | 0x200 | 0x800;
    *outType = 34;
    return 0;
}

ZvStatus phongCleanup(Proc* proc) {
    // Without this the node shared with color would be reached twice by freeParams. params is null
    // when the table was never allocated.
    if (proc->params != nullptr) proc->params[P_USERDEF].value = nullptr;
    freeParams(proc);
    freeVars(proc);
    return 0;
}

// lirp's static table.
const StaticParam kLirpTable[] = {
    {"before", 0, 4, 0},
    {"shader0", 34, 5, offsetof(TestLirpPriv, shader0)},
    {"shader1", 34, 5, offsetof(TestLirpPriv, shader1)},
    {"blend", 26, 4, offsetof(TestLirpPriv, blend)},
    {"shadowColor", 14, 1, offsetof(TestLirpPriv, shadowColor)},
    {"lineColor", 14, 1, offsetof(TestLirpPriv, lineColor)},
    {"after", 0, 6, 0},
    {nullptr, 0, 0, 0},
};

ZvStatus lirpCreate(Proc* proc) {
    proc->priv = procAlloc(sizeof(TestLirpPriv));
    if (proc->priv == nullptr) return NO_MEMORY;
    auto* priv = static_cast<TestLirpPriv*>(proc->priv);
    // Zeroing leaves shader0 at 0; shader1 and blend are then set to 1.
    std::memset(priv, 0, sizeof *priv);
    fillColor2(&priv->shader1[0][0], 32, 1, 1, 1, 1);
    for (float& b : priv->blend)
        b = 1.0f;
    fillColor2(priv->shadowColor, 1, -1, -1, -1, -1);
    fillColor2(priv->lineColor, 1, -1, -1, -1, -1);
    // Declared last, when priv is set, because the table only knows offsets into that block.
    return declareStaticParams(proc, kLirpTable);
}

ZvStatus lirpSetup(Proc* /*proc*/, int32_t* /*needs*/, int16_t* outType) {
    *outType = 34;
    return 0;
}

ZvStatus lirpCleanup(Proc* proc) {
    // The table points into the private block, so it goes first.
    freeParams(proc);
    procFree(proc->priv);
    proc->priv = nullptr;
    return 0;
}

// The light.
ZvStatus lightCreate(Proc* proc) {
    ZvStatus status = allocParams(proc, 1);
    if (status == 0) status = declareParam(proc, 0, "tag", PT_STRING32, 1);
    return status;
}

ZvStatus lightSetup(Proc* /*proc*/, int32_t* needs, int16_t* outType) {
    *needs |= 0x100;
    *outType = 0;
    return 0;
}

ZvStatus lightShade(Proc* proc, ShdrContext* /*ctx*/, void* /*out*/, int32_t /*n*/) {
    // The tag is copied into a std::string, so the log stays valid after the procedure is freed.
    runLog().push_back(paramAddr<char>(proc, 0));
    return 0;
}

// Shared by the light and the logger, which have neither variables nor a private block.
ZvStatus paramsCleanup(Proc* proc) {
    freeParams(proc);
    return 0;
}

// The logger.
enum { L_TAG, L_SUB, L_COUNT };

ZvStatus loggerCreate(Proc* proc) {
    ZvStatus status = allocParams(proc, L_COUNT);
    if (status == 0) status = declareParam(proc, L_TAG, "tag", PT_STRING32, 1);
    if (status == 0) status = declareParam(proc, L_SUB, "sub", 34, 5);
    return status;
}

ZvStatus loggerSetup(Proc* /*proc*/, int32_t* needs, int16_t* outType) {
    *needs |= 0x10000;
    *outType = 34;
    return 0;
}

ZvStatus loggerShade(Proc* proc, ShdrContext* /*ctx*/, void* out, int32_t n) {
    runLog().push_back(paramAddr<char>(proc, L_TAG));
    // The run is logged even without an output buffer. With one, n samples of eight floats are
    // written, so n = 4 fills 32 floats.
    if (out != nullptr) {
        auto* values = static_cast<float*>(out);
        for (int i = 0; i < 8 * n; ++i)
            values[i] = 0.25f;
    }
    return 0;
}

} // namespace

ProcOps testPhongOps() {
    // Operations not replaced here, such as shade, stay at their defaults.
    ProcOps ops = defaultProcOps();
    ops.create = phongCreate;
    ops.setup = phongSetup;
    ops.cleanup = phongCleanup;
    return ops;
}

ProcOps testLirpOps() {
    ProcOps ops = defaultProcOps();
    ops.create = lirpCreate;
    ops.setup = lirpSetup;
    ops.cleanup = lirpCleanup;
    return ops;
}

ProcOps testLightOps() {
    ProcOps ops = defaultProcOps();
    ops.create = lightCreate;
    ops.setup = lightSetup;
    ops.shade = lightShade;
    ops.cleanup = paramsCleanup;
    return ops;
}

ProcOps testLoggerOps() {
    ProcOps ops = defaultProcOps();
    ops.create = loggerCreate;
    ops.setup = loggerSetup;
    ops.shade = loggerShade;
    ops.cleanup = paramsCleanup;
    return ops;
}

// The fixture.
void ProcFixture::SetUp() {
    CountedMemoryTest::SetUp();
    // A failed assertion leaves SetUp here, before the globals get a context.
    ASSERT_EQ(createLibContext(&context_, nullptr), 0);
    globals_.libContext = context_;
    errors_.clear();
    abort_ = false;
    runLog().clear();
}

void ProcFixture::TearDown() {
    destroyLibContext(context_);
    CountedMemoryTest::TearDown();
}

// It is handed over as a plain function pointer and gets no fixture, which is why it works on
// static members.
int ProcFixture::recordError(ZvStatus status, void* /*argument*/) {
    errors_.push_back(status);
    return abort_ ? 1 : 0;
}
