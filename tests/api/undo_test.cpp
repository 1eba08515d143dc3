// The undo history: steps between markers, forgetting and clearing, which
// objects the recorded actions delete and when, and recorded property sets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/cPropertyAction.h"
#include "api/cSession.h"
#include "core/cQLOobj.h"
#include "quilo20.h"
#include "scene/cSimpleMaterial.h"

namespace {
// Shared by every logged action, so it shows the order of calls across actions and outlives those
// the list has deleted. Tests clear it after their set-up steps to leave only the calls they
// check.
std::vector<std::string> g_log;

// An action that logs what the list does with it.
class LoggedAction : public cAction {
  public:
    explicit LoggedAction(std::string name) : m_name(std::move(name)) {}
    void Undo() override { g_log.push_back("undo " + m_name); }
    void Redo() override { g_log.push_back("redo " + m_name); }
    // The list tells an action whether it was undone or done when it is dropped. Actions that hold
    // objects need the difference to decide who deletes the object.
    void DiscardUndone() override { g_log.push_back("drop undone " + m_name); }
    void DiscardDone() override { g_log.push_back("drop done " + m_name); }

  private:
    std::string m_name;
};

// An object that counts how many of its kind are alive.
class CountedObject : public cQLOobj {
  public:
    CountedObject() : cQLOobj(0) { ++live; }
    ~CountedObject() override { --live; }
    // Reset in the fixture's set-up, so an object leaked by one test does not upset the counts of
    // the next.
    static int live;
};
int CountedObject::live = 0;

// Gives each test a fresh session with recording off. Tests either build the history directly in
// the action list, with actions that log their calls, or go through the API with recording
// switched on and count the objects left alive.
class Undo : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0), QLO_OK);
        g_log.clear();
        CountedObject::live = 0;
    }
    void TearDown() override {
        // A test that finishes the session itself must set the pointer to null, or it would be
        // finished a second time here.
        if (session) {
            EXPECT_EQ(QLO_SessionFinish(session), QLO_OK);
        }
    }
    cActionList& list() { return static_cast<cSession*>(session)->GetActionList(); }

    // Builds the list from a script: "M<tag>" adds a marker, a lower-case
    // word adds a logged action of that name.
    void build(const std::vector<std::string>& script) {
        // Entries go straight into the list, which takes them even while the session's recording
        // is off. Everything after the M is parsed as a number, so "M-1" adds a marker tagged -1.
        for (const std::string& entry : script) {
            if (entry[0] == 'M')
                list().AddMarker(std::stoi(entry.substr(1)));
            else
                list().AddAction(std::make_unique<LoggedAction>(entry));
        }
    }
    int32_t numUndo() {
        // Starts at -5, which no expected answer uses, so a call that writes nothing is noticed.
        // The tags need this most, since -1 is their real answer for "no step".
        int32_t n = -5;
        EXPECT_EQ(QLO_SessionNumUndo(session, &n), QLO_OK);
        return n;
    }
    int32_t numRedo() {
        int32_t n = -5;
        EXPECT_EQ(QLO_SessionNumRedo(session, &n), QLO_OK);
        return n;
    }
    int32_t undoTag() {
        int32_t t = -5;
        EXPECT_EQ(QLO_SessionGetNextUndoTag(session, &t), QLO_OK);
        return t;
    }
    int32_t redoTag() {
        int32_t t = -5;
        EXPECT_EQ(QLO_SessionGetNextRedoTag(session, &t), QLO_OK);
        return t;
    }

    QLOSESSION session = nullptr;
};

using Log = std::vector<std::string>;
} // namespace

TEST_F(Undo, EmptyHistoryAnswersNoStepsAndNoTags) {
    // Undoing or redoing with nothing to move is not an error: it answers QLO_OK and changes
    // nothing.
    EXPECT_EQ(QLO_SessionUndo(session), QLO_OK);
    EXPECT_EQ(QLO_SessionRedo(session), QLO_OK);
    EXPECT_EQ(QLO_SessionClearActions(session), QLO_OK);
    EXPECT_EQ(numUndo(), 0);
    EXPECT_EQ(numRedo(), 0);
    EXPECT_EQ(undoTag(), -1);
    EXPECT_EQ(redoTag(), -1);
}

