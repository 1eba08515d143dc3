/*
 * Drives korvortCreate to its different ends: suppressed by a stored setting, vetoed by the host,
 * refused for bad arguments, undone after a failure, or a running guide. A successful start
 * publishes a shared memory record, whose name reaches the viewer through the environment; the
 * viewer then attaches from its own process and fills in its part. Because of that second process,
 * the tests wait on its log file and on the record, not on return values alone. Some tests veto
 * the starting message to learn that a start was not suppressed without launching anything.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "guide_fixture.h"

namespace {

using GuideCreate = GuideHost;

TEST_F(GuideCreate, SuppressedStartAnswersOneAndPostsOnlyWhenNotSilent) {
    struct Case {
        DWORD flags;
        bool registry;
        bool posts;
    };
    const Case cases[] = {
        {GUIDE_CREATE_USE_REGISTRY, true, true},
        {GUIDE_CREATE_USE_REGISTRY | GUIDE_CREATE_SILENT, true, false},
        {GUIDE_CREATE_USE_INI, false, true},
        {GUIDE_CREATE_USE_INI | GUIDE_CREATE_SILENT, false, false},
    };
    const std::string ini = dir + "/guide.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Messages pile up across rows, and the counts below are per row.
        heard().clear();
        if (c.registry) {
            setRegistrySuppress(HKEY_CURRENT_USER, 1);
            // The store the row does not ask holds the opposite value, so a suppressed answer must
            // come from the one named in the flags.
            setIniSuppress(ini, "Orientar", "0");
        } else {
            setRegistrySuppress(HKEY_CURRENT_USER, 0);
            setIniSuppress(ini, "Orientar", "1");
        }
        info.flags = c.flags;
        info.iniFile = ini.c_str();
        EXPECT_EQ(korvortCreate(&info), KORVORT_SUPPRESSED);
        qlowinPumpMessages(10, nullptr, nullptr);
        EXPECT_EQ(heardCount(WM_GUIDE_CLOSED), c.posts ? 1 : 0);
        EXPECT_EQ(heardCount(WM_GUIDE_STARTING), 0);
        if (c.posts) {
            EXPECT_EQ(lastHeard(WM_GUIDE_CLOSED)->wParam, 0u);
            EXPECT_EQ(lastHeard(WM_GUIDE_CLOSED)->lParam, static_cast<LPARAM>(kUser));
        }
        EXPECT_FALSE(liveRecord());
    }
    // The registry takes precedence over the ini file.
    setRegistrySuppress(HKEY_CURRENT_USER, 0);
    setIniSuppress(ini, "Orientar", "1");
    info.flags = GUIDE_CREATE_USE_REGISTRY | GUIDE_CREATE_USE_INI;
    // The start is vetoed so that nothing is launched: hearing the message at all shows that the
    // registry's 0 won over the ini file's 1.
    replies()[WM_GUIDE_STARTING] = 1;
    EXPECT_EQ(korvortCreate(&info), KORVORT_OK);
    EXPECT_EQ(heardCount(WM_GUIDE_STARTING), 1);
}

TEST_F(GuideCreate, VetoOfTheStartingMessageStartsNothing) {
    replies()[WM_GUIDE_STARTING] = 1;
    // A veto also answers KORVORT_OK, so the result alone does not tell it from a real start; the
    // missing record does.
    EXPECT_EQ(korvortCreate(&info), KORVORT_OK);
    ASSERT_EQ(heardCount(WM_GUIDE_STARTING), 1);
    EXPECT_EQ(lastHeard(WM_GUIDE_STARTING)->wParam, 0u);
    EXPECT_EQ(lastHeard(WM_GUIDE_STARTING)->lParam, static_cast<LPARAM>(kUser));
    EXPECT_FALSE(liveRecord());
    // A viewer would need time to write its log, so the pause comes before the log is found empty.
    qlowinPumpMessages(200, nullptr, nullptr);
    EXPECT_EQ(viewerLog(), "");
}

TEST_F(GuideCreate, RefusesWithoutHelpFileOrHostWindow) {
    const std::string missing = dir + "/missing.hlp";
    info.helpFile = missing.c_str();
    EXPECT_EQ(korvortCreate(&info), KORVORT_FAILED);
    info.helpFile = nullptr;
    EXPECT_EQ(korvortCreate(&info), KORVORT_FAILED);
    // The help file is restored first, leaving the window handle as the one thing to refuse.
    info.helpFile = helpFile.c_str();
    info.hostWindow = 0x40000000u | 0x3FFu;
    EXPECT_EQ(korvortCreate(&info), KORVORT_FAILED);
    EXPECT_EQ(korvortCreate(nullptr), KORVORT_FAILED);
    EXPECT_FALSE(liveRecord());
}

TEST_F(GuideCreate, PublishesTheRecordAndStartsTheViewerWithTheHelpPath) {
    const std::string go = dir + "/go";
    // The viewer's script holds at its first line until the go file exists, which keeps the guide
    // unattached while the record's first state is checked.
    writeHelp({"WaitFor " + go, "SizeToInches 0 0x3 300 200"});
    const std::string ini = dir + "/chosen.ini";
    info.iniFile = ini.c_str();
    info.iniSection = "Chosen Section";
    info.registrySubkey = "Software\\Elsewhere";
    info.flags = 0x40; // kept as given
    ASSERT_EQ(korvortCreate(&info), KORVORT_OK);

    char name[64];
    ASSERT_GT(GetEnvironmentVariableA("KORVORTDATAFILE", name, sizeof name), 0u);
    EXPECT_EQ(std::string(name), mappingName());
    char expected[32];
    // The name carries the host's process id in lower-case hex: process 4660 gives KORVORT1234.
    std::snprintf(expected, sizeof expected, "KORVORT%lx", static_cast<unsigned long>(getpid()));
    EXPECT_EQ(mappingName(), expected);
    ASSERT_TRUE(recordExists());
    EXPECT_EQ(record(GUIDE_SHARED_HOST_WINDOW), host);
    EXPECT_EQ(record(GUIDE_SHARED_POSITION), 0xFFFFFFFFu);
    EXPECT_EQ(record(GUIDE_SHARED_USER_VALUE), kUser);
    EXPECT_EQ(record(GUIDE_SHARED_HOST_THREAD), GetCurrentThreadId());
    EXPECT_EQ(record(GUIDE_SHARED_HOST_PROCESS), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(record(GUIDE_SHARED_VISIBLE), 0u);
    EXPECT_EQ(record(GUIDE_SHARED_CREATE_FLAGS), 0x40u);
    EXPECT_EQ(record(GUIDE_SHARED_CONNECTED), 0u);
    EXPECT_NE(record(GUIDE_SHARED_HOST_TRAP), 0u);
    EXPECT_NE(record(GUIDE_SHARED_HOST_CBT_HOOK), 0u);
    char value[64];
    GetEnvironmentVariableA("KORVORTINIFILE", value, sizeof value);
    EXPECT_EQ(std::string(value), ini);
    GetEnvironmentVariableA("KORVORTINIFILESECTION", value, sizeof value);
    EXPECT_STREQ(value, "Chosen Section");
    GetEnvironmentVariableA("KORVORTREGDBSUBKEY", value, sizeof value);
    EXPECT_STREQ(value, "Software\\Elsewhere");

    // Before the guide attached, the guide window is still 0.
    HWND guide = 0xFFFF;
    // Starting from 0xFFFF shows that the call itself wrote the 0. A record without a guide yet
    // counts as success, unlike having no record, which fails.
    EXPECT_EQ(korvortGetORT(0, &guide), KORVORT_OK);
    EXPECT_EQ(guide, 0u);
    HWND controller = 0;
    EXPECT_EQ(korvortGetController(0, &controller), KORVORT_OK);
    EXPECT_EQ(controller, host);
    EXPECT_EQ(korvortGetORT(0, nullptr), KORVORT_FAILED);

    // The viewer got the path, blank and all, as its one argument.
    ASSERT_TRUE(waitFor([&] { return logHas("file " + helpFile); })) << viewerLog();
    // Creating the file releases the viewer, so the guide's entries in the record are checked only
    // after this.
    std::fclose(std::fopen(go.c_str(), "w"));
    ASSERT_TRUE(waitFor([&] { return record(GUIDE_SHARED_CONNECTED) == 1; })) << viewerLog();
    EXPECT_TRUE(waitFor([&] { return logHas("SizeToInches 0"); })) << viewerLog();
    guide = 0;
    EXPECT_EQ(korvortGetORT(0, &guide), KORVORT_OK);
    EXPECT_NE(guide, 0u);
    EXPECT_TRUE(IsWindow(guide));
    EXPECT_EQ(record(GUIDE_SHARED_GUIDE_WINDOW), guide);
    EXPECT_NE(record(GUIDE_SHARED_GUIDE_PROCESS), static_cast<uint32_t>(getpid()));
    EXPECT_NE(record(GUIDE_SHARED_GUIDE_TRAP), 0u);
    EXPECT_NE(record(GUIDE_SHARED_KEYBOARD_HOOK), 0u);
    EXPECT_EQ(heardCount(WM_GUIDE_SIZING), 1);
    EXPECT_EQ(lastHeard(WM_GUIDE_SIZING)->wParam, static_cast<WPARAM>(guide));
}

TEST_F(GuideCreate, SecondCreateWhileConnectedReplacesAndShows) {
    startRealGuide({});
    const HWND guide = record(GUIDE_SHARED_GUIDE_WINDOW);
    ShowWindow(guide, SW_HIDE);
    // Window and record are both set to hidden, as the second create has to bring back each of
    // them.
    writeRecord(GUIDE_SHARED_VISIBLE, 0);
    heard().clear();
    EXPECT_EQ(korvortCreate(&info), KORVORT_OK);
    EXPECT_TRUE(IsWindowVisible(guide));
    EXPECT_EQ(record(GUIDE_SHARED_VISIBLE), 1u);
    EXPECT_EQ(heardCount(WM_GUIDE_STARTING), 0);
    EXPECT_EQ(heardCount(WM_GUIDE_SIZING), 1);
    qlowinPumpMessages(100, nullptr, nullptr);
    // No second viewer.
    const std::string log = viewerLog();
    // The first and the last start line are the same one, so the log holds no second.
    EXPECT_EQ(log.find("start "), log.rfind("start "));
}

TEST_F(GuideCreate, AttachingFailsWhileTheMappingIsAbsent) {
    // A viewer started without a host finds no mapping and makes none.
    char viewer[4096];
    ASSERT_GT(qlowinProgramPath("winhlp32", viewer, sizeof viewer), 0u);
    writeHelp({"SizeToInches 0 0x3 300 200", "SysClose"});
    for (const char* name : {"KORVORTnothere", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name ? name : "(unset)");
        // The log goes between runs so that the first run's lines cannot satisfy the check of the
        // second.
        std::remove(logFile.c_str());
        SetEnvironmentVariableA("KORVORTDATAFILE", name);
        const char* args[] = {helpFile.c_str(), nullptr};
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(qlowinCreateProcess(viewer, args, nullptr, &pi));
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        // An attached viewer logs 0 for the same call.
        EXPECT_TRUE(logHas("SizeToInches 65535")) << viewerLog();
        EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "KORVORTnothere"), 0u);
    }
    SetEnvironmentVariableA("KORVORTDATAFILE", nullptr);
}

TEST_F(GuideCreate, AViewerThatFailsToStartUndoesTheStart) {
    // The variable points the viewer's program at a path that does not exist, so launching fails;
    // whatever the start had set up by then must be gone again.
    setenv("QLOWIN_PROGRAM_WINHLP32", (dir + "/no such viewer").c_str(), 1);
    EXPECT_EQ(korvortCreate(&info), KORVORT_FAILED);
    EXPECT_FALSE(recordExists());
    int traps = 0;
    trapWindows(&traps);
    EXPECT_EQ(traps, 0);
    // The host hook went too: minimising the host reaches nothing of the guide.
    ShowWindow(host, SW_MINIMIZE);
    ShowWindow(host, SW_RESTORE);
    HWND out = 0;
    EXPECT_EQ(korvortGetORT(0, &out), KORVORT_FAILED);
    // With the viewer back, a later create starts it.
    unsetenv("QLOWIN_PROGRAM_WINHLP32");
    startRealGuide({});
}

TEST_F(GuideCreate, ASecondStartWhileUnconnectedKeepsOneHookAndOneTrap) {
    useProgramThatDoesNothing();
    ASSERT_EQ(korvortCreate(&info), KORVORT_OK);
    const uint32_t firstHook = record(GUIDE_SHARED_HOST_CBT_HOOK);
    ASSERT_EQ(korvortCreate(&info), KORVORT_OK);
    int traps = 0;
    const HWND trap = trapWindows(&traps);
    EXPECT_EQ(traps, 1);
    EXPECT_EQ(record(GUIDE_SHARED_HOST_TRAP), trap);
    EXPECT_NE(record(GUIDE_SHARED_HOST_CBT_HOOK), 0u);
    // The hook is replaced, not kept: its handle changes, while the count of traps stays at one.
    EXPECT_NE(record(GUIDE_SHARED_HOST_CBT_HOOK), firstHook);
    // The host hook still works once, after the restart.
    attachFakeGuide();
    // Minimising the host takes the guide with it through the hook, and the record notes that the
    // host was the cause.
    ShowWindow(host, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(fakeGuide));
    EXPECT_EQ(record(GUIDE_SHARED_MINIMISED_BY_HOST), 1u);
}

TEST_F(GuideCreate, AGuideThatWentAwayCanBeStartedAgain) {
    startRealGuide({});
    const HWND guide = record(GUIDE_SHARED_GUIDE_WINDOW);
    // The viewer's window closes without the close dialog.
    PostMessageA(guide, WM_CLOSE, 0, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(guide) && logHas("exit"); })) << viewerLog();
    EXPECT_EQ(record(GUIDE_SHARED_CONNECTED), 1u); // the guide side never said goodbye
    // The old log already holds an exit line, so it is removed before the next viewer writes its
    // own.
    std::remove(logFile.c_str());
    // The record still says connected but its window is dead, so this create has to launch a new
    // viewer, where a live window would just be shown again.
    startRealGuide({});
    EXPECT_NE(record(GUIDE_SHARED_GUIDE_WINDOW), guide);
    int traps = 0;
    trapWindows(&traps);
    EXPECT_EQ(traps, 1);
}

TEST_F(GuideCreate, SettingsFollowArgumentsThenEnvironmentThenDefaults) {
    useProgramThatDoesNothing();
    info.flags = GUIDE_CREATE_USE_REGISTRY;
    // The default key.
    setRegistrySuppress(HKEY_CURRENT_USER, 1);
    EXPECT_EQ(korvortCreate(&info), KORVORT_SUPPRESSED);
    // The environment names another key, which says nothing.
    setenv("KORVORTREGDBSUBKEY", "Software\\Other", 1);
    // From here on OK means not suppressed, with the veto keeping those calls from starting
    // anything.
    replies()[WM_GUIDE_STARTING] = 1;
    EXPECT_EQ(korvortCreate(&info), KORVORT_OK);
    // The argument overrides the environment.
    info.registrySubkey = "Software\\Korvatine\\Shared Tools\\Orientar";
    EXPECT_EQ(korvortCreate(&info), KORVORT_SUPPRESSED);
    // Another root is another hive.
    info.registryRoot = HKEY_LOCAL_MACHINE;
    EXPECT_EQ(korvortCreate(&info), KORVORT_OK);
    unsetenv("KORVORTREGDBSUBKEY");

    // Ini: the default section of the main profile, then the environment's file.
    info.flags = GUIDE_CREATE_USE_INI;
    setIniSuppress("", "Orientar", "1");
    EXPECT_EQ(korvortCreate(&info), KORVORT_SUPPRESSED);
    const std::string ini = dir + "/guide.ini";
    setenv("KORVORTINIFILE", ini.c_str(), 1);
    // The file from the environment takes the main profile's place, and as it holds no value yet,
    // the 1 stored in the profile no longer counts.
    EXPECT_EQ(korvortCreate(&info), KORVORT_OK);
    setIniSuppress(ini, "Mine", "1");
    setenv("KORVORTINIFILESECTION", "Mine", 1);
    EXPECT_EQ(korvortCreate(&info), KORVORT_SUPPRESSED);
    info.iniSection = "Orientar";
    // The argument beats the variable: section Orientar of guide.ini has no value, while Mine
    // holds 1.
    EXPECT_EQ(korvortCreate(&info), KORVORT_OK);
    // Environment variables belong to the process, not the fixture, and would otherwise outlast
    // this test.
    unsetenv("KORVORTINIFILE");
    unsetenv("KORVORTINIFILESECTION");
}

} // namespace

namespace {

TEST_F(GuideCreate, AFailedTrapWindowLeavesNoHookRecordOrViewer) {
    // Without its window class the trap cannot be created, which makes the start fail before a
    // viewer runs.
    ASSERT_TRUE(UnregisterClassA("korvortWMActivateAppTrap", 0));
    EXPECT_EQ(korvortCreate(&info), KORVORT_FAILED);
    EXPECT_FALSE(recordExists());
    // No hook: minimising the host finds nothing to carry.
    ShowWindow(host, SW_MINIMIZE);
    ShowWindow(host, SW_RESTORE);
    qlowinPumpMessages(100, nullptr, nullptr);
    EXPECT_EQ(viewerLog(), "");
    // The library's class back, the guide starts.
    const HMODULE module = qlowinModuleFromAddress(reinterpret_cast<const void*>(&korvortCreate));
    ASSERT_EQ(korvortInit(module, 0), KORVORT_OK);
    EXPECT_EQ(korvortInit(module, 0), KORVORT_OK); // an existing class is fine
    startRealGuide({});
}

} // namespace
