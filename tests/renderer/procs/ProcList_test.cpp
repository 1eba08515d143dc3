// Procedure lists: addressing, entries made on first use, freeing, preparing
// and running linked procedures, and colours of descriptions and procedures.
#include <gtest/gtest.h>

#include <vector>

#include "ProcTestKit.h"
#include "renderer/core/ShdrContext.h"
#include "renderer/procs/ParamAccess.h"
#include "renderer/procs/ProcMemory.h"
#include "renderer/procs/ProcParam.h"

namespace {

// Builds procedure lists from description texts and checks how entries are addressed, when their
// procedures are made, and how linked ones are prepared and run. makeList keeps each list in
// lists_, fetch gets an entry's procedure together with its links, and entryOf looks at the
// addressing alone. Running follows an order: fetch, then initShadTree to prepare, then
// executeLinks around the owner's shade. Results are read from the run log, the collected errors
// and the state bits. TearDown releases whatever is in lists_, so a test that releases a list
// itself must remove it from there first.
class ProcListTest : public ProcFixture {
  protected:
    void TearDown() override {
        for (ProcList* list : lists_)
            releaseObject(&list->header);
        ProcFixture::TearDown();
    }
    // The list takes over the copied texts, so they are not freed here. With no starts given, the
    // group count is 0 and the list is addressed without groups. The reference taken here is the
    // one TearDown releases.
    ProcList* makeList(std::initializer_list<const char*> texts,
                       std::initializer_list<int16_t> starts = {}) {
        std::vector<char*> copies;
        for (const char* t : texts)
            copies.push_back(newProcDesc(t));
        std::vector<int16_t> groupStarts(starts);
        ProcList* list = makeProcList(copies.data(), int32_t(copies.size()), groupStarts.data(),
                                      int32_t(groupStarts.size()));
        EXPECT_NE(list, nullptr);
        takeObject(&list->header);
        lists_.push_back(list);
        return list;
    }
    // Returns the procedure even when a failure is expected, because an entry whose links failed
    // still hands out its procedure in the error state.
    Proc* fetch(ProcList* list, int group, int index, ZvStatus expected = 0) {
        int32_t needs = -1;
        Proc* proc = nullptr;
        EXPECT_EQ(getProcByIdx(list, globals(), group, index, &needs, &proc), expected);
        return proc;
    }
    // Puts both outcomes into one int: the entry's position in the list, or the negated status
    // when the address is refused.
    int entryOf(ProcList* list, int group, int index) {
        ProcListEntry* entry = nullptr;
        const ZvStatus status = getEntByIdx(list, group, index, &entry);
        if (status != 0) return -status;
        return int(entry - list->entries);
    }