TEST_F(Undo, ActionsBeforeTheFirstMarkerAreNeverUndone) {
    build({"a", "b"});
    EXPECT_EQ(QLO_SessionUndo(session), QLO_OK);
    EXPECT_EQ(g_log, Log{});
    // The position is the number of entries that are done. Both actions still count, as no marker
    // starts a step that could be undone.
    EXPECT_EQ(list().GetPosition(), 2);
}

TEST_F(Undo, UndoAndRedoMoveOneStepEach) {
    // Markers take up entries too: a is entry 0, M7 is 1, b and c are 2 and 3, M8 is 4 and d is 5.
    // An undo stops in front of the marker that starts the step, so the position goes from 6 to 4
    // and then to 1. A redo runs up to the next marker or the end, so it goes back to 4 and then
    // 6.
    build({"a", "M7", "b", "c", "M8", "d"});
    EXPECT_EQ(numUndo(), 2);
    EXPECT_EQ(undoTag(), 8);
    EXPECT_EQ(redoTag(), -1);

    QLO_SessionUndo(session);
    EXPECT_EQ(g_log, (Log{"undo d"}));
    EXPECT_EQ(list().GetPosition(), 4);
    EXPECT_EQ(undoTag(), 7);
    EXPECT_EQ(redoTag(), 8);

    QLO_SessionUndo(session);
    EXPECT_EQ(g_log, (Log{"undo d", "undo c", "undo b"}));
    EXPECT_EQ(list().GetPosition(), 1);
    EXPECT_EQ(numUndo(), 0);
    EXPECT_EQ(numRedo(), 2);

    QLO_SessionUndo(session); // only the unmarked run is left
    EXPECT_EQ(list().GetPosition(), 1);

    g_log.clear();
    QLO_SessionRedo(session);
    EXPECT_EQ(g_log, (Log{"redo b", "redo c"}));
    EXPECT_EQ(list().GetPosition(), 4);
    QLO_SessionRedo(session);
    QLO_SessionRedo(session); // nothing left to redo
    EXPECT_EQ(g_log, (Log{"redo b", "redo c", "redo d"}));
    EXPECT_EQ(list().GetPosition(), 6);
}

TEST_F(Undo, MarkerTaggedMinusOneStartsNoStep) {
    build({"M1", "a", "M-1", "b"});
    EXPECT_EQ(numUndo(), 1);
    QLO_SessionUndo(session);
    // The undo passes over the marker tagged -1 and runs back to M1, so both actions belong to one
    // step.
    EXPECT_EQ(g_log, (Log{"undo b", "undo a"}));
    EXPECT_EQ(numRedo(), 1);
}

TEST_F(Undo, TwoMarkersInARowMakeAnEmptyStep) {
    build({"M1", "a", "M2", "M3", "b"});
    // The first undo takes back b and stops before M3 at position 3. The second finds no action
    // between M2 and M3 and only moves the position to 2, and the redo moves it back to 3. The log
    // stays the same through both.
    QLO_SessionUndo(session);
    QLO_SessionUndo(session);
    EXPECT_EQ(g_log, (Log{"undo b"}));
    EXPECT_EQ(list().GetPosition(), 2);
    QLO_SessionRedo(session);
    EXPECT_EQ(g_log, (Log{"undo b"}));
    EXPECT_EQ(list().GetPosition(), 3);
}

TEST_F(Undo, AnAdditionDropsTheUndoneActionsNewestFirst) {
    build({"M1", "a", "b"});
    QLO_SessionUndo(session);
    g_log.clear();
    // Switches off the recording of API calls only. A marker added by the host still goes in, and
    // like any addition it first drops what was undone.
    ASSERT_EQ(QLO_SessionRecordActions(session, 0), QLO_OK);
    EXPECT_EQ(QLO_SessionAddMarker(session, 5), QLO_OK); // recording off: still added
    EXPECT_EQ(g_log, (Log{"drop undone b", "drop undone a"}));
    // The undone marker M1 went along with its actions, so only the new marker is left. It counts
    // as a step although no action follows it.
    EXPECT_EQ(list().GetCount(), 1);
    EXPECT_EQ(numUndo(), 1);
    EXPECT_EQ(numRedo(), 0);
}

