// Window records that another process left in the shared desktop, found by
// fuzzing: a loop of parents once made visibility recurse without end and
// activation walk for ever, and a copy of a record in a slot its handle does
// not name once listed one window twice (an endless walk of siblings). The
// test writes the records through a mapping of its own, as that process would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/qlowin.h"

namespace {

// The segment's layout: a header, then the window records.
constexpr size_t kHeaderWords = 16, kWindowWords = 48, kWindows = 512;
constexpr size_t kParentWord = 3, kStyleWord = 9;

LRESULT plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class ForeignRecords : public ::testing::Test {
  protected:
    void SetUp() override {
        IsWindow(0); // the layer makes and publishes its desktop
        const char* name = std::getenv("QLOWIN_DESKTOP");
        ASSERT_NE(name, nullptr);
        const int fd = shm_open(name, O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        const size_t bytes = (kHeaderWords + kWindows * kWindowWords) * 4;
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        ASSERT_NE(p, MAP_FAILED);
        words_ = static_cast<uint32_t*>(p);
        WNDCLASSA cls{};
        cls.lpfnWndProc = plainProc;
        cls.lpszClassName = "ForeignRecords";
        RegisterClassA(&cls);
        top_ = CreateWindowExA(0, "ForeignRecords", "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               100, 100, 0, 0, 0, nullptr);
        child_ = CreateWindowExA(0, "ForeignRecords", "child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                 top_, 0, 0, nullptr);
        ASSERT_NE(top_, 0u);
        ASSERT_NE(child_, 0u);
        std::memcpy(saved_, record(top_), sizeof saved_);
    }
    void TearDown() override {
        if (!words_) return;
        std::memcpy(record(top_), saved_, sizeof saved_);
        for (uint32_t* copy : copies_)
            std::memset(copy, 0, kWindowWords * 4);
        DestroyWindow(child_);
        DestroyWindow(top_);
        UnregisterClassA("ForeignRecords", 0);
        munmap(words_, (kHeaderWords + kWindows * kWindowWords) * 4);
    }
    uint32_t* record(HWND h) { return words_ + kHeaderWords + (h & 0x3FF) * kWindowWords; }
    uint32_t* freeRecord() {
        for (size_t i = kWindows; i-- > 0;) {
            uint32_t* r = words_ + kHeaderWords + i * kWindowWords;
            if (!r[0]) {
                copies_.push_back(r);
                return r;
            }
        }
        return nullptr;
    }

    uint32_t* words_ = nullptr;
    HWND top_ = 0, child_ = 0;
    uint32_t saved_[kWindowWords];
    std::vector<uint32_t*> copies_;
};

} // namespace

TEST_F(ForeignRecords, ALoopOfParentsEndsTheWalks) {
    // The top-level window made a child of its own child.
    uint32_t* top = record(top_);
    top[kStyleWord] |= WS_CHILD;
    top[kParentWord] = child_;
    EXPECT_FALSE(IsWindowVisible(child_));
    EXPECT_FALSE(IsWindowVisible(top_));
    SetForegroundWindow(child_); // no top-level window to activate: returns
    EXPECT_NE(GetForegroundWindow(), child_);
}

TEST_F(ForeignRecords, ACopyOfARecordInAnotherSlotIsNotASecondWindow) {
    uint32_t* copy = freeRecord();
    ASSERT_NE(copy, nullptr);
    std::memcpy(copy, record(top_), kWindowWords * 4);
    int seen = 0, walked = 0;
    for (HWND h = GetWindow(top_, GW_HWNDFIRST); h && walked < 4 * int(kWindows);
         h = GetWindow(h, GW_HWNDNEXT), ++walked)
        seen += h == top_;
    EXPECT_EQ(seen, 1);
    EXPECT_LT(walked, 4 * int(kWindows));
    EXPECT_EQ(FindWindowA("ForeignRecords", "top"), top_);
}

// A message slot that another process filled with a message whose lParam is
// an address of its own: here that address means nothing, so the message is
// dropped instead of reaching a window procedure that would follow it.
TEST_F(ForeignRecords, AForeignPointerMessageIsDropped) {
    constexpr size_t kSlots = 128, kSlotWords = 16;
    constexpr size_t kStateWord = 0, kTargetWord = 1, kSenderWord = 2, kHwndWord = 3,
                     kMessageWord = 4, kLParamLowWord = 7, kOrderWord = 11;
    constexpr uint32_t kPosted = 1;
    const char* name = std::getenv("QLOWIN_DESKTOP");
    ASSERT_NE(name, nullptr);
    const int fd = shm_open(name, O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    const size_t bytes = (kHeaderWords + kWindows * kWindowWords + kSlots * kSlotWords) * 4;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(p, MAP_FAILED);
    uint32_t* slot = static_cast<uint32_t*>(p) + kHeaderWords + kWindows * kWindowWords +
                     (kSlots - 1) * kSlotWords;
    ASSERT_EQ(slot[kStateWord], 0u);
    slot[kTargetWord] = static_cast<uint32_t>(getpid());
    slot[kSenderWord] = 1;
    slot[kHwndWord] = top_;
    slot[kMessageWord] = WM_SETTEXT;
    slot[kLParamLowWord] = 0x10; // an address in the other process
    slot[kOrderWord] = 0xFFFFFFF0u;
    slot[kStateWord] = kPosted;
    MSG msg{};
    bool setText = false;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE))
        setText = setText || msg.message == WM_SETTEXT;
    EXPECT_FALSE(setText);
    EXPECT_EQ(slot[kStateWord], 0u); // taken off the desktop all the same
    char title[16] = {};
    GetWindowTextA(top_, title, sizeof title);
    EXPECT_STREQ(title, "top");
    std::memset(slot, 0, kSlotWords * 4);
    munmap(p, bytes);
}
