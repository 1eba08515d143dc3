// Descriptions into Procs: binding, values in order, ignored tokens, the
// failure rules and links between the entries of a list.
#include <gtest/gtest.h>

#include <string>

#include "ProcTestKit.h"
#include "renderer/procs/ParamAccess.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/ProcParam.h"
#include "renderer/system/NullFunc.h"

namespace {

// phong's parameter indices in the stand-in.
enum { COLOR = 0, KA = 2, KD = 3, KS = 4, SP = 7, TWOSIDED = 8, IOR = 10, SHADOW = 11 };

class DescToProcTest : public ProcFixture {
  protected:
    void TearDown() override {
        // A Proc straight from descToProc has a reference count of 0, so there is nothing to
        // release and it is destroyed directly.
        if (proc_ != nullptr) proc_->header.destroy(&proc_->header);
        ProcFixture::TearDown();
    }
    ZvStatus make(const char* text) {
        if (proc_ != nullptr) proc_->header.destroy(&proc_->header);
        // Cleared before the call, so that a description that yields no Proc cannot leave the old
        // pointer behind to be destroyed a second time.
        proc_ = nullptr;
        // The first argument, the list, is null here: a description with a link has no entries to
        // find its target in.
        return descToProc(nullptr, globals(), text, 0, &proc_);
    }
    // Every sample of phong's color holds the pair (r, g, b, a) twice.
    void expectColorEverywhere(float r, float g, float b) {
        const float* c = paramAddr<float>(proc_, COLOR);
        // A sample takes 8 floats, colour and then filter. The loop compares the first three of
        // each sample, so a value stored in sample 0 alone is caught.
        for (int s = 0; s < 32; ++s) {
            EXPECT_FLOAT_EQ(c[8 * s + 0], r) << s;
            EXPECT_FLOAT_EQ(c[8 * s + 1], g) << s;
            EXPECT_FLOAT_EQ(c[8 * s + 2], b) << s;
        }
    }
    void expectPhongDefaults() {
        expectColorEverywhere(1, 0, 0);
        EXPECT_FLOAT_EQ(paramAddr<float>(proc_, COLOR)[3], 1.0f);
        EXPECT_FLOAT_EQ(paramFloat(proc_, KA), 0.3f);
        EXPECT_FLOAT_EQ(paramFloat(proc_, KD), 0.4f);
        EXPECT_FLOAT_EQ(paramFloat(proc_, KS), 0.3f);
        EXPECT_FLOAT_EQ(paramFloat(proc_, SP), 0.2f);
        EXPECT_EQ(paramInt16(proc_, TWOSIDED), 1);
        EXPECT_FLOAT_EQ(paramFloat(proc_, IOR), 1.0f);
        EXPECT_FLOAT_EQ(paramColorPair(proc_, SHADOW).filter.rgba[2], -1.0f);
    }