TEST_F(Undo, ForgetDropsTheOldestDoneSteps) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        int undos; // steps undone before forgetting
        int steps;
        Log dropped;
        int count, position, numUndo;
    };
    // Forgetting takes whole steps from the old end of the done entries, markers included, and
    // stops where the undone ones begin. In the last case b is undone first, so the position is 2.
    // Asking for 9 steps removes M1 and a, which leaves M2 and b in the list with the position at
    // 0.
    const Case cases[] = {
        {"none", {"M1", "a", "M2", "b"}, 0, 0, {}, 4, 4, 2},
        {"one step from a marker", {"M1", "a", "M2", "b"}, 0, 1, {"drop done a"}, 2, 2, 1},
        {"the unmarked run is one step", {"x", "M1", "a"}, 0, 1, {"drop done x"}, 2, 2, 1},
        {"more than exist", {"M1", "a", "M2", "b"}, 0, 9, {"drop done a", "drop done b"}, 0, 0, 0},
        {"undone actions stay", {"M1", "a", "M2", "b"}, 1, 9, {"drop done a"}, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties what the previous case left. This and the undo steps write to the log, so it is
        // cleared again just before the call under test.
        QLO_SessionClearActions(session);
        build(c.script);
        for (int i = 0; i < c.undos; ++i)
            QLO_SessionUndo(session);
        g_log.clear();
        EXPECT_EQ(QLO_SessionForgetActions(session, c.steps), QLO_OK);
        EXPECT_EQ(g_log, c.dropped);
        EXPECT_EQ(list().GetCount(), c.count);
        EXPECT_EQ(list().GetPosition(), c.position);
        EXPECT_EQ(numUndo(), c.numUndo);
    }
}

TEST_F(Undo, ForgetOneLeavesTheSecondStepsMarkerFirst) {
    build({"M1", "a", "M2", "b"});
    QLO_SessionForgetActions(session, 1);
    // With M1 and a gone, M2 is entry 0. The remaining step is still a marked one, so it can be
    // undone down to position 0 and then offers its tag for redo.
    EXPECT_EQ(undoTag(), 2);
    QLO_SessionUndo(session);
    EXPECT_EQ(list().GetPosition(), 0);
    EXPECT_EQ(redoTag(), 2);
}

TEST_F(Undo, ClearDropsUndoneNewestFirstThenDoneOldestFirst) {
    build({"M1", "a", "M2", "b", "c"});
    QLO_SessionUndo(session);
    g_log.clear();
    EXPECT_EQ(QLO_SessionClearActions(session), QLO_OK);
    // Undone actions go in the reverse of the order they were made, and done ones in the order
    // they were made. Each is told which state it was in when it was dropped.
    EXPECT_EQ(g_log, (Log{"drop undone c", "drop undone b", "drop done a"}));
    EXPECT_EQ(list().GetCount(), 0);
    EXPECT_EQ(list().GetPosition(), 0);
    EXPECT_EQ(numUndo(), 0);
    EXPECT_EQ(numRedo(), 0);
    EXPECT_EQ(undoTag(), -1);
    EXPECT_EQ(redoTag(), -1);
}

