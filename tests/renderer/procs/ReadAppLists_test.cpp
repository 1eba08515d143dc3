// Reading an instance's description lists from the application: batches with
// and without group starts, aborts from every callback, replacement of the
// old list, exhaustion and malformed batches, the light-list rebuild, and the
// instance's application object read through the registered readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/core/InstMarker.h"
#include "renderer/core/InstanceApp.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/ShadingHooks.h"
#include "renderer/procs/ProcList.h"
#include "renderer/procs/ReadAppLists.h"
#include "renderer/system/CountedMemoryTest.h"

namespace {

// One scripted answer of next, the batch it delivers and what end of batch
// answers when it gets that batch back.
struct Step {
    // 0 delivers the batch, 1 says there are no more, and a negative value aborts the read.
    int32_t answer;
    std::vector<std::string> texts;
    std::vector<int16_t> starts;
    // 0 lets the read go on; a negative value aborts it although the batch was delivered.
    int32_t endAnswer = 0;
    // The marker is -2 so that -1 stays free for a scripted malformed count.
    int32_t count = -2; // a count other than the texts' own when not -2
    // Delivers a null text array while the count still promises texts.
    bool nullTexts = false;
    bool nullStarts = false;
    // As with count, -2 means the real number of starts; another value is delivered as it stands.
    int32_t groupCount = -2;
};

// The application side of one list: begin's answer, the steps of next, and
// a log of what the callbacks were given.
struct Script {
    // 0 starts the read, 1 means there is nothing to read, and a negative value aborts.
    int32_t beginAnswer = 0;
    std::vector<Step> steps;
    // Moved on by the end callback and not by next, so one step serves a whole pair of next and
    // end.
    size_t nextStep = 0;
    // The entries point into the strings of the current step and are rebuilt at the next delivery,
    // so a reader that wants to keep a text must copy it.
    std::vector<const char*> pointers; // the texts of the step being delivered
    int beginCalls = 0;
    int nextCalls = 0;
    // Its size is also the number of end calls, which the tests compare with the batches they
    // expect back.
    std::vector<int32_t> countsBack; // batch counts handed back to end
    std::vector<bool> sameBatchBack; // end got the batch that next delivered
    std::vector<void*> objects;      // instance objects every callback saw
    // Kept only to compare addresses when the batch comes back.
    const AppDescBatch* delivered = nullptr;
    std::string* order = nullptr; // 'L' or 'S' per begin, shared by two scripts
    char tag = '?';
};

// The renderer's application pointer holds two scripts, one for each list.
struct App {
    Script surfaces;
    Script lights;
};

Script& scriptOf(void* app, bool lights) {
    App* a = static_cast<App*>(app);
    return lights ? a->lights : a->surfaces;
}

// The callbacks are plain function pointers without room for a choice of list, so the list is a
// template argument. A reader that calls the wrong set leaves its traces in the other script.
template <bool Lights> int32_t scriptedBegin(void* app, void* object, void* /*output*/) {
    Script& s = scriptOf(app, Lights);
    ++s.beginCalls;
    s.objects.push_back(object);
    if (s.order != nullptr) *s.order += s.tag;
    return s.beginAnswer;
}

template <bool Lights> int32_t scriptedNext(void* app, void* object, void* output) {
    Script& s = scriptOf(app, Lights);
    ++s.nextCalls;
    s.objects.push_back(object);
    // Past the last step the answer is 1 and the batch is left untouched.
    if (s.nextStep >= s.steps.size()) return 1;
    // This has to be a reference: the pointers collected below go into the step's own strings and
    // must outlive this call.
    Step& step = s.steps[s.nextStep];
    s.pointers.clear();
    for (const std::string& t : step.texts)
        s.pointers.push_back(t.c_str());
    auto* batch = static_cast<AppDescBatch*>(output);
    batch->texts = step.nullTexts ? nullptr : s.pointers.data();
    batch->count = step.count != -2 ? step.count : int32_t(step.texts.size());
    // A step without starts delivers a null array and a group count of 0. nullStarts forces the
    // null but keeps the count, which makes the batch contradict itself.
    batch->groupStarts = step.nullStarts || step.starts.empty() ? nullptr : step.starts.data();
    batch->groupCount = step.groupCount != -2 ? step.groupCount : int32_t(step.starts.size());
    // Noted even when the step answers an abort; in that case no end call is expected.
    s.delivered = batch;
    return step.answer;
}

template <bool Lights> int32_t scriptedEnd(void* app, void* object, void* output) {
    Script& s = scriptOf(app, Lights);
    s.objects.push_back(object);
    auto* batch = static_cast<AppDescBatch*>(output);
    s.countsBack.push_back(batch->count);
    // The reader has to hand back the very batch it passed to next, with the text pointer
    // unchanged. The pointer is not compared for a count of 0 or less, where there are no texts
    // behind it.
    s.sameBatchBack.push_back(batch == s.delivered &&
                              (batch->count <= 0 || batch->texts == s.pointers.data()));
    // Answers for the current step and then moves on, so the following next call delivers the next
    // one.
    return s.steps[s.nextStep++].endAnswer;
}

// Makes a step that next answers with 0; end is what the end callback will answer for it.
Step batch(std::vector<std::string> texts, std::vector<int16_t> starts = {}, int32_t end = 0) {
    Step s{0, std::move(texts), std::move(starts)};
    s.endAnswer = end;
    return s;
}

// Makes a step with no texts, for scripting an abort from next itself.
Step answer(int32_t value) {
    return Step{value, {}, {}};
}

// Counts the rebuilds of render-time light lists and answers a chosen status.
struct RtllSpy {
    int calls = 0;
    InstMarker* instance = nullptr;
    // The instance's light list at the moment of the call, which shows whether the rebuild ran
    // before or after the new list was installed.
    ProcList* descsAtCall = nullptr;
    ZvStatus answer = 0;
};
// The hook gets no user pointer, so the spy is reached through a static that SetUp resets.
RtllSpy& rtllSpy() {
    static RtllSpy spy;
    return spy;
}
ZvStatus spySetupRTLL(Renderer* /*renderer*/, InstMarker* instance) {
    RtllSpy& spy = rtllSpy();
    ++spy.calls;
    spy.instance = instance;
    spy.descsAtCall = instance->lightDescs;
    return spy.answer;
}

// Marks the destruction of a list and frees it.
bool& listDestroyed() {
    static bool destroyed = false;
    return destroyed;
}
ZvStatus spyFreeProcList(ObjectHeader* record) {
    // Set before the record is freed. It is installed as the destroy function of a list, so the
    // flag tells that the last reference is gone.
    listDestroyed() = true;
    return freeProcList(record);
}

class ReadAppListsTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        // Spy and flag are static and would otherwise carry results over from the test before.
        rtllSpy() = RtllSpy{};
        listDestroyed() = false;
        renderer_.appPointer = &app_;
        renderer_.attrBegin = scriptedBegin<false>;
        renderer_.attrNext = scriptedNext<false>;
        renderer_.attrEnd = scriptedEnd<false>;
        renderer_.lightBegin = scriptedBegin<true>;
        renderer_.lightNext = scriptedNext<true>;
        renderer_.lightEnd = scriptedEnd<true>;
        instance_ = newInstMarker(&renderer_);
        ASSERT_NE(instance_, nullptr);
        // The test's own reference keeps the instance alive until TearDown releases it.
        takeObject(&instance_->header);
        instance_->appNode = &appNode_;
        // setInstanceApp() is given no instance, yet it has to fill the lists of this one, so the
        // renderer must name it.
        renderer_.rootInstance = instance_;
        renderer_.currentInstance = instance_;
    }
    void TearDown() override {
        releaseObject(&instance_->header);
        // The hooks outlive the test, so they are put back here even if a failed assertion ended
        // it early.
        setShadingHooks(savedHooks_);
        CountedMemoryTest::TearDown();
    }

    // A list of the given texts held by the test (and freed by the spy).
    ProcList* heldList(std::initializer_list<const char*> texts) {
        std::vector<char*> copies;
        for (const char* t : texts)
            copies.push_back(newProcDesc(t));
        // Made without group starts. The list gets its first reference below, so releasing it once
        // destroys it unless somebody takes another.
        ProcList* list = makeProcList(copies.data(), int32_t(copies.size()), nullptr, 0);
        EXPECT_NE(list, nullptr);
        list->header.destroy = spyFreeProcList;
        takeObject(&list->header);
        return list;
    }

    static std::vector<std::string> textsOf(const ProcList* list) {
        std::vector<std::string> texts;
        for (int i = 0; i < list->count; ++i)
            texts.push_back(list->entries[i].desc != nullptr ? list->entries[i].desc : "<null>");
        return texts;
    }
    static std::vector<int16_t> startsOf(const ProcList* list) {
        // No array and an empty array look the same in the result, so tests that care check
        // groupStarts as well.
        if (list->groupStarts == nullptr) return {};
        return std::vector<int16_t>(list->groupStarts, list->groupStarts + list->groupCount);
    }

    // Read while the fixture is constructed, before a test can replace the hooks.
    const ShadingHooks savedHooks_ = shadingHooks();
    Renderer renderer_{};
    App app_;
    // Only its address matters: it is the object the callbacks should receive.
    int appNode_ = 0;
    InstMarker* instance_ = nullptr;
};