    ScopedProcClass phong_{"phong", testPhongOps()};
    Proc* proc_ = nullptr;
};

// The baseline for the other tests: no state bits, no reports, and a count of 0 that leaves
// ownership with the caller.
TEST_F(DescToProcTest, NameAloneKeepsEveryDefault) {
    installCallback();
    ASSERT_EQ(make("phong"), 0);
    ASSERT_NE(proc_, nullptr);
    expectPhongDefaults();
    EXPECT_EQ(proc_->outType, 34);
    EXPECT_EQ(proc_->needs, 0x2000 | 0x4000 | 0x200 | 0x800);
    EXPECT_EQ(proc_->state, 0);
    EXPECT_EQ(proc_->header.refCount, 0);
    EXPECT_EQ(proc_->owner, globals());
    EXPECT_TRUE(errors_.empty());
}

TEST_F(DescToProcTest, UnknownNamesBareTokensAndStorelessTypesChangeNothing) {
    installCallback();
    // In turn: a name phong does not have, a token without a name, link parameters given values
    // instead of entries, and tabs as separators. The last also shows that parameter names are
    // case-sensitive, since Ka=0.9 does not touch ka.
    for (const char* text :
         {"phong colour=1,0,0", "phong 0.5", "phong before=3 after=1", "phong\tKa=0.9\t"}) {
        ASSERT_EQ(make(text), 0) << text;
        expectPhongDefaults();
    }
    EXPECT_TRUE(errors_.empty());
}

TEST_F(DescToProcTest, TokensApplyInOrderAndAVaryingValueFillsAllSamples) {
    // Both tokens are valid, and the later one wins because values are stored as they are read.
    ASSERT_EQ(make("phong color=1,0,0 color=0,1,0"), 0);
    expectColorEverywhere(0, 1, 0);
    // Covers one parameter of each kind: a colour for every sample, single floats and a 16-bit
    // integer.
    ASSERT_EQ(make("phong color=0,0,1 ka=0.5 twosided=0 ior=1.5"), 0);
    expectColorEverywhere(0, 0, 1);
    EXPECT_FLOAT_EQ(paramFloat(proc_, KA), 0.5f);
    EXPECT_EQ(paramInt16(proc_, TWOSIDED), 0);
    EXPECT_FLOAT_EQ(paramFloat(proc_, IOR), 1.5f);
    // userDef shares color's storage.
    EXPECT_EQ(proc_->params[13].value, proc_->params[COLOR].value);
}

TEST_F(DescToProcTest, WrongCaseAndUnknownNamesEndStubbedOutUnderAttrError) {
    installCallback();
    // Procedure names are matched exactly, so a capital letter is as unknown as a made-up name.
    for (const char* text : {"Phong", "velvet color=1,0,0"}) {
        errors_.clear();
        // Two codes are in play: the callback hears the precise cause, while the caller gets the
        // general LINK_FAILURE together with a Proc marked as in error.
        EXPECT_EQ(make(text), LINK_FAILURE) << text;
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_EQ(errors_[0], STUBBED_OUT | ATTR_ERROR);
        ASSERT_NE(proc_, nullptr);
        EXPECT_EQ(proc_->state & PROC_IN_ERROR, PROC_IN_ERROR);
    }
    // A callback that stops: its answer comes back and no Proc is kept.
    abort_ = true;
    // The callback's code comes back with the abort and terminate bits added, instead of
    // LINK_FAILURE, so callers up the chain can tell that they must stop.
    EXPECT_EQ(make("Phong"), STUBBED_OUT | ATTR_ERROR | ERROR_CALLBACK_ABORT | TERMINATE);
    EXPECT_EQ(proc_, nullptr);
}

TEST_F(DescToProcTest, EmptyBlankAndMissingTextsAreNullDescriptors) {
    installCallback();
    // The cast is needed because a bare nullptr has a type of its own, and the braced list must
    // hold a single type. A null text is treated like an empty one rather than read.
    for (const char* text : {"", "   ", " \t \t", static_cast<const char*>(nullptr)}) {
        errors_.clear();
        EXPECT_EQ(make(text), LINK_FAILURE);
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_EQ(errors_[0], NULL_DESCRIPTOR | ATTR_ERROR);
    }
}

TEST_F(DescToProcTest, OnlyTheFirstThirtyTwoTokensCount) {
    std::string text = "phong";
    // The name is token 1 and the loop adds 30 fillers, which makes 31. ka is then the last token
    // to count; kd and the seven ks after it keep their defaults of 0.4 and 0.3.
    for (int t = 1; t < 31; ++t)
        text += " x";
    text += " ka=0.9"; // token 32
    text += " kd=0.9"; // token 33
    for (int t = 33; t < 40; ++t)
        text += " ks=0.9";
    ASSERT_EQ(make(text.c_str()), 0);
    EXPECT_FLOAT_EQ(paramFloat(proc_, KA), 0.9f);
    EXPECT_FLOAT_EQ(paramFloat(proc_, KD), 0.4f);
    EXPECT_FLOAT_EQ(paramFloat(proc_, KS), 0.3f);
}

// Token 32 ends at its own blank: a string there does not take the rest of
// the line, and a link beyond it (which would fail without a list) is never
// fetched.
TEST_F(DescToProcTest, TheThirtyTwoTokenLimitCutsBetweenTokens) {
    ScopedProcClass logger("flat", testLoggerOps());
    // Installed so that a beyond-the-limit link, had it been looked up, would leave a report in
    // errors_.
    installCallback();
    std::string text = "flat";
    for (int t = 1; t < 31; ++t)
        text += " x";
    text += " tag=last";         // token 32
    text += " sub@5 tag=beyond"; // tokens 33 and 34
    ASSERT_EQ(make(text.c_str()), 0);
    // Had the rest of the line been taken into the last token, the string would read on past
    // "last" into the link.
    EXPECT_STREQ(paramAddr<char>(proc_, 0), "last");
    EXPECT_EQ(proc_->params[1].link, nullptr);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(DescToProcTest, StringValuesAreCutToTheirStorageAndLoseTheirQuotes) {
    ScopedProcClass logger("flat", testLoggerOps());
    // The text has 40 letters and the storage 32 bytes: 31 letters are kept and the last byte is
    // the terminator.
    ASSERT_EQ(make("flat tag=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"), 0);
    EXPECT_STREQ(paramAddr<char>(proc_, 0), "abcdefghijklmnopqrstuvwxyzABCDE");
    // The quotes keep the blank from ending the token and are themselves not stored.
    ASSERT_EQ(make("flat tag=\"two words\""), 0);
    EXPECT_STREQ(paramAddr<char>(proc_, 0), "two words");
}

TEST_F(DescToProcTest, AStringIsCutToStorageSmallerThanItsType) {
    ProcOps ops = testLoggerOps();
    // Lets the logger's own create allocate the parameters first, because there must be a
    // parameter 0 before its storage can be replaced.
    ops.create = [](Proc* proc) -> ZvStatus {
        ZvStatus status = testLoggerOps().create(proc);
        if (status != 0) return status;
        proc->priv = procAlloc(8);
        if (proc->priv == nullptr) return NO_MEMORY;
        // The storage size is passed along with the pointer; the cut must follow these 8 bytes,
        // not the 32 of the string type, or the copy would write past the block.
        return setParamStorage(proc, 0, proc->priv, 8);
    };
    // Replaces the logger's cleanup, since priv now holds a block from procAlloc that has to be
    // given back with procFree.
    ops.cleanup = [](Proc* proc) -> ZvStatus {
        freeParams(proc);
        procFree(proc->priv);
        return 0;
    };
    ScopedProcClass small("flat", ops);
    ASSERT_EQ(make("flat tag=abcdefghijkl"), 0);
    // Seven letters and the terminator fill the 8 bytes exactly.
    EXPECT_STREQ(static_cast<const char*>(proc_->priv), "abcdefg");
}

TEST_F(DescToProcTest, TerminatingFailuresDestroyTheProcWithoutAReport) {
    ProcOps ops = testPhongOps();
    // The terminate bit is what matters here: the status comes back unchanged, the Proc is
    // destroyed and the callback hears nothing, although it is installed.
    ops.setup = [](Proc*, int32_t*, int16_t*) -> ZvStatus { return TERMINATE | 5; };
    ScopedProcClass failing("granite", ops);
    installCallback();
    EXPECT_EQ(make("granite"), TERMINATE | 5);
    EXPECT_EQ(proc_, nullptr);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(DescToProcTest, SetupFailureIsReported) {
    ProcOps ops = testPhongOps();
    // The counterpart without the terminate bit: the callback gets the cause joined with
    // ATTR_ERROR, and the caller sees LINK_FAILURE.
    ops.setup = [](Proc*, int32_t*, int16_t*) -> ZvStatus { return INVALID_ARGUMENT; };
    ScopedProcClass failing("granite", ops);
    installCallback();
    EXPECT_EQ(make("granite"), LINK_FAILURE);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], INVALID_ARGUMENT | ATTR_ERROR);
}

TEST_F(DescToProcTest, RendererFlagForSecondDirectionsAddsPositionsNormalsAndRays) {
    // The reader is shared by the whole program. It is reset before the first assertion, because a
    // failing ASSERT leaves the test and would pass the false flags on to later tests.
    setRendererFlagsReader([](const RenderGlobals*) -> int32_t { return 0x4000; });
    const ZvStatus status = make("phong");
    setRendererFlagsReader(nullptr);
    ASSERT_EQ(status, 0);
    // phong asks for 0x2000 by itself, so the renderer flag accounts for 0x800000 and 0x1000. The
    // second make, without the reader, shows that the former is gone again.
    EXPECT_EQ(proc_->needs & 0x803000, 0x803000);
    ASSERT_EQ(make("phong"), 0);
    EXPECT_EQ(proc_->needs & 0x800000, 0);
}

// Links between the entries of a list.
class LinkTest : public ProcFixture {
  protected:
    void TearDown() override {
        if (list_ != nullptr) releaseObject(&list_->header);
        ProcFixture::TearDown();
    }
    // To be called once per test: it takes a reference on the new list without releasing an
    // earlier one. It returns void because ASSERT needs that.
    void makeList(std::initializer_list<const char*> texts) {
        std::vector<char*> copies;
        for (const char* t : texts)
            copies.push_back(newProcDesc(t));
        list_ = makeProcList(copies.data(), int32_t(copies.size()), nullptr, 0);
        ASSERT_NE(list_, nullptr);
        takeObject(&list_->header);
    }
    ZvStatus fetch(int index, Proc** proc) {
        // Needs are collected into a local and dropped; tests read them from the Proc instead.
        int32_t needs = 0;
        return getProcByIdx(list_, globals(), 0, index, &needs, proc);
    }

