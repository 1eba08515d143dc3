// Chains of linked procedures: every link walk (building, preparing, running)
// follows at most MAX_LINK_DEPTH nested links and refuses a deeper chain with
// LINK_FAILURE through the error reporter; freeing a chain of any length gives
// all its memory back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ProcTestKit.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/ParamAccess.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/ProcParam.h"
#include "renderer/system/ZbMemory.h"

namespace {

// The logger's kind-5 "sub" parameter.
constexpr int SUB = 1;

// A logger whose shade first runs the procedure linked to "sub" on demand,
// so a chain of them nests execLink inside shade.
ZvStatus onDemandShade(Proc* proc, ShdrContext* ctx, void* out, int32_t n) {
    const ZvStatus status = execLink(proc, ctx, SUB, n);
    if (status != 0) return status;
    return testLoggerOps().shade(proc, ctx, out, n);
}

ProcOps onDemandOps() {
    ProcOps ops = testLoggerOps();
    ops.shade = onDemandShade;
    return ops;
}

// How each entry of a chain links the next one.
enum class Kind { Before, OnDemand };

struct ChainKind {
    Kind kind;
    const char* format; // entry i's text, given i and i + 1
    const char* last;   // the last entry's text
};

const ChainKind kChainKinds[] = {
    {Kind::Before, "ambient tag=%d before@%d", "ambient tag=end"},
    {Kind::OnDemand, "ramp tag=%d sub@%d", "ramp tag=end"},
};

class LinkDepthTest : public ProcFixture {
  protected:
    void SetUp() override {
        ProcFixture::SetUp();
        ctx_ = newShdrContext(32);
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override {
        freeList();
        if (ctx_ != nullptr) freeShdrContext(ctx_);
        ProcFixture::TearDown();
    }

    // A single-group list of count entries, each linking the next.
    void makeChain(const ChainKind& chain, int count) {
        freeList();
        std::vector<char*> texts;
        for (int i = 0; i < count; ++i) {
            char text[64];
            if (i + 1 < count)
                std::snprintf(text, sizeof text, chain.format, i, i + 1);
            else
                std::snprintf(text, sizeof text, "%s", chain.last);
            texts.push_back(newProcDesc(text));
        }
        list_ = makeProcList(texts.data(), count, nullptr, 0);
        ASSERT_NE(list_, nullptr);
        takeObject(&list_->header);
    }
    void freeList() {
        if (list_ != nullptr) releaseObject(&list_->header);
        list_ = nullptr;
    }
    ZvStatus fetch(int index, Proc** proc) {
        int32_t needs = 0;
        return getProcByIdx(list_, globals(), 0, index, &needs, proc);
    }
    // Runs the chain below its first entry the way its links are meant to run.
    ZvStatus run(Kind kind, Proc* top) {
        return kind == Kind::Before ? executeLinks(top->params, ctx_, LINK_BEFORE, 4)
                                    : execLink(top, ctx_, SUB, 4);
    }
    void expectOnlyLinkFailures() {
        EXPECT_FALSE(errors_.empty());
        for (ZvStatus status : errors_)
            EXPECT_EQ(status, LINK_FAILURE | ATTR_ERROR);
    }

    ScopedProcClass ambient_{"ambient", testLightOps()};
    ScopedProcClass ramp_{"ramp", onDemandOps()};
    ProcList* list_ = nullptr;
    ShdrContext* ctx_ = nullptr;
};

// MAX_LINK_DEPTH nested links are built, prepared and run as before.
TEST_F(LinkDepthTest, AChainAtTheLimitWorks) {
    installCallback();
    for (const ChainKind& chain : kChainKinds) {
        SCOPED_TRACE(chain.format);
        runLog().clear();
        makeChain(chain, MAX_LINK_DEPTH + 1);
        Proc* top = nullptr;
        ASSERT_EQ(fetch(0, &top), 0);
        for (int i = 0; i < MAX_LINK_DEPTH; ++i) {
            Proc* proc = list_->entries[i].proc;
            ASSERT_NE(proc, nullptr) << i;
            ASSERT_EQ(proc->state & PROC_IN_ERROR, 0) << i;
            const int param = chain.kind == Kind::Before ? findParam(proc, "before") : SUB;
            ASSERT_EQ(proc->params[param].link, list_->entries[i + 1].proc) << i;
        }
        EXPECT_EQ(initShadTree(top, nullptr, 0), 0);
        EXPECT_EQ(list_->entries[MAX_LINK_DEPTH].proc->state & PROC_PREPARED, PROC_PREPARED);
        EXPECT_EQ(run(chain.kind, top), 0);
        ASSERT_EQ(runLog().size(), size_t(MAX_LINK_DEPTH));
        EXPECT_EQ(runLog().front(), "end"); // the deepest runs first
        EXPECT_EQ(runLog().back(), "1");
        EXPECT_TRUE(errors_.empty());
    }
}

// One link more is refused while the descriptions are read, also when the
// reporter aborts; nothing beyond the limit is made.
TEST_F(LinkDepthTest, ALinkBeyondTheLimitIsRefusedWhileBuilding) {
    installCallback();
    for (const ChainKind& chain : kChainKinds) {
        SCOPED_TRACE(chain.format);
        for (int count : {MAX_LINK_DEPTH + 2, 20000}) {
            SCOPED_TRACE(count);
            const int32_t before = bytesCurr();
            makeChain(chain, count);
            errors_.clear();
            Proc* top = nullptr;
            EXPECT_EQ(fetch(0, &top), LINK_FAILURE);
            ASSERT_NE(top, nullptr);
            EXPECT_EQ(top->state & PROC_IN_ERROR, PROC_IN_ERROR);
            EXPECT_NE(list_->entries[MAX_LINK_DEPTH].proc, nullptr);
            EXPECT_EQ(list_->entries[MAX_LINK_DEPTH + 1].proc, nullptr);
            // One refusal, then each level above fails with the one below.
            EXPECT_EQ(errors_.size(), size_t(MAX_LINK_DEPTH + 1));
            expectOnlyLinkFailures();
            freeList();
            EXPECT_EQ(bytesCurr(), before);
        }

        abort_ = true;
        makeChain(chain, 20000);
        errors_.clear();
        Proc* top = nullptr;
        EXPECT_EQ(fetch(0, &top), LINK_FAILURE | ATTR_ERROR | ERROR_CALLBACK_ABORT | TERMINATE);
        EXPECT_EQ(top, nullptr);
        EXPECT_EQ(errors_.size(), 1u);
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(list_->entries[i].proc, nullptr) << i;
        abort_ = false;
        freeList();
    }
}

// A chain made one entry at a time from its end is never deep while it is
// built; preparing and running it are refused at the limit, and freeing the
// whole chain from its first entry gives everything back.
TEST_F(LinkDepthTest, ALongChainBuiltFromItsEndIsRefusedWhenWalkedAndFreesEverything) {
    installCallback();
    for (const ChainKind& chain : kChainKinds) {
        SCOPED_TRACE(chain.format);
        const int32_t before = bytesCurr();
        makeChain(chain, 20000);
        Proc* top = nullptr;
        for (int i = 20000 - 1; i >= 0; --i)
            ASSERT_EQ(fetch(i, &top), 0) << i;
        EXPECT_EQ(top->header.refCount, 0);
        EXPECT_EQ(list_->entries[19999].proc->header.refCount, 1);

        // Running before preparing: the walk stops at the limit.
        errors_.clear();
        runLog().clear();
        EXPECT_EQ(run(chain.kind, top), LINK_FAILURE);
        EXPECT_EQ(errors_.size(), 1u);
        expectOnlyLinkFailures();
        EXPECT_TRUE(runLog().empty());
        EXPECT_EQ(list_->entries[MAX_LINK_DEPTH + 1].proc->state & PROC_IN_ERROR, PROC_IN_ERROR);

        // Preparing a fresh chain: refused, reported and forgiven level by
        // level; the top ends in error and is not prepared.
        for (int i = 0; i < 20000; ++i)
            list_->entries[i].proc->state = 0;
        errors_.clear();
        EXPECT_EQ(initShadTree(top, nullptr, 0), 0);
        EXPECT_EQ(errors_.size(), size_t(MAX_LINK_DEPTH + 2));
        expectOnlyLinkFailures();
        EXPECT_EQ(top->state & (PROC_IN_ERROR | PROC_PREPARED), PROC_IN_ERROR);
        EXPECT_EQ(list_->entries[MAX_LINK_DEPTH + 2].proc->state, 0); // never reached
        EXPECT_EQ(initShadTree(top, nullptr, 0), LINK_FAILURE);

        freeList();
        EXPECT_EQ(bytesCurr(), before);
    }
}

// Dropping the last reference to the head of a long chain frees it all.
TEST_F(LinkDepthTest, ReleasingTheHeadOfALongChainFreesEveryProc) {
    const int32_t before = bytesCurr();
    makeChain(kChainKinds[0], 20000);
    Proc* top = nullptr;
    for (int i = 20000 - 1; i >= 0; --i)
        ASSERT_EQ(fetch(i, &top), 0) << i;
    takeObject(&top->header);
    // The list goes first: every Proc lives on, held through the chain.
    freeList();
    EXPECT_EQ(top->entry, nullptr);
    EXPECT_GT(bytesCurr(), before);
    releaseObject(&top->header);
    EXPECT_EQ(bytesCurr(), before);
}

} // namespace
