// A host for the guide library: a host window that records what it hears
// and answers as told, a private folder for settings, help files with
// viewer macros, and a view of the shared record.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "korvor20.h"
#include "platform/win32/qlowin.h"

struct HeardMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class GuideHost : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The host window, 640 x 480 at (100, 100), shown.
    HWND host = 0;
    GuideCreateInfo info{};
    std::string dir;
    std::string helpFile;
    std::string logFile;
    const DWORD kUser = 0x1234ABCD;

    // Replies of the host window by message (0 when not named).
    static std::map<UINT, LRESULT>& replies();
    static std::vector<HeardMessage>& heard();
    int heardCount(UINT message) const;
    const HeardMessage* lastHeard(UINT message) const;

    void writeHelp(const std::vector<std::string>& macros);
    std::string viewerLog() const;
    bool logHas(const std::string& line) const;
    bool waitFor(const std::function<bool()>& condition, DWORD ms = 15000);

    // The record as the host's mapping shows it; 0 when there is none.
    bool recordExists() const;
    // A record made for this test's host (one of an earlier test may remain).
    bool liveRecord() const { return recordExists() && record(GUIDE_SHARED_HOST_WINDOW) == host; }
    uint32_t record(int offset) const;
    void writeRecord(int offset, uint32_t value);
    std::string mappingName() const;

    // Settings as the layer stores them.
    void setRegistrySuppress(HKEY root, DWORD value);
    bool registryValue(HKEY root, DWORD* value) const;
    void setIniSuppress(const std::string& file, const char* section, const char* value);
    std::string iniValue(const std::string& file, const char* section) const;

    // A guide window in this process posing as the viewer's, attached by
    // writing the guide side's fields (the viewer program then does nothing).
    HWND fakeGuide = 0;
    void useProgramThatDoesNothing();
    void attachFakeGuide(RECT rect = {0, 0, 300, 200});

    // A real viewer that attaches: its macros follow the attach.
    void startRealGuide(const std::vector<std::string>& macros);
    void finishGuide();
    HWND trapWindows(int* count) const;
};
