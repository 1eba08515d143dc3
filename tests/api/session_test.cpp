/*
 * Checks how sessions open and close the one engine they share, by comparing the log of engine
 * calls that a begin or a finish leaves behind. The fixture demands a count of zero sessions
 * before and after a test, so a begin that succeeds needs its finish. Tests empty the log just
 * before the step they look at, because it otherwise still holds the calls of earlier steps.
 * Engine failures are switched on by call name and have to be cleared before a start can succeed
 * again. The capability block is the state that outlives a session: a finish keeps it and a failed
 * start zeroes it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/EngineState.h"
#include "api/cSession.h"
#include "api_fixture.h"
#include "platform/rwl/rwl20.h"
#include "platform/win32/win32_user.h"
#include "quilo20.h"

using Calls = std::vector<std::string>;

namespace {
// Selector 0 opens the driver directly, with no rwlStartup and no lookup. The lists are compared
// whole, so order and arguments count as well as names.
const Calls kDefaultStart = {"rwlOpenDriver(MSWindows,0,1,2:1)", "rwlSetText(DEBUG:)",
                             "rwlSetNumeric(1)", "rwlSetNumeric(2)", "rwlGetDeviceInfo(12,164)"};
// Selector 1 looks its driver up and then brings a device up in three steps: open, initialize,
// activate. The failed-start test breaks each of these in turn.
const Calls kDeviceStart = {"rwlStartup()",
                            "rwlGetDriverList()",
                            "rwlFindDriver(1,0,0,0,0)",
                            "rwlGetDriverName(260)",
                            "rwlOpenDevice(MSWindows,0)",
                            "rwlDeviceInitialize(0,0,0)",
                            "rwlDeviceActivate(0,0,0)",
                            "rwlGetDeviceInfo(12,164)"};
// Selector 99 goes through rwlStartup and the lookup too, but ends in rwlOpenDriver. That is why a
// failure there has to shut down again, while the same failure under selector 0 has nothing to
// undo.
const Calls kNoMatchStart = {"rwlStartup()", "rwlGetDriverList()", "rwlFindDriver(99,0,0,0,0)",
                             "rwlOpenDriver(MSWindows,0,0)", "rwlGetDeviceInfo(12,164)"};
// The stop follows how the engine was opened: selectors 0 and 99 both went through rwlOpenDriver
// and so end alike.
const Calls kEngineStop = {"rwlShutdown()"};
const Calls kDeviceStop = {"rwlCloseDevice()", "rwlShutdownAfterDevice()"};

class Session : public testing::Test {
  protected:
    void SetUp() override {
        // A session left open by an earlier test would make the next begin only count up and log
        // nothing, so the test body is not run in that case.
        ASSERT_EQ(EngineSessionCount(), 0);
        ResetEngineLog();
    }
    void TearDown() override {
        // Cleared here as well, because a fatal assertion can leave a test before its own clear
        // and the failure would then reach the next test.
        rwlTestClearFailures();
        EXPECT_EQ(EngineSessionCount(), 0);
    }
};

std::vector<uint8_t> capabilities() {
    // The filler is not zero, so a call that writes too little cannot pass for a zeroed block. No
    // session is passed, as the block can be read without one.
    std::vector<uint8_t> block(QLO_DEVICE_CAPABILITIES_SIZE, 0xCD);
    EXPECT_EQ(QLO_GetDeviceCapabilities(nullptr, block.data()), 0);
    return block;
}
} // namespace

TEST_F(Session, WrongVersionShowsOneMessageAndDoesNothingElse) {
    // One below and one above the accepted 204: only an exact match will do.
    for (int version : {203, 205}) {
        MessageBoxRecorder boxes;
        // A marker that is compared but never followed; it shows that a refused begin leaves the
        // caller's handle alone.
        QLOSESSION session = reinterpret_cast<QLOSESSION>(0x1234);
        EXPECT_EQ(QLO_SessionBegin(&session, version, 0, 0), QLO_ERR_VERSION);
        EXPECT_EQ(session, reinterpret_cast<QLOSESSION>(0x1234));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text,
                  "QuiLo - 3D Graphics Library\n Not synchronized with caller.");
        EXPECT_EQ(boxes.shown[0].caption, "Q u i L o");
        EXPECT_EQ(boxes.shown[0].type, MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL);
        EXPECT_TRUE(EngineCalls().empty());
        EXPECT_EQ(EngineSessionCount(), 0);
    }
}

TEST_F(Session, StartAndStopOrdersForEachSelector) {
    struct Case {
        int32_t selector;
        Calls start, stop;
    } const cases[] = {
        {0, kDefaultStart, kEngineStop},
        {1, kDeviceStart, kDeviceStop},
        {99, kNoMatchStart, kEngineStop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        ResetEngineLog();
        QLOSESSION session = nullptr;
        ASSERT_EQ(QLO_SessionBegin(&session, 204, 0, c.selector), 0);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(EngineCalls(), c.start);
        ResetEngineLog();
        EXPECT_EQ(QLO_SessionFinish(session), 0);
        EXPECT_EQ(EngineCalls(), c.stop);
    }
}

TEST_F(Session, LaterSessionsOnlyCountAndTheLastFinishCloses) {
    for (bool reverse : {false, true}) {
        for (int32_t firstSelector : {0, 1}) {
            SCOPED_TRACE(std::string(reverse ? "reverse" : "in order") + " selector " +
                         std::to_string(firstSelector));
            QLOSESSION a = nullptr, b = nullptr;
            ASSERT_EQ(QLO_SessionBegin(&a, 204, 0, firstSelector), 0);
            ResetEngineLog();
            // The second session asks for the other selector, so honouring it would show up in the
            // log.
            ASSERT_EQ(QLO_SessionBegin(&b, 204, 0, firstSelector ? 0 : 1), 0);
            EXPECT_TRUE(EngineCalls().empty()); // the second selector is ignored
            EXPECT_EQ(EngineSessionCount(), 2);
            EXPECT_EQ(QLO_SessionFinish(reverse ? b : a), 0);
            EXPECT_TRUE(EngineCalls().empty());
            EXPECT_EQ(QLO_SessionFinish(reverse ? a : b), 0);
            // The first session's selector decides the stop even when the second one finishes
            // last: in order with selector 1, b began with 0 and its finish still closes the
            // device.
            EXPECT_EQ(EngineCalls(), firstSelector ? kDeviceStop : kEngineStop);
        }
    }
}

TEST_F(Session, FinishingNullDoesNothing) {
    EXPECT_EQ(QLO_SessionFinish(nullptr), 0);
    EXPECT_TRUE(EngineCalls().empty());
}

TEST_F(Session, CapabilitiesAreZeroBeforeTheFirstSessionAndKeptAfterTheLast) {
    // A fresh process: no session has ever opened the engine.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program again for the child, so sessions opened by
    // earlier tests cannot have filled the block. The child answers through its exit code: 0 when
    // all bytes were zero.
    EXPECT_EXIT(
        {
            const std::vector<uint8_t> block = capabilities();
            bool zero = true;
            for (uint8_t b : block)
                zero = zero && b == 0;
            std::exit(zero ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");

    QLOSESSION session = nullptr;
    ASSERT_EQ(QLO_SessionBegin(&session, 204, 0, 0), 0);
    std::vector<uint8_t> engine(RWL_CAPABILITIES_SIZE, 0);
    ASSERT_EQ(rwlGetDeviceInfo(RWL_INFO_CAPABILITIES, engine.data(), RWL_CAPABILITIES_SIZE),
              RWL_CAPABILITIES_SIZE);
    // Vectors compare by length too, so the library's block size and the engine's must be equal.
    EXPECT_EQ(capabilities(), engine);
    ASSERT_EQ(QLO_SessionFinish(session), 0);
    EXPECT_EQ(capabilities(), engine); // kept after the engine closed
}

TEST_F(Session, FailedStartRestoresTheCountAndTheNextBeginTriesAgain) {
    // The clean-up depends on how far the start got. When rwlOpenDevice fails only rwlStartup has
    // to be undone; once the device is open, a failure to initialize or activate it ends with the
    // full device stop.
    struct Case {
        int32_t selector;
        const char* failing;
        Calls cleanUp; // what the failed start closes again
    } const cases[] = {
        {0, "rwlOpenDriver", {}},
        {1, "rwlOpenDevice", {"rwlShutdown()"}},
        {1, "rwlDeviceInitialize", kDeviceStop},
        {1, "rwlDeviceActivate", kDeviceStop},
        {99, "rwlOpenDriver", {"rwlShutdown()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        // Leave values in the block from an earlier start, to see it cleared.
        QLOSESSION earlier = nullptr;
        ASSERT_EQ(QLO_SessionBegin(&earlier, 204, 0, 0), 0);
        ASSERT_EQ(QLO_SessionFinish(earlier), 0);

        ResetEngineLog();
        rwlTestSetFailure(c.failing, 1);
        QLOSESSION session = reinterpret_cast<QLOSESSION>(0x55);
        EXPECT_EQ(QLO_SessionBegin(&session, 204, 0, c.selector), QLO_ERR_FAILED);
        EXPECT_EQ(session, reinterpret_cast<QLOSESSION>(0x55));
        EXPECT_EQ(EngineSessionCount(), 0);
        // Unlike a finish, a failed start does not keep the values of the session before.
        EXPECT_EQ(capabilities(), std::vector<uint8_t>(QLO_DEVICE_CAPABILITIES_SIZE, 0));
        const Calls calls = EngineCalls();
        // Guards the iterator arithmetic below: with a shorter log it would step in front of the
        // first entry.
        ASSERT_GE(calls.size(), c.cleanUp.size());
        EXPECT_EQ(Calls(calls.end() - static_cast<long>(c.cleanUp.size()), calls.end()), c.cleanUp);

        rwlTestClearFailures();
        ResetEngineLog();
        ASSERT_EQ(QLO_SessionBegin(&session, 204, 0, c.selector), 0);
        EXPECT_FALSE(EngineCalls().empty()); // the start was tried again
        EXPECT_EQ(QLO_SessionFinish(session), 0);
    }
}

TEST_F(Session, EngineHeldProperties) {
    QLOSESSION handle = nullptr;
    ASSERT_EQ(QLO_SessionBegin(&handle, 204, 0, 0), 0);
    // Cast in two steps, first to the base class and then down to cSession, so that the second
    // cast can adjust the address if the two differ.
    auto* session = static_cast<cSession*>(static_cast<cQLOobj*>(handle));

    // 16: the device mode goes to the engine's device control and comes back.
    const int32_t mode = 1;
    ResetEngineLog();
    EXPECT_EQ(session->SetProperty(PROPERTY_DEVICE_MODE, &mode, 4), 0);
    EXPECT_EQ(EngineCalls(), Calls({"rwlDeviceControl(1001,1,0,0)"}));
    // Starts at a value that was not set, so the 1 checked below must have been written by the
    // call.
    int32_t back = -1;
    ResetEngineLog();
    EXPECT_EQ(session->GetProperty(PROPERTY_DEVICE_MODE, &back, 4), 0);
    EXPECT_EQ(EngineCalls(), Calls({"rwlGetDeviceInfo(1003,4)"}));
    EXPECT_EQ(back, 1);
    EXPECT_EQ(session->SetProperty(PROPERTY_DEVICE_MODE, &mode, 2), -9); // would read past the data

    // 15: written into the table that the engine names, read up to the size.
    const uint8_t table[3] = {1, 2, 3};
    ResetEngineLog();
    EXPECT_EQ(session->SetProperty(PROPERTY_ENGINE_BLOCK, table, 3), 0);
    EXPECT_EQ(EngineCalls(), Calls({"rwlGetDeviceInfo(6,4)", "rwlSetDeviceTable(1,3,1)"}));
    rwlTestSetFailure("rwlSetDeviceTable", 1);
    EXPECT_EQ(session->SetProperty(PROPERTY_ENGINE_BLOCK, table, 3), QLO_ERR_FAILED);
    rwlTestClearFailures();
    uint8_t block[8];
    // The filler makes an overrun visible: with size 6, the byte at index 6 must keep its 0xEE.
    std::memset(block, 0xEE, sizeof block);
    ResetEngineLog();
    EXPECT_EQ(session->GetProperty(PROPERTY_ENGINE_BLOCK, block, 6), 0);
    EXPECT_EQ(EngineCalls(), Calls({"rwlGetDeviceInfo(4,6)"}));
    EXPECT_EQ(block[6], 0xEE); // nothing beyond the size

    // Both report size 0 and have no field; the base properties still work.
    EXPECT_EQ(session->GetPropertySize(15), 0);
    EXPECT_EQ(session->GetPropertySize(16), 0);
    EXPECT_EQ(session->GetPropertyAddress(16, 4), nullptr);
    // Size 2 is the letter and its terminating zero.
    EXPECT_EQ(session->SetProperty(1, "s", 2), 0);
    char name[16] = {};
    EXPECT_EQ(session->GetProperty(6, name, 16), 0);
    EXPECT_STREQ(name, "cSession");
    EXPECT_EQ(session->GetKind(), 0);

    EXPECT_EQ(QLO_SessionFinish(handle), 0);
}

TEST_F(Session, RecordCannotBeCreatedOrArchived) {
    // The class has runtime type information only: it can be found by name, but without a factory
    // or a schema it cannot be made by name or read from an archive.
    const CRuntimeClass* rtc = RUNTIME_CLASS(cSession);
    EXPECT_EQ(CRuntimeClass::FromName("cSession"), rtc);
    EXPECT_EQ(rtc->m_pBaseClass, RUNTIME_CLASS(cQLOobj));
    EXPECT_EQ(rtc->m_wSchema, kNoSchema);
    EXPECT_EQ(rtc->m_pfnCreateObject, nullptr);
}