    ScopedProcClass phong_{"phong", testPhongOps()};
    ScopedProcClass lirp_{"lirp", testLirpOps()};
    ScopedProcClass ambient_{"ambient", testLightOps()};
    ProcList* list_ = nullptr;
};

TEST_F(LinkTest, LinkHoldsTheEntryProcAndCarriesItsNeeds) {
    makeList({"lirp shader0@1 shader1@2 blend=0.5", "phong", "phong color=0,0,1"});
    Proc* lirp = nullptr;
    ASSERT_EQ(fetch(0, &lirp), 0);
    Proc* first = lirp->params[1].link;
    Proc* second = lirp->params[2].link;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first, list_->entries[1].proc);
    EXPECT_EQ(second, list_->entries[2].proc);
    // The one reference belongs to the link in lirp; the list entry points at the Proc without
    // counting.
    EXPECT_EQ(first->header.refCount, 1);
    EXPECT_EQ(first->entry, &list_->entries[1]);
    EXPECT_EQ(lirp->needs, first->needs | second->needs);
    EXPECT_EQ(lirp->linkFlags, 0); // kind-5 links set no flags
    const auto* priv = static_cast<const TestLirpPriv*>(lirp->priv);
    for (int s = 0; s < 32; ++s)
        EXPECT_FLOAT_EQ(priv->blend[s], 0.5f);
}