    // These members are destroyed after TearDown has run, so the classes still exist while the
    // lists and their procedures are released.
    ScopedProcClass phong_{"phong", testPhongOps()};
    ScopedProcClass lirp_{"lirp", testLirpOps()};
    ScopedProcClass ambient_{"ambient", testLightOps()};
    ScopedProcClass logger_{"flat", testLoggerOps()};
    std::vector<ProcList*> lists_;
};

TEST_F(ProcListTest, AddressingWithAndWithoutGroupStarts) {
    ProcList* plain = makeList({"a", "b", "c"});
    EXPECT_EQ(plain->count, 3);
    EXPECT_EQ(plain->groupStarts, nullptr);
    EXPECT_EQ(plain->groupCount, 0);
    // With no starts and index -1, the group number itself is the entry: 2 gives entry 2, while 3
    // lies past the last of three.
    EXPECT_EQ(entryOf(plain, 2, -1), 2);
    EXPECT_EQ(entryOf(plain, 0, 1), 1);
    EXPECT_EQ(entryOf(plain, 2, 3), -BAD_ATTR_OFFSET);
    EXPECT_EQ(entryOf(plain, 3, -1), -BAD_ATTR_OFFSET);

    ProcList* grouped = makeList({"a", "b", "c", "d", "e"}, {0, 2});
    // The index counts from the group's start: group 1 starts at 2, so index 1 is entry 3, and -1
    // is the start itself.
    EXPECT_EQ(entryOf(grouped, 1, 1), 3);
    EXPECT_EQ(entryOf(grouped, 1, -1), 2);
    // The bound is the list's count, not the group's end: index 4 of group 0 reaches an entry that
    // belongs to group 1. Index 3 of group 1 would be 2 + 3 = 5, past the five entries, and an
    // index below -1 is refused too.
    EXPECT_EQ(entryOf(grouped, 0, 4), 4);
    EXPECT_EQ(entryOf(grouped, 1, 3), -BAD_ATTR_OFFSET);
    EXPECT_EQ(entryOf(grouped, 0, -3), -BAD_ATTR_OFFSET);
    // A group outside the starts is refused rather than read.
    EXPECT_EQ(entryOf(grouped, 2, 0), -BAD_ATTR_OFFSET);
}

TEST_F(ProcListTest, TextsAndTheirStatuses) {
    ProcList* list = newProcList(2, 0, 0);
    ASSERT_NE(list, nullptr);
    takeObject(&list->header);
    lists_.push_back(list);
    // Only entry 0 gets a text. Entry 1 exists without one and answers NULL_DESCRIPTOR, which is
    // distinct from BAD_ATTR_OFFSET for entry 2, past the end.
    list->entries[0].desc = newProcDesc("phong ka=1");
    const char* text = nullptr;
    EXPECT_EQ(getDescByIdx(list, 0, 0, &text), 0);
    EXPECT_STREQ(text, "phong ka=1");
    EXPECT_EQ(getDescByIdx(list, 0, 1, &text), NULL_DESCRIPTOR);
    EXPECT_EQ(getDescByIdx(list, 0, 2, &text), BAD_ATTR_OFFSET);
    EXPECT_EQ(getDescByIdx(nullptr, 0, 0, &text), MISSING_ATTR_LIST);
    fetch(list, 0, 1, NULL_DESCRIPTOR);
    fetch(nullptr, 0, 0, MISSING_ATTR_LIST);
    EXPECT_EQ(newProcList(-1, 0, 0), nullptr);
    // 40000 does not fit the int16_t in which group starts are kept.
    EXPECT_EQ(newProcList(40000, 0, 0), nullptr);
    EXPECT_EQ(newProcDesc(nullptr), nullptr);
}

TEST_F(ProcListTest, AnEntryMakesOneProcAndHandsOutItsNeeds) {
    ProcList* list = makeList({"phong", "phong ka=0.1"});
    Proc* first = fetch(list, 0, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(fetch(list, 0, 1), first);
    EXPECT_EQ(list->entries[1].proc, first);
    EXPECT_EQ(first->entry, &list->entries[1]);
    // The entry points to its procedure without counting a reference. A link does count one, as
    // the test that frees a list shows.
    EXPECT_EQ(first->header.refCount, 0);
    int32_t needs = 0;
    Proc* proc = nullptr;
    ASSERT_EQ(getProcByIdx(list, globals(), 0, 1, &needs, &proc), 0);
    EXPECT_EQ(needs, first->needs);
    // Only the entry asked for is made; its neighbour stays without a procedure.
    EXPECT_EQ(list->entries[0].proc, nullptr);
}

TEST_F(ProcListTest, LinksNameEntriesOfTheirOwnGroup) {
    // Group 1 starts at entry 2, the lirp. Its shader0@1 therefore means entry 2 + 1 = 3, and
    // shader1@-1 means entry 2, the lirp again.
    ProcList* list =
        makeList({"phong", "ambient", "lirp shader0@1 shader1@-1", "phong ka=0.7"}, {0, 2});
    Proc* lirp = fetch(list, 1, 0, LINK_FAILURE);
    ASSERT_NE(lirp, nullptr);
    ASSERT_NE(list->entries[3].proc, nullptr);
    EXPECT_EQ(lirp->params[1].link, list->entries[3].proc);
    EXPECT_FLOAT_EQ(paramFloat(list->entries[3].proc, 2), 0.7f);
    // Entry 1 is what the link would reach if its index counted from the start of the list, so it
    // must stay unmade.
    EXPECT_EQ(list->entries[1].proc, nullptr);
    // Index -1 is the group's first entry: the lirp itself, which is refused.
    EXPECT_EQ(lirp->state & PROC_IN_ERROR, PROC_IN_ERROR);
}

TEST_F(ProcListTest, EntryFlagsAreThoseOfTheGroupsFirstEntry) {
    ProcList* list = makeList({"a", "b", "c"}, {0, 1});
    // Both start at -1, so the zeros below show that the call wrote them.
    int32_t flags = -1, has = -1;
    ASSERT_EQ(getEntryFlags(list, 1, &flags, &has), 0);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(has, 0);
    ASSERT_EQ(setEntryFlags(list, 1, 0x2000), 0);
    ASSERT_EQ(getEntryFlags(list, 1, &flags, &has), 0);
    EXPECT_EQ(flags, 0x2000);
    EXPECT_EQ(has, 1);
    // Group 1 starts at entry 1, and the flags are stored in that entry, not in a table of groups.
    EXPECT_EQ(list->entries[1].flags, 0x2000);
    EXPECT_EQ(setEntryFlags(list, 5, 1), BAD_ATTR_OFFSET);
}

TEST_F(ProcListTest, FreeingAListKeepsAProcLinkedFromAnother) {
    ProcList* shared = makeList({"phong color=0,1,0"});
    Proc* linked = fetch(shared, 0, 0);
    ASSERT_NE(linked, nullptr);
    ProcList* user = makeList({"lirp blend=0.5"});
    Proc* lirp = fetch(user, 0, 0);
    ASSERT_NE(lirp, nullptr);
    // A link made by hand needs its own reference, because freeing the lirp releases what its link
    // points to.
    takeObject(&linked->header);
    lirp->params[1].link = linked;

    // Taken out before the release, or TearDown would release the same list a second time. The
    // shared list was made first, so it is at the front.
    lists_.erase(lists_.begin());
    releaseObject(&shared->header);
    // The entry's memory goes with its list, so the surviving procedure must not keep pointing to
    // it. The one reference left is the lirp's link.
    EXPECT_EQ(linked->entry, nullptr);
    EXPECT_EQ(linked->header.refCount, 1);
    EXPECT_FLOAT_EQ(paramAddr<float>(linked, 0)[1], 1.0f);
    // The user's list releases it with the lirp.
}

// Running order of linked procedures.
TEST_F(ProcListTest, LinkedProceduresRunBeforeOnDemandAndAfterTheirOwner) {
    // Entry 0 links to 1 before it, 2 after it and 4 on demand, and entry 1 links to 3 before it.
    // The order is thus 3, 1, 0, 2: first, pre, owner, post.
    ProcList* list = makeList({"flat tag=owner before@1 after@2 sub@4", "ambient tag=pre before@3",
                               "ambient tag=post", "ambient tag=first", "flat tag=sub"});
    Proc* owner = fetch(list, 0, 0);
    ASSERT_NE(owner, nullptr);
    // The on-demand link sets no flag of its own, so these two bits are the whole value.
    ASSERT_EQ(owner->linkFlags, PROC_LINK_BEFORE | PROC_LINK_AFTER);
    ShdrContext* ctx = newShdrContext(32);
    ASSERT_NE(ctx, nullptr);
    ctx->renderGlobals = globals();
    ASSERT_EQ(sizeShdrContext(ctx, 0x401000, 3), 0);
    ASSERT_EQ(initShadTree(owner, ctx, 0), 0);
    // Preparation reaches all five: entry 3 through entry 1, and also the on-demand entry 4,
    // although the run below leaves that one out.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list->entries[i].proc->state & PROC_PREPARED, PROC_PREPARED) << i;

    // A surface runs as batched shading runs it, into the batch's colour pairs.
    ASSERT_EQ(executeLinks(owner->params, ctx, LINK_BEFORE, 4), 0);
    // The owner's shade does not run its links, so the caller puts it between the two executeLinks
    // calls.
    ASSERT_EQ(owner->ops.shade(owner, ctx, ctx->colorPairs, 4), 0);
    ASSERT_EQ(executeLinks(owner->params, ctx, LINK_AFTER, 4), 0);
    // A colour pair takes 8 floats, so for 4 samples the last one written is at 8 * 4 - 1 = 31.
    EXPECT_FLOAT_EQ(ctx->colorPairs[8 * 4 - 1], 0.25f);
    freeShdrContext(ctx);
    const std::vector<std::string> expected = {"first", "pre", "owner", "post"};
    EXPECT_EQ(runLog(), expected);

    // The kind-5 link runs only when asked, into the parameter's storage.
    runLog().clear();
    ASSERT_EQ(execLink(owner, nullptr, 1, 3), 0);
    EXPECT_EQ(runLog(), std::vector<std::string>{"sub"});
    const float* sub = paramAddr<float>(owner, 1);
    EXPECT_FLOAT_EQ(sub[0], 0.25f);
    EXPECT_FLOAT_EQ(sub[8 * 3 - 1], 0.25f);
    // Three samples fill floats 0 to 23. Float 24 is still zero, so the call wrote no more than
    // the count it was given.
    EXPECT_FLOAT_EQ(sub[8 * 3], 0.0f);
    // Nothing linked: 0; no table: 120.
    EXPECT_EQ(execLink(owner, nullptr, 0, 3), 0);
    // Made without a description, so it has no parameter table. It belongs to no list either, and
    // is freed by hand.
    Proc* bare = newProc(globals());
    EXPECT_EQ(execLink(bare, nullptr, 0, 3), LINK_FAILURE);
    procFree(bare);
}

TEST_F(ProcListTest, ALinkToAProcInErrorFailsTheWalk) {
    ProcList* list = makeList({"flat tag=owner before@1", "ambient tag=pre"});
    Proc* owner = fetch(list, 0, 0);
    ASSERT_NE(owner, nullptr);
    // The error bit is set by hand after a successful fetch, so only the walks themselves can
    // notice it. Both refuse the link, and the empty log shows that the linked procedure did not
    // run.
    list->entries[1].proc->state |= PROC_IN_ERROR;
    EXPECT_EQ(executeLinks(owner->params, nullptr, LINK_BEFORE, 1), LINK_FAILURE);
    EXPECT_EQ(prepareLinks(owner->params, nullptr, 0), LINK_FAILURE);
    EXPECT_TRUE(runLog().empty());
}

// Preparation.
int gPrepareRuns = 0;
ZvStatus failingPrepare(Proc*, int32_t) {
    ++gPrepareRuns;
    return INVALID_ARGUMENT;
}
// Succeeds only for flags 0x80, so a caller that loses or changes the flags on the way to a linked
// procedure makes the preparation fail.
ZvStatus countingPrepare(Proc*, int32_t flags) {
    ++gPrepareRuns;
    return flags == 0x80 ? 0 : FAILURE;
}

TEST_F(ProcListTest, AProcWhosePrepareFailedIsNotRunAgain) {
    ProcOps ops = testPhongOps();
    ops.prepare = failingPrepare;
    ScopedProcClass failing("granite", ops);
    installCallback();
    gPrepareRuns = 0;
    ProcList* list = makeList({"granite"});
    Proc* proc = fetch(list, 0, 0);
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(initShadTree(proc, nullptr, 0), 0); // forgiven
    EXPECT_EQ(proc->state & PROC_IN_ERROR, PROC_IN_ERROR);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], INVALID_ARGUMENT | ATTR_ERROR);
    // The first call returned 0 because the callback forgave the error, but the error bit stays.
    // The second call stops at that bit, which is why the count remains 1.
    EXPECT_EQ(initShadTree(proc, nullptr, 0), LINK_FAILURE);
    EXPECT_EQ(gPrepareRuns, 1);
    fetch(list, 0, 0, LINK_FAILURE);
}

