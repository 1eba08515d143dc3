/*
 * Gives each guide test a fresh host window, temporary folder and environment, and tears them down
 * in an order that lets the guide close first. The host's window procedure logs guide messages and
 * answers them from a reply table, both kept at file scope. Other helpers reach the record through
 * a named file mapping opened anew on each call, so they see what the library and the viewer
 * process wrote. The guide side is either a real viewer driven by macros in the help file, or a
 * window of this process whose handle is written into the record.
 */
#include "guide_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// At file scope because the window procedure is a plain function with no fixture to refer to;
// SetUp empties both, or one test's replies would reach the next.
std::map<UINT, LRESULT> g_replies;
std::vector<HeardMessage> g_heard;

LRESULT hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Logged before the reply is looked up, so a message that a test vetoes is still counted.
    if (message >= WM_GUIDE_STARTING && message <= WM_GUIDE_CLOSED) {
        g_heard.push_back(HeardMessage{message, wParam, lParam});
        auto it = g_replies.find(message);
        return it == g_replies.end() ? 0 : it->second;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int conditionHolds(void* context) {
    return (*static_cast<const std::function<bool()>*>(context))() ? 1 : 0;
}

} // namespace

std::map<UINT, LRESULT>& GuideHost::replies() {
    return g_replies;
}
std::vector<HeardMessage>& GuideHost::heard() {
    return g_heard;
}

void GuideHost::SetUp() {
    g_replies.clear();
    g_heard.clear();
    char tmpl[] = "/tmp/korvor-test-XXXXXX";
    // mkdtemp writes the folder's name over the X's, hence the writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    helpFile = dir + "/the guide.hlp";
    logFile = dir + "/viewer.log";
    setenv("QLOWIN_REGISTRY_DIR", (dir + "/reg").c_str(), 1);
    setenv("QLOWIN_PROFILE_DIR", (dir + "/profile").c_str(), 1);
    setenv("KORVOR_VIEWER_LOG", logFile.c_str(), 1);
    setenv("KORVOR_VIEWER_TIMEOUT_MS", "30000", 1);
    // These may come from the shell or from an earlier test: useProgramThatDoesNothing sets one of
    // them for the whole process.
    for (const char* v : {"KORVORTINIFILE", "KORVORTINIFILESECTION", "KORVORTREGDBSUBKEY",
                          "KORVORTDATAFILE", "QLOWIN_PROGRAM_WINHLP32", "QLOWIN_PROFILE"})
        unsetenv(v);
    writeHelp({});

    WNDCLASSA cls{};
    cls.lpfnWndProc = hostProc;
    cls.lpszClassName = "GuideTestHost";
    RegisterClassA(&cls);
    host = CreateWindowExA(0, "GuideTestHost", "Host", WS_OVERLAPPEDWINDOW, 100, 100, 640, 480, 0,
                           0, 0, nullptr);
    ASSERT_NE(host, 0u);
    ShowWindow(host, SW_SHOWNORMAL);

    info = GuideCreateInfo{};
    info.size = sizeof info;
    info.hostWindow = host;
    info.userValue = kUser;
    // A borrowed pointer: changing helpFile after this would leave info pointing at old text.
    info.helpFile = helpFile.c_str();
}