// Batches and the list they make.
struct BatchCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> texts;
    std::vector<int16_t> starts; // empty: the list has no group starts
};

// Starts of a batch count from its own first text, and the reader adds the texts collected before
// it. In the mixed case {a, b} opens a group at 0, the starts {0, 1} of {c, d, e} become 2 and 3,
// and {f} opens one at 5. A batch without starts is one group, but a single such batch gives a
// list with no starts.
TEST_F(ReadAppListsTest, BatchesBecomeOneListWithOffsetGroupStarts) {
    const std::vector<BatchCase> cases = {
        {"one batch without starts", {batch({"a", "b", "c"})}, {"a", "b", "c"}, {}},
        {"one batch with starts", {batch({"a", "b", "c"}, {0, 2})}, {"a", "b", "c"}, {0, 2}},
        {"batches without starts",
         {batch({"a", "b"}), batch({"c"}), batch({"d", "e", "f"})},
         {"a", "b", "c", "d", "e", "f"},
         {0, 2, 3}},
        {"batches with starts",
         {batch({"a", "b", "c"}, {0, 2}), batch({"d", "e"}, {0, 1})},
         {"a", "b", "c", "d", "e"},
         {0, 2, 3, 4}},
        {"mixed batches",
         {batch({"a", "b"}), batch({"c", "d", "e"}, {0, 1}), batch({"f"})},
         {"a", "b", "c", "d", "e", "f"},
         {0, 2, 3, 5}},
        {"an empty batch opens an empty group",
         {batch({"a"}), batch({}), batch({"b"})},
         {"a", "b"},
         {0, 1, 1}},
        {"no batch", {}, {}, {}},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh script resets the counters and the position. The instance keeps the list of the
        // case before, so each later case also replaces one.
        app_.surfaces = Script{};
        app_.surfaces.steps = c.steps;
        ASSERT_EQ(getAttrs(&renderer_, instance_), 0);
        ProcList* list = instance_->surfaceList;
        // Even when next delivers nothing, begin's 0 leads to an empty list and not to a null
        // pointer.
        ASSERT_NE(list, nullptr);
        // The instance is the only holder of the new list.
        EXPECT_EQ(list->header.refCount, 1);
        EXPECT_EQ(textsOf(list), c.texts);
        EXPECT_EQ(startsOf(list), c.starts);
        EXPECT_EQ(list->groupCount, int32_t(c.starts.size()));
        EXPECT_EQ(list->groupStarts == nullptr, c.starts.empty());
        // Every batch went back to the application, and next was asked once more.
        EXPECT_EQ(app_.surfaces.countsBack.size(), c.steps.size());
        for (bool same : app_.surfaces.sameBatchBack)
            EXPECT_TRUE(same);
        // The additional call is the one that answered 1.
        EXPECT_EQ(app_.surfaces.nextCalls, int(c.steps.size()) + 1);
        EXPECT_EQ(instance_->lightDescs, nullptr);
    }
}

