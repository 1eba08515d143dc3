// The error reporter, the callback setter, the procedure check and the
// default procedures of empty slots.
#include <gtest/gtest.h>

#include "renderer/system/ErrorReport.h"
#include "renderer/system/NullFunc.h"

namespace {

// A callback that counts its calls and answers a chosen value.
struct CallbackLog {
    // Staying at 0 shows that the handler decided without asking.
    int calls = 0;
    // Zero forgives the error; the value 2 used below makes the handler give the status back.
    int answer = 0;
    ZvStatus seen = 0;
};
// Global because the callback finds its log here and ignores its argument; the fixture resets it
// before each test.
CallbackLog gLog;

int loggingCallback(ZvStatus status, void* /*argument*/) {
    ++gLog.calls;
    gLog.seen = status;
    return gLog.answer;
}

class ErrorHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override { gLog = CallbackLog{}; }
    // Starts without a callback, so a test that wants one has to install it.
    LibContextHead context_{2415, nullptr};
};

// A status with the terminate bits comes back unchanged, and the callback gets no chance to
// forgive it. The value -1 has every bit set, so it counts as one too.
TEST_F(ErrorHandlerTest, TerminatePassesThroughWithoutCallback) {
    ASSERT_EQ(setErrorCallback(&context_, loggingCallback), 0);
    gLog.answer = 0; // would forgive
    EXPECT_EQ(errorHandler(TERMINATE | 4, &context_, nullptr), TERMINATE | 4);
    EXPECT_EQ(errorHandler(-1, &context_, nullptr), -1);
    EXPECT_EQ(gLog.calls, 0);
}

// With nobody to ask, the answer is 0 even for a status carrying the abort bits, and a null
// context is treated the same way.
TEST_F(ErrorHandlerTest, NoCallbackForgivesEverything) {
    for (ZvStatus s : {1, RENDER_ERROR | NO_MEMORY, ATTR_ERROR | 124, ERROR_CALLBACK_ABORT | 3}) {
        EXPECT_EQ(errorHandler(s, &context_, nullptr), 0) << s;
    }
    EXPECT_EQ(errorHandler(RENDER_ERROR | 4, nullptr, nullptr), 0);
}

// The callback sees the status as it was raised. Forgiven, it becomes 0; otherwise it comes back
// with the 0x60000000 bits added.
TEST_F(ErrorHandlerTest, CallbackAnswerDecides) {
    setErrorCallback(&context_, loggingCallback);
    gLog.answer = 0;
    EXPECT_EQ(errorHandler(RENDER_ERROR | DEGENERATE_GEOMETRY, &context_, nullptr), 0);
    EXPECT_EQ(gLog.seen, RENDER_ERROR | DEGENERATE_GEOMETRY);
    gLog.answer = 2;
    EXPECT_EQ(errorHandler(ATTR_ERROR | 124, &context_, nullptr), ATTR_ERROR | 124 | 0x60000000);
    EXPECT_EQ(gLog.calls, 2);
}

// A stand-in procedure record whose output type the test's reader reports.
struct FakeProc {
    int16_t outputType;
};
// The record is only dressed up as a Proc, so nothing but this reader may look inside it.
int16_t readFake(const Proc* procedure) {
    return reinterpret_cast<const FakeProc*>(procedure)->outputType;
}

// The needs are bit sets: 0x3000 against 0x1000 leaves 0x2000 uncovered, which is missing
// information.
TEST(VfyShadeTree, ComparesTypeThenNeeds) {
    setProcOutputTypeReader(readFake);
    FakeProc surface{34};
    const Proc* proc = reinterpret_cast<const Proc*>(&surface);
    EXPECT_EQ(vfyShadeTree(proc, 0x3000, 0x1000, 34), INFO_MISSING);
    EXPECT_EQ(vfyShadeTree(proc, 0, 0x1000, 34), 0);
    EXPECT_EQ(vfyShadeTree(proc, 0x1000, 0x1000, 34), 0);
    // Both checks would fail here, and the type error is the one answered, so the type is compared
    // first.
    EXPECT_EQ(vfyShadeTree(proc, 0x3000, 0x1000, 0), RETURN_TYPE_MISMATCH);
    EXPECT_EQ(vfyShadeTree(proc, 0, 0, 26), RETURN_TYPE_MISMATCH);
    // The reader is a global setting and must not stay in force for later tests.
    setProcOutputTypeReader(nullptr);
}

// Defaults take the exact type of the slot they fill.
struct FakeRecord;
// One default fits slots with different arguments and results. nullFuncOne gives the integer 1 in
// one slot and 1.0f in another, converted to the slot's own result type.
TEST(NullFunc, DefaultsAnswerTheirValueInAnySlotType) {
    ZvStatus (*render)(FakeRecord*, void*) = nullFuncZero;
    int (*callback)(void*, int, float*) = nullFuncOne;
    ZvStatus (*addPrim)(FakeRecord*, void*, const float*) = nullFuncStubbed;
    void (*output)(void*, int) = nullFuncVoid;
    float (*value)() = nullFuncOne;
    EXPECT_EQ(render(nullptr, nullptr), 0);
    EXPECT_EQ(callback(nullptr, 3, nullptr), 1);
    EXPECT_EQ(addPrim(nullptr, nullptr, nullptr), STUBBED_OUT);
    output(nullptr, 0);
    EXPECT_EQ(value(), 1.0f);
}

} // namespace