TEST_F(ProcListTest, PreparationRunsOncePerFrameWithTheFlags) {
    ProcOps ops = testLightOps();
    ops.prepare = countingPrepare;
    // Uses the same name as the fixture's ambient_. The count of 1 below shows that this later
    // registration is the one found.
    ScopedProcClass counting("ambient", ops);
    gPrepareRuns = 0;
    ProcList* list = makeList({"flat tag=o before@1", "ambient tag=p"});
    Proc* owner = fetch(list, 0, 0);
    ASSERT_EQ(initShadTree(owner, nullptr, 0x80), 0);
    // The same flags again: the linked procedure is already prepared, so its prepare is not called
    // twice.
    ASSERT_EQ(initShadTree(owner, nullptr, 0x80), 0);
    EXPECT_EQ(gPrepareRuns, 1);
}

TEST_F(ProcListTest, AFailingLinkedPrepareMarksTheLinkAndTheOwner) {
    ProcOps ops = testLightOps();
    ops.prepare = failingPrepare;
    ScopedProcClass failing("ambient", ops);
    installCallback();
    ProcList* list = makeList({"flat tag=o before@1", "ambient tag=p"});
    Proc* owner = fetch(list, 0, 0);
    EXPECT_EQ(initShadTree(owner, nullptr, 0), 0);
    EXPECT_EQ(list->entries[1].proc->state & PROC_IN_ERROR, PROC_IN_ERROR);
    EXPECT_EQ(owner->state & PROC_IN_ERROR, PROC_IN_ERROR);
    // The linked procedure reports its own status first. Its owner then reports LINK_FAILURE,
    // because a link of it is in error.
    const std::vector<ZvStatus> expected = {INVALID_ARGUMENT | ATTR_ERROR,
                                            LINK_FAILURE | ATTR_ERROR};
    EXPECT_EQ(errors_, expected);
    // An aborting answer comes back at once.
    abort_ = true;
    // A fresh list is needed: the procedures of the first one are in the error state and would
    // answer LINK_FAILURE without preparing anything.
    ProcList* again = makeList({"flat tag=o before@1", "ambient tag=p"});
    owner = fetch(again, 0, 0);
    // The linked procedure's status comes back, not LINK_FAILURE: the abort ends the walk before
    // the owner makes a report of its own.
    EXPECT_EQ(initShadTree(owner, nullptr, 0),
              INVALID_ARGUMENT | ATTR_ERROR | ERROR_CALLBACK_ABORT | TERMINATE);
}