TEST_F(ReadAppListsTest, TextsAreCopiedAndAddressedThroughTheOffsetGroups) {
    // Five texts in three groups with starts 0, 2 and 3: the first batch is one group, and the
    // starts 0 and 1 of the second move up by 2.
    app_.surfaces.steps = {batch({"phong", "wood"}), batch({"lirp", "marble", "flat"}, {0, 1})};
    ASSERT_EQ(getAttrs(&renderer_, instance_), 0);
    ProcList* list = instance_->surfaceList;
    // Compares addresses, not contents: no entry may point into the application's strings.
    for (int i = 0; i < list->count; ++i)
        for (const Step& step : app_.surfaces.steps)
            for (const std::string& t : step.texts)
                EXPECT_NE(list->entries[i].desc, t.c_str());
    // Group 2 starts at entry 3 (the second batch's start 1 behind two texts).
    const char* text = nullptr;
    // Start 3 plus index 1 is entry 4, "flat".
    ASSERT_EQ(getDescByIdx(list, 2, 1, &text), 0);
    EXPECT_STREQ(text, "flat");
    // Group 1 holds only entry 2, and index -1 has to answer that entry instead of the one before
    // the group.
    ASSERT_EQ(getDescByIdx(list, 1, -1, &text), 0);
    EXPECT_STREQ(text, "lirp");
}