TEST_F(LinkTest, LinkToAnotherOutputTypeIsAMismatchAndItsUsersGetLinkFailure) {
    installCallback();
    makeList({"lirp shader0@1", "ambient"});
    Proc* lirp = nullptr;
    EXPECT_EQ(fetch(0, &lirp), LINK_FAILURE);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], RETURN_TYPE_MISMATCH | ATTR_ERROR);
    ASSERT_NE(lirp, nullptr);
    EXPECT_EQ(lirp->state & PROC_IN_ERROR, PROC_IN_ERROR);
    EXPECT_EQ(lirp->params[1].link, nullptr);
    // Users of the Proc see 120 and it is never prepared.
    Proc* again = nullptr;
    // The failed Proc stays in its entry, so a second fetch returns the same pointer with the same
    // status instead of building another.
    EXPECT_EQ(fetch(0, &again), LINK_FAILURE);
    EXPECT_EQ(again, lirp);
    EXPECT_EQ(initShadTree(lirp, nullptr, 0), LINK_FAILURE);
}

// A description that links to an entry whose Proc is in error fails with
// LINK_FAILURE and takes no reference on it.
TEST_F(LinkTest, ALinkToAnEntryInErrorFailsTheLinkingDescription) {
    installCallback();
    // Entry 0 fails because of ambient's output type, and entry 2 then links to the failed entry
    // 0.
    makeList({"lirp shader0@1", "ambient", "lirp shader1@0"});
    Proc* bad = nullptr;
    EXPECT_EQ(fetch(0, &bad), LINK_FAILURE);
    ASSERT_NE(bad, nullptr);
    // Cleared so that the count of 1 below covers just the second description.
    errors_.clear();
    Proc* user = nullptr;
    EXPECT_EQ(fetch(2, &user), LINK_FAILURE);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], LINK_FAILURE | ATTR_ERROR);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->state & PROC_IN_ERROR, PROC_IN_ERROR);
    EXPECT_EQ(user->params[2].link, nullptr);
    // A count of 0 shows that the refused link left no reference behind, while the list still
    // keeps the failed Proc for later fetches.
    EXPECT_EQ(bad->header.refCount, 0);
    EXPECT_EQ(list_->entries[0].proc, bad);
}