TEST_F(Undo, ADestroyedObjectLivesWhileItsDestructionCanBeUndone) {
    struct Case {
        const char* name;
        bool undoFirst;
        bool forget; // else clear
        int liveAfter;
    };
    // A recorded destruction owns the object while it is done, so dropping it then deletes the
    // object. Once undone, the object is the host's again and dropping the action leaves it alive.
    const Case cases[] = {
        {"forgotten while done", false, true, 0},
        {"cleared while done", false, false, 0},
        {"forgotten while undone", true, true, 1},
        {"cleared while undone", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* object = new CountedObject;
        QLO_SessionRecordActions(session, 1);
        QLO_SessionAddMarker(session, 1);
        ASSERT_EQ(QLO_ObjectDestroy(session, object), QLO_OK);
        EXPECT_EQ(CountedObject::live, 1);
        int32_t kind = -1;
        // The object is not merely allocated but still answers property reads after it has been
        // destroyed through the API.
        EXPECT_EQ(QLO_ObjectGetProperty(session, object, PROPERTY_KIND, &kind, 4), QLO_OK);
        if (c.undoFirst) QLO_SessionUndo(session);
        if (c.forget)
            QLO_SessionForgetActions(session, 1);
        else
            QLO_SessionClearActions(session);
        EXPECT_EQ(CountedObject::live, c.liveAfter);
        if (c.liveAfter) delete object; // the host's again
        // After a forget the undone destruction is still in the list, because only done steps are
        // forgotten. Clearing drops it after the host has deleted the object, so dropping an
        // undone destruction must not touch the object.
        QLO_SessionClearActions(session);
        QLO_SessionRecordActions(session, 0);
    }
}

TEST_F(Undo, DestroyWithoutRecordingDeletesAtOnceAndIgnoresNull) {
    auto* object = new CountedObject;
    EXPECT_EQ(QLO_ObjectDestroy(session, object), QLO_OK);
    EXPECT_EQ(CountedObject::live, 0);
    EXPECT_EQ(QLO_ObjectDestroy(session, nullptr), QLO_OK);
    QLO_SessionRecordActions(session, 1);
    EXPECT_EQ(QLO_ObjectDestroy(session, nullptr), QLO_OK);
    // A null object is accepted while recording too, but leaves no action behind.
    EXPECT_EQ(list().GetCount(), 0);
}

TEST_F(Undo, EndingTheSessionDeletesWhatTheDoneDestructionsHold) {
    auto* object = new CountedObject;
    QLO_SessionRecordActions(session, 1);
    QLO_ObjectDestroy(session, object);
    EXPECT_EQ(QLO_SessionFinish(session), QLO_OK);
    // Keeps the fixture's tear-down from finishing the session again.
    session = nullptr;
    EXPECT_EQ(CountedObject::live, 0);
}

TEST_F(Undo, AnUndoneCreationIsDeletedByTheNextAdditionAndKeptByRedo) {
    QLO_SessionRecordActions(session, 1);
    QLO_SessionAddMarker(session, 1);
    // Registering hands back the same object, and the test owns it as a host would. That works
    // only because the list never deletes the object of a creation that is done.
    std::unique_ptr<cQLOobj> first(list().RegisterCreated(new CountedObject));
    QLO_SessionUndo(session);
    EXPECT_EQ(CountedObject::live, 1);
    QLO_SessionRedo(session);
    // The redo made the first creation done again, so this addition finds nothing undone to drop.
    QLO_SessionAddMarker(session, 2);
    EXPECT_EQ(CountedObject::live, 1); // done: the host's

    cQLOobj* second = list().RegisterCreated(new CountedObject);
    ASSERT_NE(second, nullptr);
    QLO_SessionUndo(session);
    EXPECT_EQ(CountedObject::live, 2);
    // The second creation is undone at this point, so the new marker drops it and the object is
    // deleted: 2 alive become 1. The pointer to it must not be used after this.
    QLO_SessionAddMarker(session, 3);
    EXPECT_EQ(CountedObject::live, 1);
    QLO_SessionClearActions(session);
    EXPECT_EQ(CountedObject::live, 1); // the first creation was done: left to the host
}

TEST_F(Undo, CreationWithoutRecordingRecordsNothing) {
    std::unique_ptr<cQLOobj> object(list().RegisterCreated(new CountedObject));
    EXPECT_EQ(list().GetCount(), 0);
    // A failed creation can be passed straight through: null comes back as null.
    EXPECT_EQ(list().RegisterCreated(nullptr), nullptr);
}

TEST_F(Undo, DuplicateIsNeverRecordedAndWritesNullWhenNoCopyIsMade) {
    cQLOobj plain(0);
    // Starts out pointing at a real object, so the null written on failure can be told from a
    // value left untouched.
    QLOOBJECT copy = &plain;
    QLO_SessionRecordActions(session, 1);
    EXPECT_EQ(QLO_ObjectDuplicate(session, &plain, &copy), QLO_ERR_FAILED);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(list().GetCount(), 0);
}

TEST(PropertyAction, ValuesOfUpToFourBytesAreInline) {
    struct Case {
        const char* name;
        int id;
        const char* text; // or null for a 4-byte integer
        int size;
        bool newInline;
    };
    // Sizes of text include the terminating null, so "abc" takes 4 bytes and just fits inline,
    // while "abcd" takes 5 and does not. Emptying a text passes size 0, which also stays inline.
    const Case cases[] = {
        {"4-byte integer", PROPERTY_INT1, nullptr, 4, true},
        {"text of 5 bytes", PROPERTY_NAME, "abcd", 5, false},
        {"text of 4 bytes", PROPERTY_NAME, "abc", 4, true},
        {"emptying a text", PROPERTY_NAME, "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cQLOobj object(0);
        const int32_t seven = 7;
        // The constructor also applies the new value, so the status can be read straight away and
        // no separate call to set the property is needed.
        cPropertyAction action(&object, c.id, c.text ? static_cast<const void*>(c.text) : &seven,
                               c.size);
        EXPECT_EQ(action.GetStatus(), kPropertyOk);
        EXPECT_EQ(action.GetNewValue().IsInline(), c.newInline);
        EXPECT_TRUE(action.GetOldValue().IsInline()); // 4 bytes, or the empty text's 1
    }
}

TEST(PropertyAction, UndoingATextSetRestoresTheEmptyOldValueWithSizeOne) {
    cQLOobj object(0);
    // The text has 13 characters, and 14 counts the terminating null. The old value is the empty
    // text, kept as its null alone, so its size is 1 and not 0.
    cPropertyAction action(&object, PROPERTY_NAME, "a longer name", 14);
    EXPECT_EQ(action.GetOldSize(), 1);
    // Filled with something else first, so a read that writes nothing cannot pass for the expected
    // text.
    char name[32] = "x";
    ASSERT_EQ(object.GetProperty(PROPERTY_NAME, name, sizeof name), kPropertyOk);
    EXPECT_STREQ(name, "a longer name");
    action.Undo();
    ASSERT_EQ(object.GetProperty(PROPERTY_NAME, name, sizeof name), kPropertyOk);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(object.GetPropertySize(PROPERTY_NAME), 1);
    action.Redo();
    ASSERT_EQ(object.GetProperty(PROPERTY_NAME, name, sizeof name), kPropertyOk);
    EXPECT_STREQ(name, "a longer name");
}

TEST_F(Undo, RecordedPropertySetUndoesAndRedoes) {
    cQLOobj object(0);
    const int32_t before = 3, after = 11;
    // Set before recording starts, so the history holds only the second change and the undo has a
    // known value, 3, to return to.
    QLO_ObjectSetProperty(session, &object, PROPERTY_INT2, &before, 4);
    QLO_SessionRecordActions(session, 1);
    QLO_SessionAddMarker(session, 1);
    ASSERT_EQ(QLO_ObjectSetProperty(session, &object, PROPERTY_INT2, &after, 4), QLO_OK);
    int32_t value = 0;
    QLO_ObjectGetProperty(session, &object, PROPERTY_INT2, &value, 4);
    EXPECT_EQ(value, after);
    QLO_SessionUndo(session);
    QLO_ObjectGetProperty(session, &object, PROPERTY_INT2, &value, 4);
    EXPECT_EQ(value, before);
    QLO_SessionRedo(session);
    QLO_ObjectGetProperty(session, &object, PROPERTY_INT2, &value, 4);
    EXPECT_EQ(value, after);
    // The object lives on the stack and dies before the fixture finishes the session, so the
    // action that refers to it is dropped first.
    QLO_SessionClearActions(session);
}

// A set the object refuses, or whose old value cannot be read, answers
// -10000, changes nothing and leaves no action.
TEST_F(Undo, RefusedPropertySetsAreNeitherAppliedNorRecorded) {
    cQLOobj object(0);
    cSimpleMaterial material;
    const uint8_t blob[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int32_t value = 5;
    // The answers must be the same with recording off and on, as the two settings need not take
    // the same path through the API.
    for (int recording : {0, 1}) {
        SCOPED_TRACE(recording);
        QLO_SessionRecordActions(session, recording);
        EXPECT_EQ(QLO_ObjectSetProperty(session, &object, 4242, &value, 4), QLO_ERR_FAILED);
        // The property takes 4 bytes, so a set of 2 bytes is refused rather than partly applied.
        EXPECT_EQ(QLO_ObjectSetProperty(session, &object, PROPERTY_INT1, &value, 2),
                  QLO_ERR_FAILED);
        EXPECT_EQ(QLO_ObjectGetProperty(session, &object, 4242, nullptr, 4), QLO_ERR_FAILED);
        EXPECT_EQ(list().GetCount(), 0);
    }
    // Recording is still on from the last pass of the loop, so this covers the case where the old
    // value cannot be read. The size of 0 afterwards shows that the new bytes were not stored.
    EXPECT_EQ(QLO_ObjectSetProperty(session, &material, PROPERTY_NODE_BLOB, blob, 8),
              QLO_ERR_FAILED);
    EXPECT_EQ(material.GetPropertySize(PROPERTY_NODE_BLOB), 0);
    EXPECT_EQ(list().GetCount(), 0);
    int32_t read = -1;
    object.GetProperty(PROPERTY_INT1, &read, 4);
    // Still 0 although 5 was offered in both passes.
    EXPECT_EQ(read, 0);
}