TEST_F(ReadAppListsTest, ArraysGrowPastTheirFirstSteps) {
    std::vector<std::string> many;
    for (int i = 0; i < 70; ++i)
        many.push_back("t" + std::to_string(i));
    // 70 texts in one batch and then 40 batches of one make 110 texts and 41 groups. Group k after
    // the first starts at 70 + k - 1, so group 40 starts at 109.
    app_.surfaces.steps = {batch(many)};
    for (int i = 0; i < 40; ++i)
        app_.surfaces.steps.push_back(batch({"s" + std::to_string(i)}));
    ASSERT_EQ(getAttrs(&renderer_, instance_), 0);
    ProcList* list = instance_->surfaceList;
    ASSERT_EQ(list->count, 110);
    EXPECT_STREQ(list->entries[69].desc, "t69");
    EXPECT_STREQ(list->entries[70].desc, "s0");
    EXPECT_STREQ(list->entries[109].desc, "s39");
    ASSERT_EQ(list->groupCount, 41);
    EXPECT_EQ(list->groupStarts[0], 0);
    EXPECT_EQ(list->groupStarts[1], 70);
    EXPECT_EQ(list->groupStarts[40], 109);
}

TEST_F(ReadAppListsTest, ANullTextIsAnEntryWithoutDescription) {
    struct NullText {
        static int32_t next(void* app, void*, void* output) {
            auto* s = static_cast<Script*>(app);
            // Delivers on the first call and ends the list on the second.
            if (s->nextCalls++ > 0) return 1;
            static const char* const texts[] = {"a", nullptr, "c"};
            auto* b = static_cast<AppDescBatch*>(output);
            // groupStarts and groupCount are not written, so the reader's own initial values for
            // them are what counts here.
            b->texts = texts;
            b->count = 3;
            return 0;
        }
    };
    Script own;
    // The application pointer is now a bare Script and not an App, so the scripted callbacks,
    // which cast it to App, must all be replaced.
    renderer_.appPointer = &own;
    renderer_.attrBegin = [](void*, void*, void*) -> int32_t { return 0; };
    renderer_.attrNext = NullText::next;
    renderer_.attrEnd = [](void*, void*, void*) -> int32_t { return 0; };
    ASSERT_EQ(getAttrs(&renderer_, instance_), 0);
    const char* text = nullptr;
    // The null text keeps its place as entry 1. Asking for it is an error, while index 2 still
    // finds "c".
    EXPECT_EQ(getDescByIdx(instance_->surfaceList, 0, 1, &text), NULL_DESCRIPTOR);
    ASSERT_EQ(getDescByIdx(instance_->surfaceList, 0, 2, &text), 0);
    EXPECT_STREQ(text, "c");
}

// Aborts and declines keep the old list and everything collected is freed.
struct StopCase {
    const char* name;
    int32_t beginAnswer;
    std::vector<Step> steps;
    // What getAttrs answers; a begin that has nothing to read counts as success.
    ZvStatus status;
    int nextCalls;
    // Number of batches passed to end. A batch whose end call aborts counts, while a next that
    // aborts hands nothing back.
    size_t handedBack;
};