TEST_F(LinkTest, LinkNumbersMustBeWholeDecimalEntryNumbers) {
    installCallback();
    makeList({"lirp shader0@x", "lirp shader0@1x", "lirp shader0@", "lirp shader0@99",
              "lirp shader0@-2", "lirp shader0@70000", "phong"});
    // The texts cover no number, trailing letters, an empty number, one past the list, a negative
    // one and one too large for 16 bits. Entry 1 matters most: if the trailing x were ignored, it
    // would name a real entry. phong at the end is not fetched.
    for (int i = 0; i < 6; ++i) {
        errors_.clear();
        Proc* proc = nullptr;
        EXPECT_EQ(fetch(i, &proc), LINK_FAILURE) << i;
        ASSERT_EQ(errors_.size(), 1u) << i;
        EXPECT_EQ(errors_[0], BAD_ATTR_OFFSET | ATTR_ERROR) << i;
        EXPECT_EQ(proc->params[1].link, nullptr);
    }
}

TEST_F(LinkTest, RelinkingAParameterDropsTheFirstLink) {
    makeList({"lirp shader0@1 shader0@2", "phong", "phong"});
    Proc* lirp = nullptr;
    ASSERT_EQ(fetch(0, &lirp), 0);
    // Both tokens name the same parameter, so the second link takes the place of the first, whose
    // Proc loses its sole reference.
    EXPECT_EQ(lirp->params[1].link, list_->entries[2].proc);
    EXPECT_EQ(list_->entries[2].proc->header.refCount, 1);
    // The entry holds no reference: the dropped Proc is gone and its entry
    // makes a new one when asked again.
    EXPECT_EQ(list_->entries[1].proc, nullptr);
    Proc* remade = nullptr;
    EXPECT_EQ(fetch(1, &remade), 0);
    EXPECT_EQ(list_->entries[1].proc, remade);
}

TEST_F(LinkTest, BeforeAndAfterLinksSetTheLinkFlags) {
    makeList({"phong before@1 after@2", "ambient tag=a", "ambient tag=b"});
    Proc* phong = nullptr;
    ASSERT_EQ(fetch(0, &phong), 0);
    EXPECT_EQ(phong->linkFlags, PROC_LINK_BEFORE | PROC_LINK_AFTER);
    // A linked light's needs are merged into phong's, so the data it reads will be there when the
    // link runs.
    EXPECT_EQ(phong->needs & 0x100, 0x100); // the lights' needs
}

TEST_F(LinkTest, SelfLinksAndCyclesAreRefusedWhileTheDescriptionIsRead) {
    installCallback();
    makeList({"lirp shader0@0", "lirp shader0@2", "lirp shader1@1"});
    Proc* self = nullptr;
    EXPECT_EQ(fetch(0, &self), LINK_FAILURE);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], LINK_FAILURE | ATTR_ERROR);
    EXPECT_EQ(self->params[1].link, nullptr);

    errors_.clear();
    // Reading entry 1 leads to entry 2, which links back to entry 1 while that is still being
    // read. The link is refused there, in the inner description, and entry 1 then fails because
    // its target is in error.
    Proc* first = nullptr;
    EXPECT_EQ(fetch(1, &first), LINK_FAILURE);
    EXPECT_EQ(errors_.size(), 2u); // entry 2 refused, then entry 1 failed with it
    EXPECT_EQ(first->params[1].link, nullptr);
    ASSERT_NE(list_->entries[2].proc, nullptr);
    // Parameter 2 is shader1, the one entry 2 tried to link back with.
    EXPECT_EQ(list_->entries[2].proc->params[2].link, nullptr);
    EXPECT_EQ(list_->entries[2].proc->state & PROC_IN_ERROR, PROC_IN_ERROR);
}

TEST_F(LinkTest, AnAbortingCallbackLeavesTheEntryEmpty) {
    installCallback();
    abort_ = true;
    makeList({"lirp shader0@1", "ambient"});
    Proc* proc = nullptr;
    EXPECT_EQ(fetch(0, &proc),
              RETURN_TYPE_MISMATCH | ATTR_ERROR | ERROR_CALLBACK_ABORT | TERMINATE);
    EXPECT_EQ(proc, nullptr);
    EXPECT_EQ(list_->entries[0].proc, nullptr);
    // ambient was built without fault before the types were compared, so it stays in its entry;
    // the description that was stopped is the one that goes.
    EXPECT_NE(list_->entries[1].proc, nullptr);
}

} // namespace