int gOtherReports = 0;

TEST_F(ProcListTest, ReportsGoToTheLibraryContextOfTheBatch) {
    ProcOps ops = testPhongOps();
    ops.prepare = failingPrepare;
    ScopedProcClass failing("granite", ops);
    installCallback();
    LibContext* other = nullptr;
    ASSERT_EQ(createLibContext(&other, nullptr), 0);
    // The lambda captures nothing so that it can serve as a plain callback, and therefore counts
    // in a global. Its 0 forgives the error, so initShadTree below returns 0.
    setErrorCallback(other, [](ZvStatus, void*) -> int {
        ++gOtherReports;
        return 0;
    });
    RenderGlobals otherGlobals = {};
    otherGlobals.libContext = other;
    ShdrContext* ctx = newShdrContext(32);
    ASSERT_NE(ctx, nullptr);
    // The procedure is made with the fixture's globals but prepared with a batch that names
    // others. The report must follow the batch, so errors_, filled by the fixture's callback,
    // stays empty.
    ctx->renderGlobals = &otherGlobals;

    gOtherReports = 0;
    ProcList* list = makeList({"granite"});
    Proc* proc = fetch(list, 0, 0);
    EXPECT_EQ(initShadTree(proc, ctx, 0), 0);
    EXPECT_EQ(gOtherReports, 1);
    EXPECT_TRUE(errors_.empty());
    freeShdrContext(ctx);
    destroyLibContext(other);
}