TEST_F(ReadAppListsTest, AbortsAndDeclinesKeepTheOldList) {
    const std::vector<StopCase> cases = {
        {"begin aborts", -1, {batch({"x"})}, TERMINATE, 0, 0},
        {"begin has nothing", 1, {batch({"x"})}, 0, 0, 0},
        {"next aborts first", 0, {answer(-1)}, TERMINATE, 1, 0},
        {"next aborts after two batches",
         0,
         {batch({"x", "y"}), batch({"z"}, {0}), answer(-1)},
         TERMINATE,
         3,
         2},
        {"end of batch aborts", 0, {batch({"x"}), batch({"y", "z"}, {}, -1)}, TERMINATE, 2, 2},
        {"end of the first batch aborts", 0, {batch({"x"}, {0}, -1)}, TERMINATE, 1, 1},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One reference belongs to the test and one, taken below, to the instance, so a wrong
        // release shows as a count other than 2 without freeing the list.
        ProcList* old = heldList({"old"});
        instance_->surfaceList = old;
        takeObject(&old->header);
        app_.surfaces = Script{};
        app_.surfaces.beginAnswer = c.beginAnswer;
        app_.surfaces.steps = c.steps;
        // Measured with the old list in place, so equality afterwards means that the texts and
        // arrays collected before the stop were freed.
        const int32_t before = bytesCurr();
        EXPECT_EQ(getAttrs(&renderer_, instance_), c.status);
        EXPECT_EQ(bytesCurr(), before);
        EXPECT_EQ(instance_->surfaceList, old);
        EXPECT_EQ(old->header.refCount, 2);
        EXPECT_EQ(app_.surfaces.beginCalls, 1);
        EXPECT_EQ(app_.surfaces.nextCalls, c.nextCalls);
        EXPECT_EQ(app_.surfaces.countsBack.size(), c.handedBack);
        // Gives up the instance's reference. The pointer is cleared before the last release, so
        // nothing is left pointing at the destroyed list.
        releaseObject(&old->header);
        instance_->surfaceList = nullptr;
        releaseObject(&old->header);
        EXPECT_TRUE(listDestroyed());
        // The next case starts with a new held list and needs the flag down again.
        listDestroyed() = false;
    }
}

TEST_F(ReadAppListsTest, ReplacementReleasesTheOldList) {
    // The instance is the only holder: the old list goes.
    instance_->surfaceList = heldList({"old"});
    app_.surfaces.steps = {batch({"new"})};
    ASSERT_EQ(getAttrs(&renderer_, instance_), 0);
    // The single reference from heldList() stood for the instance, so replacing the list has to
    // destroy it.
    EXPECT_TRUE(listDestroyed());
    EXPECT_EQ(textsOf(instance_->surfaceList), std::vector<std::string>{"new"});

    // A list shared with another holder (a parent) only loses one reference.
    listDestroyed() = false;
    ProcList* shared = heldList({"shared"});
    // Two references now: one for the instance and one for the other holder.
    takeObject(&shared->header);
    // The test overwrites the pointer itself, so it must release the list read above first. That
    // list does not carry the spy, so the flag stays down.
    releaseObject(&instance_->surfaceList->header);
    instance_->surfaceList = shared;
    app_.surfaces = Script{};
    app_.surfaces.steps = {batch({"own"})};
    ASSERT_EQ(getAttrs(&renderer_, instance_), 0);
    EXPECT_FALSE(listDestroyed());
    // Replacing took away the instance's reference and left the other holder's.
    EXPECT_EQ(shared->header.refCount, 1);
    EXPECT_NE(instance_->surfaceList, shared);
    releaseObject(&shared->header);
    EXPECT_TRUE(listDestroyed());
}

