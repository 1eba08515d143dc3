/*
 * Exercises the two ways a guide session ends. From the host side, korvortDlgExit runs in the
 * test's own process, and a DialogScript given to qlowinSetDialogResponder records how the dialog
 * opened and clicks its buttons. From the guide side, a viewer process works through script lines,
 * and the tests follow it by its log, the messages the host heard and the shared record. Both
 * sides are checked for what was stored and for whether the guide is gone.
 */
#include <string>
#include <vector>

#include "guide_fixture.h"

namespace {

// The host's close dialog, answered by a script.
struct DialogScript {
    std::vector<int> clicks; // 0: the system menu's Close
    int seen = 0;
    std::string title;
    UINT showChecked = 0;
    UINT hideChecked = 0;
};

// Title and check states are read before the first click, so they show how the dialog opened and
// not what the script made of it. The seen counter lets a test prove that no dialog appeared.
void answer(HWND dialog, void* context) {
    auto* s = static_cast<DialogScript*>(context);
    ++s->seen;
    char title[64];
    GetWindowTextA(dialog, title, sizeof title);
    s->title = title;
    s->showChecked = IsDlgButtonChecked(dialog, IDC_GUIDE_SHOW_NEXT);
    s->hideChecked = IsDlgButtonChecked(dialog, IDC_GUIDE_HIDE_NEXT);
    for (int id : s->clicks) {
        if (id == 0)
            PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            qlowinClickDlgButton(dialog, id);
    }
}

// Starts with a guide that counts as connected but has no viewer behind it: korvortCreate launches
// a program that does nothing, and attachFakeGuide then supplies the window. The order matters, as
// korvortCreate makes the record the fake guide joins.
class GuideClose : public GuideHost {
  protected:
    void SetUp() override {
        GuideHost::SetUp();
        useProgramThatDoesNothing();
        ASSERT_EQ(korvortCreate(&info), KORVORT_OK);
        attachFakeGuide();
    }
    // Result and title stay zero, so the dialog shows its default title and the registry decides
    // which button is checked.
    GuideExitInfo exitInfo() const {
        GuideExitInfo e{};
        e.size = sizeof e;
        e.owner = host;
        return e;
    }
};

TEST_F(GuideClose, DialogResultsAndWhatTheyWrite) {
    struct Case {
        std::vector<int> clicks;
        DWORD result;
        const char* written; // "none" when nothing is written
    };
    // The second row, for example, picks "hide" and OK: the result is GUIDE_EXIT_OK_HIDE, 1 goes
    // to registry and ini file alike, and guide, trap and connected mark are gone. The cancelling
    // rows still report the chosen button but store nothing.
    const Case cases[] = {
        {{IDOK}, GUIDE_EXIT_OK_SHOW, "0"},
        {{IDC_GUIDE_HIDE_NEXT, IDOK}, GUIDE_EXIT_OK_HIDE, "1"},
        {{IDC_GUIDE_CANCEL}, GUIDE_EXIT_CANCEL_SHOW, "none"},
        {{IDC_GUIDE_HIDE_NEXT, IDCANCEL}, GUIDE_EXIT_CANCEL_HIDE, "none"},
        {{IDC_GUIDE_HIDE_NEXT, 0}, GUIDE_EXIT_CANCEL_HIDE, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // An OK row destroys the guide and leaves a stored setting, so each row gets a fresh
        // fixture. The first pass replaces the one gtest set up, and gtest tears down the last.
        TearDown();
        SetUp();
        DialogScript script;
        script.clicks = c.clicks;
        qlowinSetDialogResponder(answer, &script);
        GuideExitInfo e = exitInfo();
        EXPECT_EQ(korvortDlgExit(&e), KORVORT_OK);
        EXPECT_EQ(script.seen, 1);
        EXPECT_EQ(script.title, "Orientar");
        EXPECT_EQ(script.showChecked, 1u); // the registry does not suppress
        EXPECT_EQ(e.result, c.result);
        EXPECT_EQ(iniValue("", "Orientar"), c.written);
        // 7 is neither of the stored values, so a read that fills nothing in cannot pass for a 0
        // or a 1.
        DWORD value = 7;
        const bool written = registryValue(HKEY_CURRENT_USER, &value);
        EXPECT_EQ(written, std::string(c.written) != "none");
        if (written) {
            EXPECT_EQ(value, std::string(c.written) == "1" ? 1u : 0u);
        }
        EXPECT_EQ(record(GUIDE_SHARED_EXIT_IN_PROGRESS), 0u);
        qlowinPumpMessages(20, nullptr, nullptr);
        const bool closed = !(c.result & GUIDE_EXIT_CANCELLED);
        EXPECT_EQ(IsWindow(fakeGuide), closed ? FALSE : TRUE);
        EXPECT_EQ(record(GUIDE_SHARED_CONNECTED), closed ? 0u : 1u);
        int traps = 0;
        trapWindows(&traps);
        EXPECT_EQ(traps, closed ? 0 : 1);
    }
}

TEST_F(GuideClose, TitlePresetAndSuppressingRegistry) {
    DialogScript script;
    script.clicks = {IDC_GUIDE_CANCEL};
    qlowinSetDialogResponder(answer, &script);
    GuideExitInfo e = exitInfo();
    e.title = "Leaving the tour";
    setRegistrySuppress(HKEY_CURRENT_USER, 1);
    EXPECT_EQ(korvortDlgExit(&e), KORVORT_OK);
    EXPECT_EQ(script.title, "Leaving the tour");
    EXPECT_EQ(script.showChecked, 0u);
    EXPECT_EQ(script.hideChecked, 1u);
    EXPECT_EQ(e.result, static_cast<DWORD>(GUIDE_EXIT_CANCEL_HIDE));
    // The caller's preset bit still chooses "show".
    e.result = GUIDE_EXIT_SHOW_NEXT;
    // The cancelled first call left the guide connected, so the same struct and script can run the
    // dialog again.
    EXPECT_EQ(korvortDlgExit(&e), KORVORT_OK);
    EXPECT_EQ(script.showChecked, 1u);
}

TEST_F(GuideClose, SilentExitShowsNothingAndWritesNothing) {
    DialogScript script;
    qlowinSetDialogResponder(answer, &script);
    GuideExitInfo e = exitInfo();
    e.flags = GUIDE_EXIT_SILENT;
    EXPECT_EQ(korvortDlgExit(&e), KORVORT_OK);
    EXPECT_EQ(script.seen, 0);
    EXPECT_EQ(iniValue("", "Orientar"), "none");
    qlowinPumpMessages(20, nullptr, nullptr);
    EXPECT_FALSE(IsWindow(fakeGuide));
    EXPECT_EQ(korvortDlgExit(nullptr), KORVORT_FAILED);
}

TEST_F(GuideClose, AnExitInProgressIsNotRunTwice) {
    DialogScript script;
    qlowinSetDialogResponder(answer, &script);
    // The mark is set by hand to look like an exit under way. The call then answers OK without a
    // dialog, so KORVORT_OK by itself does not mean the guide was closed.
    writeRecord(GUIDE_SHARED_EXIT_IN_PROGRESS, 1);
    GuideExitInfo e = exitInfo();
    EXPECT_EQ(korvortDlgExit(&e), KORVORT_OK);
    EXPECT_EQ(script.seen, 0);
    EXPECT_TRUE(IsWindow(fakeGuide));
    writeRecord(GUIDE_SHARED_EXIT_IN_PROGRESS, 0);
}

TEST_F(GuideClose, WithoutAGuideWindowTheHostHookAndTrapStillGo) {
    DestroyWindow(fakeGuide);
    GuideExitInfo e = exitInfo();
    EXPECT_EQ(korvortDlgExit(&e), KORVORT_OK);
    int traps = 0;
    trapWindows(&traps);
    EXPECT_EQ(traps, 0);
    EXPECT_EQ(record(GUIDE_SHARED_HOST_CBT_HOOK), 0u);
    EXPECT_EQ(record(GUIDE_SHARED_CONNECTED), 0u);
}

TEST_F(GuideClose, TheHostsRegistryRootIsTheOneBothPathsUse) {
    TearDown();
    // The base SetUp is called directly because GuideClose's own would run korvortCreate before
    // registryRoot is set.
    GuideHost::SetUp();
    useProgramThatDoesNothing();
    info.registryRoot = HKEY_LOCAL_MACHINE;
    ASSERT_EQ(korvortCreate(&info), KORVORT_OK);
    attachFakeGuide();
    setRegistrySuppress(HKEY_LOCAL_MACHINE, 1);
    DialogScript script;
    script.clicks = {IDC_GUIDE_SHOW_NEXT, IDOK};
    qlowinSetDialogResponder(answer, &script);
    GuideExitInfo e = exitInfo();
    EXPECT_EQ(korvortDlgExit(&e), KORVORT_OK);
    EXPECT_EQ(script.hideChecked, 1u); // read from the host's root
    DWORD value = 7;
    // Reading and writing are both proved: the 1 under this root checked "hide", and the choice of
    // "show" replaces it with 0 there.
    ASSERT_TRUE(registryValue(HKEY_LOCAL_MACHINE, &value));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(registryValue(HKEY_CURRENT_USER, &value));
}

// The guide side's close, played by the viewer.
using GuideViewerClose = GuideHost;

TEST_F(GuideViewerClose, ConfirmedCloseWritesNotifiesAndEnds) {
    startRealGuide({"Answer 24261 1", "DlgExitSimple"});
    const HWND guide = record(GUIDE_SHARED_GUIDE_WINDOW);
    // Log and messages come from the viewer's process by separate routes, so neither one alone
    // shows that the other has arrived.
    ASSERT_TRUE(waitFor([&] { return logHas("exit") && heardCount(WM_GUIDE_CLOSED) == 1; }))
        << viewerLog();
    EXPECT_TRUE(logHas("dialog Orientar show=1")) << viewerLog();
    EXPECT_TRUE(logHas("DlgExitSimple 0")) << viewerLog();
    EXPECT_FALSE(IsWindow(guide));
    ASSERT_EQ(heardCount(WM_GUIDE_EXITQUERY), 1);
    EXPECT_EQ(lastHeard(WM_GUIDE_EXITQUERY)->wParam, static_cast<WPARAM>(guide));
    EXPECT_EQ(lastHeard(WM_GUIDE_EXITQUERY)->lParam, static_cast<LPARAM>(kUser));
    EXPECT_EQ(heardCount(WM_GUIDE_CLOSING), 1);
    EXPECT_EQ(lastHeard(WM_GUIDE_CLOSED)->wParam, 0u);
    EXPECT_EQ(lastHeard(WM_GUIDE_CLOSED)->lParam, static_cast<LPARAM>(kUser));
    DWORD value = 0;
    ASSERT_TRUE(registryValue(HKEY_CURRENT_USER, &value));
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(iniValue("", "Orientar"), "1");
    EXPECT_EQ(record(GUIDE_SHARED_CONNECTED), 0u);
    // The host's trap window was asked to close, and its hook went with it.
    EXPECT_TRUE(waitFor([&] {
        int traps = 0;
        trapWindows(&traps);
        return traps == 0;
    }));
    EXPECT_EQ(record(GUIDE_SHARED_HOST_CBT_HOOK), 0u);

    // The next run reads what this one wrote, from the registry and the ini file.
    for (DWORD flags : {GUIDE_CREATE_USE_REGISTRY, GUIDE_CREATE_USE_INI}) {
        // One store is asked at a time, so a setting missing from one cannot be covered by the
        // other.
        info.flags = flags | GUIDE_CREATE_SILENT;
        EXPECT_EQ(korvortCreate(&info), KORVORT_SUPPRESSED);
    }
}

TEST_F(GuideViewerClose, VetoOfTheClosingMessageKeepsTheGuide) {
    // A reply of 1 refuses the close. This message comes after the dialog's OK has stored the
    // choice, so a veto here keeps the window but does not take the setting back.
    replies()[WM_GUIDE_CLOSING] = 1;
    startRealGuide({"Answer 1", "DlgExitSimple", "Pump 50"});
    const HWND guide = record(GUIDE_SHARED_GUIDE_WINDOW);
    ASSERT_TRUE(waitFor([&] { return logHas("Pump done"); })) << viewerLog();
    EXPECT_TRUE(IsWindow(guide));
    EXPECT_EQ(heardCount(WM_GUIDE_CLOSING), 1);
    EXPECT_EQ(heardCount(WM_GUIDE_CLOSED), 0);
    EXPECT_EQ(record(GUIDE_SHARED_CONNECTED), 1u);
    EXPECT_EQ(record(GUIDE_SHARED_EXIT_IN_PROGRESS), 0u);
    EXPECT_EQ(iniValue("", "Orientar"), "0"); // the settings stay written
}

TEST_F(GuideViewerClose, VetoOfTheExitQueryShowsNoDialog) {
    // Refused at this earlier point, the close never reaches the dialog, so the scripted answer
    // goes unused and nothing is stored.
    replies()[WM_GUIDE_EXITQUERY] = 1;
    startRealGuide({"Answer 1", "DlgExitSimple", "Pump 50"});
    ASSERT_TRUE(waitFor([&] { return logHas("Pump done"); })) << viewerLog();
    EXPECT_EQ(viewerLog().find("dialog"), std::string::npos);
    EXPECT_EQ(iniValue("", "Orientar"), "none");
    EXPECT_TRUE(IsWindow(record(GUIDE_SHARED_GUIDE_WINDOW)));
}

TEST_F(GuideViewerClose, TheViewersCloseBoxRunsTheCloseDialog) {
    startRealGuide({"Answer 24259", "SysClose", "Answer 1", "SysClose"});
    ASSERT_TRUE(waitFor([&] { return logHas("exit") && heardCount(WM_GUIDE_CLOSED) == 1; }))
        << viewerLog();
    // Cancel first: the window stayed; then OK closed it.
    EXPECT_TRUE(logHas("SysClose open")) << viewerLog();
    // Each use of the close box asks the host first, and the cancelled one ends without a closed
    // message.
    EXPECT_EQ(heardCount(WM_GUIDE_EXITQUERY), 2);
    EXPECT_EQ(heardCount(WM_GUIDE_CLOSED), 1);
    EXPECT_EQ(iniValue("", "Orientar"), "0");
}

TEST_F(GuideViewerClose, HostSideCloseOfTheViewersGuide) {
    startRealGuide({});
    const HWND guide = record(GUIDE_SHARED_GUIDE_WINDOW);
    DialogScript script;
    script.clicks = {IDC_GUIDE_HIDE_NEXT, IDOK};
    qlowinSetDialogResponder(answer, &script);
    GuideExitInfo e{};
    e.size = sizeof e;
    e.owner = host;
    EXPECT_EQ(korvortDlgExit(&e), KORVORT_OK);
    EXPECT_EQ(e.result, static_cast<DWORD>(GUIDE_EXIT_OK_HIDE));
    // The window belongs to the viewer's process, so the test waits for it to go and for the
    // viewer to log its own end.
    ASSERT_TRUE(waitFor([&] { return !IsWindow(guide) && logHas("exit"); })) << viewerLog();
    EXPECT_EQ(iniValue("", "Orientar"), "1");
}

} // namespace
