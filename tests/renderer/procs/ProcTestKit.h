// Test procedure classes with the parameters of the built-in procedures they
// stand in for, installed in the procedure table for the length of a test,
// and a fixture with a library context, render globals and a recording error
// callback.
#pragma once

#include <string>
#include <vector>

#include "renderer/core/LibContext.h"
#include "renderer/procs/AdvProcs.h"
#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcGlobals.h"
#include "renderer/procs/ProcList.h"
#include "renderer/system/CountedMemoryTest.h"

// Puts operations into a table entry and restores the old ones at the end.
class ScopedProcClass {
  public:
    ScopedProcClass(const char* name, const ProcOps& ops);
    ~ScopedProcClass();
    ScopedProcClass(const ScopedProcClass&) = delete;
    ScopedProcClass& operator=(const ScopedProcClass&) = delete;

  private:
    ProcClass* entry_;
    ProcOps saved_;
};

// The stand-ins.
// phong: fourteen declared parameters (color 34 kind 4, hilite 26 kind 5, ka,
// kd, ks, kr, kt, sp float, twosided int16, envColor 34 kind 4, ior float,
// shadowColor and lineColor 14, userDef 34 sharing color's storage), five
// variables, output type 34.
ProcOps testPhongOps();
// lirp: a static table (before, shader0 34 kind 5, shader1 34 kind 5, blend
// 26 kind 4, shadowColor 14, lineColor 14, after) over a private block.
ProcOps testLirpOps();
// A light: a "tag" string parameter besides before and after, output type 0;
// its shade writes its tag into the run log.
ProcOps testLightOps();
// A surface of output type 34 whose shade logs its tag (the "tag" string
// parameter) and writes 0.25 into every float of its output; a kind-5 "sub"
// parameter of type 34 besides before and after.
ProcOps testLoggerOps();

// Names of the procedures that ran, in order (cleared by the fixture).
std::vector<std::string>& runLog();

// Private block of the lirp stand-in.
struct TestLirpPriv {
    float shader0[32][8];
    float shader1[32][8];
    float blend[32];
    float shadowColor[8];
    float lineColor[8];
};

class ProcFixture : public CountedMemoryTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Answers 0 (forgive) unless abort_ is set, and records every status.
    static int recordError(ZvStatus status, void* argument);
    void installCallback() { setErrorCallback(context_, recordError); }

    RenderGlobals* globals() { return &globals_; }

    LibContext* context_ = nullptr;
    RenderGlobals globals_ = {};
    static std::vector<ZvStatus> errors_;
    static bool abort_;
};