TEST_F(ReadAppListsTest, ExhaustionAndMalformedBatchesKeepTheOldList) {
    // More texts than a list can address, over two batches.
    std::vector<std::string> half(20000, "t");
    // The starts are real, 40000 of them, so the refusal comes from their number and not from a
    // short array.
    Step wide = batch({"x"}, {0});
    wide.groupCount = 40000;
    std::vector<int16_t> manyStarts(40000, 0);
    wide.starts = manyStarts;
    // Stands behind a good batch in its case, so the text collected from that one has to be freed
    // too.
    Step negative = batch({"x"});
    negative.count = -1;
    Step missingTexts = batch({"x", "y"});
    missingTexts.nullTexts = true;
    Step missingStarts = batch({"x"}, {0});
    // The group count stays 1 while the array is null.
    missingStarts.nullStarts = true;
    Step negativeGroups = batch({"x"});
    negativeGroups.groupCount = -3;
    // Each half of 20000 texts fits alone, but together they pass 32767, the highest value of a
    // 16-bit group start, so the error comes with the second batch. The refused batch is handed
    // back as well, which is why both numbers are equal in each row.
    const std::vector<StopCase> cases = {
        {"too many texts", 0, {batch(half), batch(half)}, NO_MEMORY, 2, 2},
        {"too many group starts", 0, {wide}, NO_MEMORY, 1, 1},
        {"negative count", 0, {batch({"a"}), negative}, INVALID_ARGUMENT, 2, 2},
        {"texts missing", 0, {missingTexts}, INVALID_ARGUMENT, 1, 1},
        {"group starts missing", 0, {missingStarts}, INVALID_ARGUMENT, 1, 1},
        {"negative group count", 0, {negativeGroups}, INVALID_ARGUMENT, 1, 1},
    };
    // One list serves all cases and has the instance as its only holder, so a release on an error
    // path would destroy it.
    ProcList* old = heldList({"old"});
    instance_->surfaceList = old;
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        app_.surfaces = Script{};
        app_.surfaces.steps = c.steps;
        const int32_t before = bytesCurr();
        EXPECT_EQ(getAttrs(&renderer_, instance_), c.status);
        EXPECT_EQ(bytesCurr(), before);
        EXPECT_EQ(instance_->surfaceList, old);
        EXPECT_EQ(old->header.refCount, 1);
        EXPECT_EQ(app_.surfaces.nextCalls, c.nextCalls);
        EXPECT_EQ(app_.surfaces.countsBack.size(), c.handedBack);
    }
}

TEST_F(ReadAppListsTest, CallbacksGetTheApplicationPointerAndTheInstanceObject) {
    app_.surfaces.steps = {batch({"a"}), batch({"b"})};
    ASSERT_EQ(getAttrs(&renderer_, instance_), 0);
    ASSERT_EQ(app_.surfaces.objects.size(), 6u); // begin, 2 x (next, end), next
    // The address comes from instance_->appNode, which SetUp points at appNode_.
    for (void* object : app_.surfaces.objects)
        EXPECT_EQ(object, &appNode_);
}

