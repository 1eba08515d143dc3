// The procedure table, binding by name, Proc records and procedure memory.
#include <gtest/gtest.h>

#include <cstring>

#include "ProcTestKit.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/ProcParam.h"
#include "renderer/procs/ZbCommonVer.h"
#include "renderer/system/ErrorReport.h"
#include "renderer/system/ModuleVersion.h"

namespace {

// Checks the table of shading procedures and the services around it. A name finds a table entry,
// lookup fills a Proc from that entry, and binding also runs its create step, which sets up the
// parameters. The table is shared by the whole process, so a test that changes an entry must put
// it back. Each Proc made here is released through its header. The last tests cover the counted
// procedure memory and the version record.
class AdvProcsTest : public ProcFixture {};

// The order is not fully alphabetical: "shadow" stands before "select" and "userDef" after "wood",
// so a search that assumes sorted names could miss entries.
TEST_F(AdvProcsTest, TableHoldsTheThirtyTwoNamesInSearchOrder) {
    static const char* const names[ADV_PROC_COUNT] = {
        "ADS",          "ambient",       "bumpmap", "cinterp", "diffuse", "directed", "environment",
        "errorShader",  "flat",          "fog",     "granite", "grooves", "infinite", "inset",
        "lirp",         "local",         "marble",  "metal",   "opacity", "overlay",  "phong",
        "ramp",         "shadow",        "select",  "slide",   "spot",    "texture",  "trueFlat",
        "trueGouraudR", "trueGouraudRT", "wood",    "userDef"};
    const ProcClass* table = advProcs();
    for (int i = 0; i < ADV_PROC_COUNT; ++i) {
        ASSERT_NE(table[i].name, nullptr) << i;
        EXPECT_STREQ(table[i].name, names[i]);
        EXPECT_EQ(table[i].reserved, 0);
    }
    // One more entry with a null name ends the table, so a walk can stop without knowing the
    // count.
    EXPECT_EQ(table[ADV_PROC_COUNT].name, nullptr);
}

TEST_F(AdvProcsTest, DefaultSlotsAnswerZeroButNextMapViewAndShadowHasNoPrepareOrShade) {
    const ProcOps& ops = defaultProcOps();
    Proc* proc = newProc(globals());
    ASSERT_NE(proc, nullptr);
    int32_t needs = 0;
    int16_t type = 0, flags = 0;
    float colors[8] = {};
    EXPECT_EQ(ops.create(proc), 0);
    EXPECT_EQ(ops.setup(proc, &needs, &type), 0);
    EXPECT_EQ(ops.prepare(proc, 0), 0);
    // The null batch and output show that the default shade touches neither.
    EXPECT_EQ(ops.shade(proc, nullptr, nullptr, 32), 0);
    EXPECT_EQ(ops.query(proc, &flags), 0);
    EXPECT_EQ(ops.getColor(proc, colors, 1), 0);
    EXPECT_EQ(ops.beginMap(proc), 0);
    EXPECT_EQ(ops.nextMapView(proc, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(ops.endMap(proc), 0);
    EXPECT_EQ(ops.extra(proc), 0);

    const ProcClass* shadow = findProcClass("shadow");
    ASSERT_NE(shadow, nullptr);
    // These slots are null and do not hold the defaults, so a caller has to test them before
    // calling.
    EXPECT_EQ(shadow->ops.prepare, nullptr);
    EXPECT_EQ(shadow->ops.shade, nullptr);
    EXPECT_NE(shadow->ops.create, nullptr);
    releaseObject(&proc->header);
}

TEST_F(AdvProcsTest, LookupIsExactAndLeavesAnUnknownProcUntouched) {
    Proc* proc = newProc(globals());
    ASSERT_NE(proc, nullptr);
    // A marker value: a failed lookup must leave it at 3, a successful one resets it to 0. The two
    // failing names differ from "phong" only by case and by a missing last letter.
    proc->linkFlags = 3;
    EXPECT_EQ(lookupProcClass(context_, "Phong", proc), UNKNOWN_SHADER);
    EXPECT_EQ(lookupProcClass(context_, "phon", proc), UNKNOWN_SHADER);
    EXPECT_EQ(proc->linkFlags, 3);
    EXPECT_EQ(proc->ops.create, nullptr);

    EXPECT_EQ(lookupProcClass(context_, "wood", proc), 0);
    EXPECT_EQ(proc->linkFlags, 0);
    EXPECT_EQ(proc->header.destroy, destroyProc);
    EXPECT_NE(proc->ops.nextMapView, nullptr);
    releaseObject(&proc->header);
}

// Lookup answers UNKNOWN_SHADER for a bad name, but binding answers STUBBED_OUT. The parameters
// stay null until a bind succeeds, which shows that create has not run before then.
TEST_F(AdvProcsTest, BindingRunsCreateAndNamesOutsideTheTableAreStubbedOut) {
    ScopedProcClass phong("phong", testPhongOps());
    Proc* proc = newProc(globals());
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(bindProcByName(context_, "nothing", proc), STUBBED_OUT);
    EXPECT_EQ(bindProcByName(context_, "Phong", proc), STUBBED_OUT);
    EXPECT_EQ(proc->params, nullptr);
    EXPECT_EQ(bindProcByName(context_, "phong", proc), 0);
    ASSERT_NE(proc->params, nullptr);
    EXPECT_STREQ(proc->params[0].name, "color");
    releaseObject(&proc->header);
}

TEST_F(AdvProcsTest, RegistrationFillsAnEntryByName) {
    ProcClass* entry = findProcClass("granite");
    ASSERT_NE(entry, nullptr);
    // Registration writes into the live entry, so the old operations are saved here and restored
    // at the end for later tests.
    const ProcOps saved = entry->ops;
    EXPECT_EQ(registerProcClass("granite", testLightOps()), 0);
    EXPECT_EQ(entry->ops.shade, testLightOps().shade);
    EXPECT_EQ(registerProcClass("basalt", testLightOps()), UNKNOWN_SHADER);
    entry->ops = saved;
}

TEST_F(AdvProcsTest, ErrorReporterReadsTheOutputTypeOfAProc) {
    Proc* proc = newProc(globals());
    ASSERT_NE(proc, nullptr);
    proc->outType = 34;
    // The last argument is the wanted output type: 34 matches the record, 0 does not.
    EXPECT_EQ(vfyShadeTree(proc, 0, 0, 34), 0);
    EXPECT_EQ(vfyShadeTree(proc, 0, 0, 0), RETURN_TYPE_MISMATCH);
    releaseObject(&proc->header);
}

TEST_F(AdvProcsTest, ProcMemoryIsCountedAndCopiesOverlap) {
    const int32_t before = bytesCurr();
    char* block = static_cast<char*>(procAlloc(16));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytesCurr(), before + 16);
    std::memcpy(block, "abcdefgh", 9);
    // Source and target share four bytes. A simple forward byte loop would read bytes it had
    // already overwritten and give "abababab"; the right result keeps "ab" and then holds
    // "abcdef".
    EXPECT_EQ(procCopy(block + 2, block, 6), block + 2);
    EXPECT_EQ(std::memcmp(block, "ababcdef", 8), 0);
    // The same overlap in the other direction: "abcdef" moves to the front and the old last two
    // bytes, "ef", stay.
    procCopy(block, block + 2, 6);
    EXPECT_EQ(std::memcmp(block, "abcdefef", 8), 0);
    procFree(block);
    procFree(nullptr);
    EXPECT_EQ(bytesCurr(), before);
}

TEST_F(AdvProcsTest, VersionRecordIsTwoSevenThree) {
    // Every field starts with a wrong value, so each check proves that the call wrote it.
    ModuleVersion version = {9, 9, 9, "x", "y"};
    ZbCommonVer(&version);
    EXPECT_EQ(version.major, 2);
    EXPECT_EQ(version.minor, 7);
    EXPECT_EQ(version.patch, 3);
    EXPECT_STREQ(version.date, "");
    EXPECT_STREQ(version.text, "");
}

} // namespace
