/*
 * Checks that message boxes go to a responder when one is set, and otherwise answer OK and report
 * on standard error. The screen size setting is checked here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/qlowin.h"

namespace {
struct Seen {
    int calls = 0;
    std::string text, caption;
    UINT type = 0;
};
// Copies the strings into the Seen behind context, so the test can look at them after the call.
int respond(HWND, const char* text, const char* caption, UINT type, void* context) {
    auto* seen = static_cast<Seen*>(context);
    ++seen->calls;
    seen->text = text;
    seen->caption = caption;
    seen->type = type;
    // Not the IDOK given without a responder, so the test can tell whose answer came back.
    return IDCANCEL;
}
} // namespace

TEST(MessageBox, ResponderSeesTheCallAndGivesTheAnswer) {
    Seen seen;
    qlowinSetMessageBoxResponder(respond, &seen);
    EXPECT_EQ(MessageBoxA(0, "body", "title", MB_OK | MB_ICONINFORMATION), IDCANCEL);
    // The responder stays set until replaced, and seen ends with this test; later tests also count
    // on there being none.
    qlowinSetMessageBoxResponder(nullptr, nullptr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, "body");
    EXPECT_EQ(seen.caption, "title");
    EXPECT_EQ(seen.type, MB_OK | MB_ICONINFORMATION);
}

TEST(MessageBox, WithoutResponderAnswersOk) {
    EXPECT_EQ(MessageBoxA(0, "text", "caption", MB_OK), IDOK);
}

TEST(MessageBox, WithoutResponderReportsCaptionAndTextOnStandardError) {
    testing::internal::CaptureStderr();
    MessageBoxA(0, "QuiLo\n line two", "Q u i L o", MB_OK);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("Q u i L o"), std::string::npos) << reported;
    EXPECT_NE(reported.find("QuiLo\n line two"), std::string::npos) << reported;
}

TEST(SystemMetrics, ScreenSizeIsASetting) {
    qlowinSetScreenSize(800, 600);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    // A second size shows that the first was not just a fixed answer.
    qlowinSetScreenSize(1024, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
}
