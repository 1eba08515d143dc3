// The desktop segment as another process may leave it: the input patches the
// window records and message slots of this process's desktop through a
// mapping of its own, around two windows the layer made (a top-level window
// and its child), and the layer then reads them as it does when windows are
// looked at, walked, activated and messages taken. Every index, length and
// handle read from the segment must be checked before use: no crash, no
// read outside the segment, no endless walk.
//
// Each patch is 8 bytes: a record selector (16 bits: 0-511 a window record,
// 512-639 a message slot), a word within the record (16 bits) and its value
// (32 bits). The values 0xFFFFFFF0 to 0xFFFFFFF3 stand for this process's
// id, the two windows' handles and this thread's id, which a fuzzer could
// not guess.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/qlowin.h"

namespace {

// The segment's layout, as the layer writes it.
constexpr size_t kHeaderWords = 16, kWindows = 512, kWindowWords = 48, kSlots = 128,
                 kSlotWords = 16;
constexpr size_t kWindowsAt = kHeaderWords, kSlotsAt = kWindowsAt + kWindows * kWindowWords;
constexpr size_t kMappedWords = kSlotsAt + kSlots * kSlotWords;
constexpr size_t kForegroundWord = 2;

uint32_t* segment() {
    static uint32_t* words = [] {
        IsWindow(0); // the layer makes and publishes its desktop
        const char* name = getenv("QLOWIN_DESKTOP");
        if (!name) std::abort();
        const int fd = shm_open(name, O_RDWR, 0600);
        if (fd < 0) std::abort();
        void* p = mmap(nullptr, kMappedWords * 4, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (p == MAP_FAILED) std::abort();
        return static_cast<uint32_t*>(p);
    }();
    return words;
}

LRESULT windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void look(HWND h) {
    char text[256];
    RECT rect;
    DWORD pid = 0;
    IsWindow(h);
    IsWindowVisible(h);
    IsIconic(h);
    GetParent(h);
    GetWindow(h, GW_CHILD);
    GetWindow(h, GW_HWNDNEXT);
    GetWindow(h, GW_OWNER);
    GetWindowRect(h, &rect);
    GetWindowThreadProcessId(h, &pid);
    GetWindowLongA(h, GWL_STYLE);
    GetClassNameA(h, text, sizeof text);
    GetWindowTextA(h, text, sizeof text);
    GetDlgCtrlID(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t* words = segment();
    static const bool registered = [] {
        WNDCLASSA cls{};
        cls.lpfnWndProc = windowProc;
        cls.lpszClassName = "FuzzDesktop";
        return RegisterClassA(&cls) != 0;
    }();
    if (!registered) std::abort();
    const HWND top = CreateWindowExA(0, "FuzzDesktop", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                     10, 200, 100, 0, 0, 0, nullptr);
    const HWND child = CreateWindowExA(0, "FuzzDesktop", "child", WS_CHILD | WS_VISIBLE, 0, 0, 50,
                                       20, top, 0, 0, nullptr);
    if (!top || !child) std::abort();
    const uint32_t tokens[] = {uint32_t(getpid()), top, child, uint32_t(syscall(SYS_gettid))};
    // The two windows' records as the layer wrote them, put back before they
    // are destroyed, so that the layer's own records of them go too.
    uint32_t* const records[] = {words + kWindowsAt + (top & 0x3FF) * kWindowWords,
                                 words + kWindowsAt + (child & 0x3FF) * kWindowWords};
    uint32_t saved[2][kWindowWords];
    for (int i = 0; i < 2; ++i)
        std::memcpy(saved[i], records[i], sizeof saved[i]);

    std::vector<HWND> handles = {top, child};
    for (size_t at = 0; at + 8 <= size; at += 8) {
        uint16_t selector, word;
        uint32_t value;
        std::memcpy(&selector, data + at, 2);
        std::memcpy(&word, data + at + 2, 2);
        std::memcpy(&value, data + at + 4, 4);
        if (value >= 0xFFFFFFF0u && value <= 0xFFFFFFF3u) value = tokens[value - 0xFFFFFFF0u];
        selector %= kWindows + kSlots;
        if (selector < kWindows) {
            words[kWindowsAt + selector * kWindowWords + word % kWindowWords] = value;
            handles.push_back(value);
        } else {
            words[kSlotsAt + (selector - kWindows) * kSlotWords + word % kSlotWords] = value;
        }
    }
    // What the patched records now hold as handles.
    for (size_t i = 0; i < kWindows; ++i)
        if (const uint32_t h = words[kWindowsAt + i * kWindowWords]) handles.push_back(h);

    for (HWND h : handles)
        look(h);
    FindWindowA(nullptr, nullptr);
    FindWindowA("FuzzDesktop", "top");
    GetForegroundWindow();
    SetForegroundWindow(child);
    BringWindowToTop(top);
    MSG message;
    for (int i = 0; i < 64 && PeekMessageA(&message, 0, 0, 0, PM_REMOVE); ++i)
        DispatchMessageA(&message);

    // Back to a desktop of nothing but this process's windows, then none.
    std::memset(words + kWindowsAt, 0, kWindows * kWindowWords * 4);
    std::memset(words + kSlotsAt, 0, kSlots * kSlotWords * 4);
    for (int i = 0; i < 2; ++i)
        std::memcpy(records[i], saved[i], sizeof saved[i]);
    DestroyWindow(child);
    DestroyWindow(top);
    while (PeekMessageA(&message, 0, 0, 0, PM_REMOVE)) {
    }
    words[kForegroundWord] = 0;
    return 0;
}