TEST_F(ReadAppListsTest, LightsUseTheirOwnCallbacksAndSlot) {
    app_.surfaces.beginAnswer = -1; // would abort if the surface callbacks were asked
    // The first batch is one group at 0; the start 0 of the second moves up by one text and
    // becomes 1.
    app_.lights.steps = {batch({"ambient"}), batch({"infinite", "shadow"}, {0})};
    ASSERT_EQ(getLights(&renderer_, instance_), 0);
    EXPECT_EQ(app_.surfaces.beginCalls, 0);
    ProcList* list = instance_->lightDescs;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"ambient", "infinite", "shadow"}));
    EXPECT_EQ(startsOf(list), (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(instance_->surfaceList, nullptr);
    EXPECT_EQ(list->header.refCount, 1);

    // Replacing the light list releases the old one.
    instance_->lightDescs->header.destroy = spyFreeProcList;
    app_.lights = Script{};
    app_.lights.steps = {batch({"local"})};
    // The first list has the spy as its destroy function, so the flag shows that this read
    // released it.
    ASSERT_EQ(getLights(&renderer_, instance_), 0);
    EXPECT_TRUE(listDestroyed());
    EXPECT_EQ(textsOf(instance_->lightDescs), std::vector<std::string>{"local"});

    // Aborts keep it.
    ProcList* kept = instance_->lightDescs;
    app_.lights = Script{};
    // The text has already been collected when end aborts, and it must not reach the instance.
    app_.lights.steps = {batch({"spot"}, {}, -1)};
    EXPECT_EQ(getLights(&renderer_, instance_), TERMINATE);
    EXPECT_EQ(instance_->lightDescs, kept);
}

TEST_F(ReadAppListsTest, LightListIsRebuiltOnlyWithRendererFlagFour) {
    const ShadingHooks registered = shadingHooks();
    // The other hooks stay empty, so a rebuild can only arrive at the spy.
    ShadingHooks hooks{};
    hooks.setupInstRTLL = spySetupRTLL;
    setShadingHooks(hooks);

    app_.lights.steps = {batch({"ambient"})};
    // 0xB sets the neighbours of bit 0x4 but not that bit itself, so a test of the wrong flag
    // would call the spy.
    renderer_.flags = 0x1 | 0x2 | 0x8;
    ASSERT_EQ(getLights(&renderer_, instance_), 0);
    EXPECT_EQ(rtllSpy().calls, 0);

    renderer_.flags = RENDERER_FLAG_CULL;
    app_.lights = Script{};
    app_.lights.steps = {batch({"local"})};
    ASSERT_EQ(getLights(&renderer_, instance_), 0);
    EXPECT_EQ(rtllSpy().calls, 1);
    EXPECT_EQ(rtllSpy().instance, instance_);
    EXPECT_EQ(rtllSpy().descsAtCall, instance_->lightDescs); // built from the new list

    // Its failure is answered; the new descriptions stay.
    rtllSpy().answer = LIGHT_ERROR | RETURN_TYPE_MISMATCH;
    app_.lights = Script{};
    app_.lights.steps = {batch({"spot"})};
    EXPECT_EQ(getLights(&renderer_, instance_), LIGHT_ERROR | RETURN_TYPE_MISMATCH);
    EXPECT_EQ(textsOf(instance_->lightDescs), std::vector<std::string>{"spot"});

    // Nothing read, nothing rebuilt.
    app_.lights = Script{};
    // begin declines, so the count stays at the two rebuilds made for "local" and "spot".
    app_.lights.beginAnswer = 1;
    EXPECT_EQ(getLights(&renderer_, instance_), 0);
    EXPECT_EQ(rtllSpy().calls, 2);

    // Without a registered light-list module the rebuild answers 0.
    resetShadingHooks();
    app_.lights = Script{};
    app_.lights.steps = {batch({"ambient"})};
    EXPECT_EQ(getLights(&renderer_, instance_), 0);
    // The hooks were reset, so the spy is out of reach and its failing answer no longer shows.
    EXPECT_EQ(rtllSpy().calls, 2);
    setShadingHooks(registered);
}

TEST_F(ReadAppListsTest, InstanceAppReadsLightsThenSurfacesThroughTheRegisteredReaders) {
    std::string order;
    // Both scripts append their tag to the same string, which records the order of the two begin
    // calls.
    app_.lights.order = &order;
    app_.lights.tag = 'L';
    app_.surfaces.order = &order;
    app_.surfaces.tag = 'S';
    app_.lights.steps = {batch({"ambient"})};
    app_.surfaces.steps = {batch({"phong"})};
    // A different address from appNode_, so the checks below show that the new object was
    // installed before the callbacks ran.
    int object = 0;
    ASSERT_EQ(setInstanceApp(&renderer_, &object, nullptr), 0);
    EXPECT_EQ(order, "LS");
    EXPECT_EQ(textsOf(instance_->lightDescs), std::vector<std::string>{"ambient"});
    EXPECT_EQ(textsOf(instance_->surfaceList), std::vector<std::string>{"phong"});
    for (void* seen : app_.lights.objects)
        EXPECT_EQ(seen, &object);
    for (void* seen : app_.surfaces.objects)
        EXPECT_EQ(seen, &object);

    // An aborted light read leaves the surfaces unread.
    order.clear();
    app_.lights = Script{};
    app_.lights.order = &order;
    app_.lights.tag = 'L';
    // The surface script still writes to order, so an "S" would appear if the surfaces were asked
    // after the abort.
    app_.lights.beginAnswer = -1;
    EXPECT_EQ(setInstanceApp(&renderer_, &object, nullptr), TERMINATE);
    EXPECT_EQ(order, "L");
    // This is the list from the first call, which the aborted one must leave in place.
    EXPECT_EQ(textsOf(instance_->surfaceList), std::vector<std::string>{"phong"});
}

} // namespace