// Links made by hand that reach back to a running procedure.
TEST_F(ProcListTest, SelfLinksAndCyclesMadeByHandAreRefusedWhenRun) {
    installCallback();
    ProcList* list = makeList({"ambient tag=a", "ambient tag=b"});
    Proc* a = fetch(list, 0, 0);
    Proc* b = fetch(list, 0, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // a runs b before it, and b runs a before it.
    a->params[1].link = b;
    a->linkFlags = PROC_LINK_BEFORE;
    b->params[1].link = a;
    b->linkFlags = PROC_LINK_BEFORE;
    EXPECT_EQ(executeLinks(a->params, nullptr, LINK_BEFORE, 1), LINK_FAILURE);
    EXPECT_FALSE(errors_.empty());
    EXPECT_EQ(errors_[0], LINK_FAILURE | ATTR_ERROR);

    errors_.clear();
    // Clears the bits left by the first walk. With PROC_IN_ERROR still set, the next call would be
    // refused at once and the cycle not walked again.
    a->state = b->state = 0;
    // The walk comes back to a: refused, and the failure climbs back up
    // through b and a, each reported and forgiven.
    EXPECT_EQ(initShadTree(a, nullptr, 0), 0);
    EXPECT_EQ(errors_, std::vector<ZvStatus>(3, LINK_FAILURE | ATTR_ERROR));
    EXPECT_EQ(a->state & PROC_IN_ERROR, PROC_IN_ERROR);
    EXPECT_EQ(b->state & PROC_IN_ERROR, PROC_IN_ERROR);

    // A self link.
    a->state = b->state = 0;
    a->params[1].link = a;
    EXPECT_EQ(executeLinks(a->params, nullptr, LINK_BEFORE, 1), LINK_FAILURE);
    a->state = 0;
    // The links were made without taking references, unlike the one in the test that frees a list.
    // They are cleared before TearDown, so that freeing one procedure does not release the other.
    a->params[1].link = nullptr;
    b->params[1].link = nullptr;
}

// Colours of descriptions.
TEST_F(ProcListTest, DescriptionColours) {
    struct Case {
        const char* text;
        float rgba[4];
    };
    // The colour is read from the numbers after the name. Beyond four numbers, those from the
    // fifth on count, and missing components become 1: "1,0,0,1,0.5" gives 0.5, 1, 1, 1. A
    // shadowColor wins over color. A space right after the equals sign or a longer name such as
    // mycolor leaves white.
    const Case cases[] = {
        {"flat color=1,0,0,1", {1, 0, 0, 1}},
        {"phong color=1,0,0,1,0.1,0.2,0.3,0.4", {0.1f, 0.2f, 0.3f, 0.4f}},
        {"phong color=1,0,0,1,0.5", {0.5f, 1, 1, 1}},
        {"shadow shadowColor=0.2,0.2,0.2", {0.2f, 0.2f, 0.2f, 1.0f}},
        {"flat color=0,0,1 shadowColor=0.5", {0.5f, 1, 1, 1}},
        {"flat color=1,0,0,1   \t ", {1, 0, 0, 1}},
        {"flat color=0.5", {0.5f, 1, 1, 1}},
        {"flat color= 0,0,0", {1, 1, 1, 1}},
        {"flat mycolor=0,0,0", {1, 1, 1, 1}},
        {"flat ka=0.1", {1, 1, 1, 1}},
        {"", {1, 1, 1, 1}},
        {nullptr, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        // Starts from values no case expects, so a component left unwritten shows up, also for the
        // null text.
        float rgba[4] = {-9, -9, -9, -9};
        getDescColor(c.text, rgba);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(rgba[i], c.rgba[i]) << (c.text ? c.text : "(null)") << " " << i;
    }
}

// Answers a shadow request (1) and other requests with different values, so a caller that passes
// the wrong request is noticed. The line values go below 0 and above 1 on purpose, to exercise the
// clamping.
ZvStatus pairColor(Proc*, float colors[8], int32_t request) {
    const float shadow[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    const float line[8] = {-0.5f, 0.5f, 1.0f, 2.0f, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        colors[i] = request == 1 ? shadow[i] : line[i];
    return 0;
}

TEST_F(ProcListTest, ProcedureColours) {
    ProcOps ops = testPhongOps();
    ops.getColor = pairColor;
    ScopedProcClass coloured("metal", ops);
    ProcList* list = makeList({"metal", "ambient"});
    float rgba[4] = {};
    EXPECT_EQ(getProcShadowColor(&list->entries[0], rgba), 0);
    EXPECT_FLOAT_EQ(rgba[0], 1.0f); // no Proc yet: white
    Proc* metal = fetch(list, 0, 0);
    ASSERT_EQ(getProcShadowColor(&list->entries[0], rgba), 0);
    // The first three components come from the second colour of the pair, floats 4 to 6, but the
    // fourth comes from float 3 of the first: 0.4, not 0.8.
    EXPECT_FLOAT_EQ(rgba[0], 0.5f);
    EXPECT_FLOAT_EQ(rgba[1], 0.6f);
    EXPECT_FLOAT_EQ(rgba[2], 0.7f);
    EXPECT_FLOAT_EQ(rgba[3], 0.4f);
    // A procedure whose getColor writes nothing gives white.
    fetch(list, 0, 1);
    ASSERT_EQ(getProcShadowColor(&list->entries[1], rgba), 0);
    EXPECT_FLOAT_EQ(rgba[0], 1.0f);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);

    uint8_t bytes[4] = {};
    ASSERT_EQ(getLineColorBytes(metal, bytes), 0);
    // The line colour is the first four floats, clamped to 0..1 and scaled by 255 with the
    // fraction cut off: -0.5 gives 0, 0.5 gives 127.5 and so 127, and 2.0 gives 255.
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 127);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 255);
    EXPECT_EQ(getLineColorBytes(nullptr, bytes), FAILURE);
}

TEST_F(ProcListTest, NormalizedVectorsKeepZeroVectorsZero) {
    float v[9] = {3, 0, 4, 0, 0, 0, 0, -2, 0};
    // The count is in vectors, not floats. (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8), while
    // the zero vector is left alone, as dividing by its length would give NaN.
    normalizeVectors(v, 3);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
    EXPECT_FLOAT_EQ(v[3], 0.0f);
    EXPECT_FLOAT_EQ(v[5], 0.0f);
    EXPECT_FLOAT_EQ(v[7], -1.0f);
}

} // namespace