void GuideHost::TearDown() {
    // The responder goes first, since its context can be a local of the test body, which has ended
    // by now.
    qlowinSetDialogResponder(nullptr, nullptr);
    // The close names the host as owner, so it comes before the windows are destroyed.
    finishGuide();
    if (fakeGuide && IsWindow(fakeGuide)) DestroyWindow(fakeGuide);
    // Some tests destroy the host or the fake guide themselves, hence the IsWindow checks.
    if (IsWindow(host)) DestroyWindow(host);
    qlowinPumpMessages(20, nullptr, nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

int GuideHost::heardCount(UINT message) const {
    int n = 0;
    for (const auto& h : g_heard)
        n += h.message == message;
    return n;
}

const HeardMessage* GuideHost::lastHeard(UINT message) const {
    // Searched from the newest back. The pointer leads into the vector and holds only until the
    // next message is logged or the list is cleared.
    for (auto it = g_heard.rbegin(); it != g_heard.rend(); ++it)
        if (it->message == message) return &*it;
    return nullptr;
}

void GuideHost::writeHelp(const std::vector<std::string>& macros) {
    std::ofstream out(helpFile);
    for (const auto& m : macros)
        out << m << "\n";
}

std::string GuideHost::viewerLog() const {
    std::ifstream in(logFile);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool GuideHost::logHas(const std::string& line) const {
    // The newline put in front lets the first line match too. Only whole, finished lines count:
    // "exit" does not match "exit 1".
    const std::string log = "\n" + viewerLog();
    return log.find("\n" + line + "\n") != std::string::npos;
}

bool GuideHost::waitFor(const std::function<bool()>& condition, DWORD ms) {
    // The callback takes a bare pointer, so the caller's function object itself is the context; it
    // outlives the call, and conditionHolds only reads it.
    return qlowinPumpMessages(ms, conditionHolds, const_cast<std::function<bool()>*>(&condition));
}

std::string GuideHost::mappingName() const {
    char name[32];
    // The process id in lower-case hex: 4660 gives KORVORT1234.
    std::snprintf(name, sizeof name, "KORVORT%lx", static_cast<unsigned long>(getpid()));
    return name;
}

bool GuideHost::recordExists() const {
    const HANDLE m = OpenFileMappingA(FILE_MAP_READ, FALSE, mappingName().c_str());
    if (!m) return false;
    CloseHandle(m);
    return true;
}

uint32_t GuideHost::record(int offset) const {
    const HANDLE m = OpenFileMappingA(FILE_MAP_READ, FALSE, mappingName().c_str());
    if (!m) return 0;
    const auto* p = static_cast<const uint8_t*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    uint32_t v = 0;
    if (p) {
        // Low byte first. The top byte is widened to unsigned before its shift, as a value such as
        // 0x80000000 would not fit an int.
        v = p[offset] | (p[offset + 1] << 8) | (p[offset + 2] << 16) |
            (static_cast<uint32_t>(p[offset + 3]) << 24);
        UnmapViewOfFile(p);
    }
    CloseHandle(m);
    return v;
}

void GuideHost::writeRecord(int offset, uint32_t value) {
    const HANDLE m = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, mappingName().c_str());
    ASSERT_NE(m, 0u);
    auto* p = static_cast<uint8_t*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(p, nullptr);
    // The same byte order as record() reads: 0x1234ABCD is stored as CD AB 34 12.
    for (int i = 0; i < 4; ++i)
        p[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    UnmapViewOfFile(p);
    CloseHandle(m);
}

void GuideHost::setRegistrySuppress(HKEY root, DWORD value) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExA(root, "Software\\Korvatine\\Shared Tools\\Orientar", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE bytes[4] = {static_cast<BYTE>(value), 0, 0, 0};
    RegSetValueExA(key, "SuppressOrientar", 0, REG_DWORD, bytes, 4);
    RegCloseKey(key);
}

bool GuideHost::registryValue(HKEY root, DWORD* value) const {
    HKEY key = 0;
    if (RegOpenKeyExA(root, "Software\\Korvatine\\Shared Tools\\Orientar", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    BYTE bytes[4] = {};
    DWORD size = 4;
    const bool ok =
        RegQueryValueExA(key, "SuppressOrientar", nullptr, nullptr, bytes, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    *value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
    return ok;
}

void GuideHost::setIniSuppress(const std::string& file, const char* section, const char* value) {
    ASSERT_TRUE(WritePrivateProfileStringA(section, "SuppressOrientar", value,
                                           file.empty() ? nullptr : file.c_str()));
}

std::string GuideHost::iniValue(const std::string& file, const char* section) const {
    char buf[16];
    // "none" comes back when the entry is missing, so a test can tell that from a stored value.
    GetPrivateProfileStringA(section, "SuppressOrientar", "none", buf, sizeof buf,
                             file.empty() ? nullptr : file.c_str());
    return buf;
}

void GuideHost::useProgramThatDoesNothing() {
    setenv("QLOWIN_PROGRAM_WINHLP32", "/bin/true", 1);
}

void GuideHost::attachFakeGuide(RECT rect) {
    // Made with the host's window class, so guide messages sent to this window would be logged as
    // well.
    fakeGuide =
        CreateWindowExA(0, "GuideTestHost", "Fake guide", WS_OVERLAPPEDWINDOW, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, 0, 0, 0, nullptr);
    ASSERT_NE(fakeGuide, 0u);
    writeRecord(GUIDE_SHARED_GUIDE_WINDOW, fakeGuide);
    writeRecord(GUIDE_SHARED_GUIDE_THREAD, 0); // no thread of its own to ignore
    writeRecord(GUIDE_SHARED_GUIDE_PROCESS, static_cast<uint32_t>(getpid()));
    // Set last, once the window, thread and process it vouches for are in the record.
    writeRecord(GUIDE_SHARED_CONNECTED, 1);
}

void GuideHost::startRealGuide(const std::vector<std::string>& macros) {
    // The sizing macro comes first and is what the wait below looks for; the caller's own macros
    // may still be running when this returns.
    std::vector<std::string> all{"SizeToInches 0 0x3 300 200"};
    all.insert(all.end(), macros.begin(), macros.end());
    writeHelp(all);
    ASSERT_EQ(korvortCreate(&info), KORVORT_OK);
    ASSERT_TRUE(waitFor([&] {
        return record(GUIDE_SHARED_CONNECTED) == 1 && logHas("SizeToInches 0");
    })) << viewerLog();
}

void GuideHost::finishGuide() {
    // Read before the close, and used after it to decide whether there is a viewer to wait for.
    const bool viewerRan = viewerLog().find("start ") != std::string::npos;
    if (recordExists()) {
        GuideExitInfo exit{};
        exit.size = sizeof exit;
        exit.owner = host;
        exit.flags = GUIDE_EXIT_SILENT;
        korvortDlgExit(&exit);
    }
    // A replaced viewer program writes no exit line, so waiting would cost the full ten seconds. A
    // timeout here does not fail the test.
    if (viewerRan && getenv("QLOWIN_PROGRAM_WINHLP32") == nullptr)
        waitFor(
            [&] {
                return viewerLog().find("\nexit\n") != std::string::npos ||
                       viewerLog().find("usage") != std::string::npos;
            },
            10000);
}

HWND GuideHost::trapWindows(int* count) const {
    *count = 0;
    HWND first = 0;
    // Top-level windows are the desktop's children. Those of other processes are left out, so a
    // trap in the viewer process is not counted.
    for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        char cls[64];
        GetClassNameA(h, cls, sizeof cls);
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (std::string(cls) == "korvortWMActivateAppTrap" && pid == static_cast<DWORD>(getpid())) {
            ++*count;
            if (!first) first = h;
        }
    }
    return first;
}
