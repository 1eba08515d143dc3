/*
 * Drives a guide with short scripts and checks two sides of it: the lines it logs and the messages
 * its host window hears. The guide works at its own pace, so a test first waits for a late log
 * line and then checks the rest; an absence checked earlier would prove nothing.
 */
#include <string>

#include "guide_fixture.h"

namespace {

using GuideViewer = GuideHost;

TEST_F(GuideViewer, F1DoesNotReachTheGuideWhileAttached) {
    // 112 is VK_F1 and 65 is 'A'. Pump stands last, so its done line shows that both keys have had
    // their turn.
    startRealGuide({"Type 112", "Type 65", "Pump 50"});
    ASSERT_TRUE(waitFor([&] { return logHas("Pump done"); })) << viewerLog();
    EXPECT_TRUE(logHas("Type 0")) << viewerLog();
    EXPECT_TRUE(logHas("Type 1")) << viewerLog();
    EXPECT_TRUE(logHas("key 65")) << viewerLog();
    EXPECT_FALSE(logHas("key 112")) << viewerLog();
}

TEST_F(GuideViewer, SignalsReachTheHostWithTheirLowWord) {
    replies()[WM_GUIDE_SIGNAL] = 77;
    startRealGuide({"Signal 0x12345"});
    ASSERT_TRUE(waitFor([&] { return logHas("Signal 0"); })) << viewerLog();
    ASSERT_EQ(heardCount(WM_GUIDE_SIGNAL), 1);
    // The low 16 bits of 0x12345 are 0x2345; the leading 1 is lost.
    EXPECT_EQ(lastHeard(WM_GUIDE_SIGNAL)->wParam, 0x2345u);
    EXPECT_EQ(lastHeard(WM_GUIDE_SIGNAL)->lParam, static_cast<LPARAM>(kUser));
}

TEST_F(GuideViewer, SilentGuideSendsNothing) {
    info.flags = GUIDE_CREATE_SILENT;
    startRealGuide({"Signal 5", "Answer 1", "DlgExitSimple"});
    ASSERT_TRUE(waitFor([&] { return logHas("exit"); })) << viewerLog();
    EXPECT_TRUE(logHas("Signal 0")) << viewerLog();
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(iniValue("", "Orientar"), "0"); // the dialog still asked and wrote
}

TEST(GuideNotify, AnswersForWindowsOnly) {
    LRESULT reply = 5;
    EXPECT_EQ(korvortNotify(0x40000000u | 0x3FFu, WM_GUIDE_SIGNAL, 1, 2, &reply), KORVORT_FAILED);
    EXPECT_EQ(reply, 5);
}

} // namespace

namespace {

TEST_F(GuideViewer, F1DoesNotReachTheHostWhileTheGuideIsAttached) {
    EXPECT_TRUE(qlowinTypeKey(host, VK_F1));
    startRealGuide({});
    EXPECT_FALSE(qlowinTypeKey(host, VK_F1));
    EXPECT_TRUE(qlowinTypeKey(host, 'A'));
    // Taken before the exit call, because the wait below needs the handle to see the window
    // destroyed.
    const HWND guide = record(GUIDE_SHARED_GUIDE_WINDOW);
    GuideExitInfo e{};
    e.size = sizeof e;
    e.owner = host;
    e.flags = GUIDE_EXIT_SILENT;
    EXPECT_EQ(korvortDlgExit(&e), KORVORT_OK);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(guide) && logHas("exit"); })) << viewerLog();
    EXPECT_TRUE(qlowinTypeKey(host, VK_F1));
}

} // namespace
