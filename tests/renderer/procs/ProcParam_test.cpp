// Parameter and variable tables: declaring, storage sizes, stacks, accessors.
#include <gtest/gtest.h>

#include "ProcTestKit.h"
#include "renderer/procs/ParamAccess.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/ProcParam.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Checks the parameter and variable tables of a bare Proc that has no procedure class behind it.
// Entries are declared by index or from a static table, then read back through the accessors or
// straight from proc_->params and proc_->vars. The value nodes of an entry form a stack, so pushes
// and pops are judged by the next pointer and the value on top. TearDown frees both tables before
// the Proc that holds them.
class ProcParamTest : public ProcFixture {
  protected:
    void SetUp() override {
        ProcFixture::SetUp();
        proc_ = newProc(globals());
        ASSERT_NE(proc_, nullptr);
    }
    void TearDown() override {
        // Both calls also run after tests that made no table or already freed theirs, so they have
        // to accept a Proc without one.
        freeParams(proc_);
        freeVars(proc_);
        procFree(proc_);
        ProcFixture::TearDown();
    }
    Proc* proc_ = nullptr;
};

TEST_F(ProcParamTest, FourteenDeclarationsEndWithBeforeAfterAndTheTerminator) {
    // Room for 14 has to mean 17 entries: index 14 is "before", 15 is "after", and 16 has the null
    // name that ends the table.
    ASSERT_EQ(allocParams(proc_, 14), 0);
    for (int i = 0; i < 14; ++i)
        ASSERT_EQ(declareParam(proc_, i, "p", 6, 1), 0);
    EXPECT_STREQ(paramName(proc_, 14), "before");
    EXPECT_EQ(paramType(proc_, 14), 0);
    EXPECT_EQ(paramLinkKind(proc_, 14), 4);
    EXPECT_EQ(proc_->params[14].value, nullptr);
    EXPECT_STREQ(paramName(proc_, 15), "after");
    EXPECT_EQ(paramLinkKind(proc_, 15), 6);
    EXPECT_EQ(paramName(proc_, 16), nullptr);
}

TEST_F(ProcParamTest, StorageFollowsTheTypeAndVaryingTypesHoldThirtyTwo) {
    struct Case {
        int16_t type;
        int32_t bytes;
    };
    // The byte count is element size times samples: type 34 takes 32 bytes for 32 samples, 1024 in
    // all, while type 14 has the same element size but one sample. Types of size 0 still get a
    // value node, with null storage.
    const Case cases[] = {{34, 32 * 32}, {14, 32},      {26, 32 * 4}, {6, 4}, {2, 2},  {25, 32},
                          {9, 12},       {33, 32 * 16}, {15, 8},      {3, 0}, {23, 0}, {42, 0}};
    const int n = sizeof cases / sizeof cases[0];
    ASSERT_EQ(allocParams(proc_, n), 0);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(declareParam(proc_, i, "p", cases[i].type, 1), 0);
        ProcValue* node = proc_->params[i].value;
        ASSERT_NE(node, nullptr) << cases[i].type;
        EXPECT_EQ(node->size, cases[i].bytes) << cases[i].type;
        if (cases[i].bytes > 0)
            EXPECT_EQ(countedSize(node->storage), size_t(cases[i].bytes)) << cases[i].type;
        else
            EXPECT_EQ(node->storage, nullptr) << cases[i].type;
    }
}

TEST_F(ProcParamTest, TypeSizesOfTheTable) {
    struct Case {
        int16_t type;
        int size;
    };
    // These are sizes of one element, so type 34 answers 32 here although its storage is 32 * 32
    // bytes.
    const Case cases[] = {
        {1, 1},   {5, 1},  {21, 1}, {25, 1}, {2, 2},   {22, 2},  {4, 4},   {6, 4},   {7, 4},
        {11, 4},  {24, 4}, {26, 4}, {27, 4}, {31, 4},  {10, 8},  {12, 8},  {15, 8},  {30, 8},
        {32, 8},  {35, 8}, {8, 12}, {9, 12}, {28, 12}, {29, 12}, {13, 16}, {33, 16}, {14, 32},
        {34, 32}, {0, 0},  {3, 0},  {16, 0}, {20, 0},  {23, 0},  {36, 0},  {40, 0},  {42, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(paramTypeSize(c.type), c.size) << c.type;
}

TEST_F(ProcParamTest, DeclaringWithoutATableFails) {
    EXPECT_EQ(declareParam(proc_, 0, "p", 6, 1), FAILURE);
    EXPECT_EQ(declareVar(proc_, 0, 4, 0), FAILURE);
    EXPECT_EQ(popParams(proc_), FAILURE);
    EXPECT_EQ(popVars(proc_), FAILURE);
    freeParams(proc_);
    freeVars(proc_);
}

TEST_F(ProcParamTest, PushedLevelsAreFreedAndPoppedInOrder) {
    ASSERT_EQ(allocParams(proc_, 2), 0);
    ASSERT_EQ(declareParam(proc_, 0, "kd", 6, 4), 0);
    ASSERT_EQ(declareParam(proc_, 1, "ka", 6, 1), 0);
    paramStore<float>(proc_, 0, 1.0f);
    paramStore<float>(proc_, 1, 7.0f);
    ASSERT_EQ(pushParams(proc_), 0);
    // Plain values (kind 1) are not pushed.
    EXPECT_EQ(proc_->params[1].value->next, nullptr);
    ASSERT_NE(proc_->params[0].value->next, nullptr);
    // The new top level starts with the value of the one below, so kd still reads 1 until the next
    // store.
    EXPECT_EQ(paramFloat(proc_, 0), 1.0f);
    paramStore<float>(proc_, 0, 2.0f);
    ASSERT_EQ(pushParams(proc_), 0);
    paramStore<float>(proc_, 0, 3.0f);
    // The stack of kd is 3, 2, 1 from the top here; the pop drops 3 and uncovers 2.
    EXPECT_EQ(popParams(proc_), 0);
    EXPECT_EQ(paramFloat(proc_, 0), 2.0f);
    // The remaining pushed level goes with the table.
}

TEST_F(ProcParamTest, VariablesHoldOneOrThirtyTwoElements) {
    ASSERT_EQ(allocVars(proc_, 3), 0);
    ASSERT_EQ(declareVar(proc_, 0, 4, 0), 0);
    ASSERT_EQ(declareVar(proc_, 1, 12, 1), 0);
    ASSERT_EQ(declareVar(proc_, 2, 32, 0), 0);
    EXPECT_EQ(proc_->vars[0].value->size, 4);
    // Varying multiplies the declared 12 bytes by 32 samples, 384 in all.
    EXPECT_EQ(proc_->vars[1].value->size, 12 * 32);
    EXPECT_EQ(proc_->vars[1].varying, 1);
    EXPECT_EQ(proc_->vars[3].value, nullptr);
    varStore<float>(proc_, 0, 2.5f);
    EXPECT_EQ(varValue<float>(proc_, 0), 2.5f);
    ASSERT_EQ(pushVars(proc_), 0);
    varStore<float>(proc_, 0, 4.0f);
    // Popping every variable once drops the pushed level of each.
    EXPECT_EQ(popVars(proc_), 0);
    EXPECT_EQ(varValue<float>(proc_, 0), 2.5f);
    // The second pop takes the base level as well, which leaves the entries without a value node.
    EXPECT_EQ(popVars(proc_), 0);
    EXPECT_EQ(proc_->vars[0].value, nullptr);
    EXPECT_EQ(proc_->vars[2].value, nullptr);
}

TEST_F(ProcParamTest, StaticTablePointsIntoThePrivateBlock) {
    struct Priv {
        float kd;
        int16_t flags;
        float color[8];
    };
    const StaticParam table[] = {{"kd", 6, 1, offsetof(Priv, kd)},
                                 {"flags", 2, 1, offsetof(Priv, flags)},
                                 {"color", 14, 4, offsetof(Priv, color)},
                                 {"after", 0, 6, 0},
                                 {nullptr, 0, 0, 0}};
    Priv priv = {};
    // The table holds offsets only, so priv has to be set for them to become the field addresses
    // expected below.
    proc_->priv = &priv;
    ASSERT_EQ(declareStaticParams(proc_, table), 0);
    EXPECT_EQ(paramAddr<float>(proc_, 0), &priv.kd);
    EXPECT_EQ(paramAddr<int16_t>(proc_, 1), &priv.flags);
    EXPECT_EQ(paramColorPairAddr(proc_, 2), reinterpret_cast<ProcColorPair*>(priv.color));
    EXPECT_EQ(proc_->params[3].value, nullptr);
    EXPECT_EQ(proc_->params[4].name, nullptr);
    EXPECT_EQ(findParam(proc_, "flags"), 1);
    EXPECT_EQ(findParam(proc_, "Flags"), -1);
    // Freeing leaves the private block alone.
    freeParams(proc_);
    // priv points to this test's stack while proc_ lasts until TearDown, so the pointer is dropped
    // once the table that refers to it is gone.
    proc_->priv = nullptr;
}

} // namespace
