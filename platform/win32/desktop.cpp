// The shared desktop segment: window records and message slots as 32-bit
// words, locked across processes with flock on the segment.
#include "platform/win32/desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qlowin {
namespace desktop {
namespace {

// Keeps windows, global hooks and messages between processes in fixed tables of 32-bit words
// inside one shared mapping. The first access opens or creates the segment, and a Lock then guards
// the work on the tables. An entry is free when its handle, or a slot's state, is zero, so
// clearing an entry frees it. A sent message travels through one slot: send fills it and polls,
// takeIncoming in the target runs the handler and writes the answer there, and the sender frees
// it. A posted message has no answer, so the target frees its slot on taking it.
constexpr uint32_t kMagic = 0x514C4453; // "QLDS"
constexpr int kHeaderWords = 16;
constexpr int kMaxWindows = kMaxWindowRecords;
constexpr int kWindowWords = 48;
constexpr int kMaxSlots = 128;
constexpr int kSlotWords = 16;
constexpr int kMaxGlobalHooks = 32;
constexpr int kHookWords = 96;
// 16 + 512 * 48 + 128 * 16 + 32 * 96 = 29712 words, or 118848 bytes. Processes that share a
// segment find its tables by these sizes, so they must agree on them.
constexpr size_t kSegmentWords = kHeaderWords + kMaxWindows * kWindowWords +
                                 kMaxSlots * kSlotWords + kMaxGlobalHooks * kHookWords;

// Header words
enum { HMagic = 0, HGeneration = 1, HForeground = 2, HOrder = 3, HHookOrder = 4 };
// Global hook words
enum {
    GHandle = 0,
    GPid,
    GType,
    GOrder,
    GModule = 4,
    // Room for 255 bytes and the closing zero; addGlobalHook refuses a longer path.
    GModuleWords = 64,
    GSymbol = 68,
    GSymbolWords = 24
};
// Window record words
enum {
    WHandle = 0,
    WPid,
    WTid,
    WParent,
    WOwner,
    WLeft,
    WTop,
    WRight,
    WBottom,
    WStyle,
    WExStyle,
    WState,
    WZ,
    WId,
    WClass = 14,
    // 32 bytes, so a class name keeps at most 31 before its closing zero.
    WClassWords = 8,
    WTitle = 22,
    WTitleWords = 26 // the rest of the record: titles and control texts of up to 103 bytes
};
static_assert(WTitle + WTitleWords <= kWindowWords, "a window's title fits its record");
// Message slot words
enum {
    SState = 0,
    STarget,
    SSender,
    SHwnd,
    SMessage,
    SWLow,
    SWHigh,
    SLLow,
    SLHigh,
    SRLow,
    SRHigh,
    SOrder
};
// A posted slot goes from Posted straight back to Free. A sent one goes through Sent, Taken and
// Replied before its sender frees it. Free must stay 0, because slots are freed by zeroing them.
enum : uint32_t { SlotFree = 0, SlotPosted, SlotSent, SlotTaken, SlotReplied };

// Sends wait at most this long for a reply.
constexpr int kSendTimeoutMs = 10000;

struct Segment {
    int fd = -1;
    uint32_t* words = nullptr;
    // Set only in the process that made a segment under its own name; that process alone unlinks
    // it at the end.
    bool creator = false;
    std::string name;
    // Locks this process holds inside one another; only the outermost one calls flock.
    int lockDepth = 0;
    SentHandler sent;
    PostHandler posted;

    // Any failure here leaves words null, which the functions below test before they touch a
    // table. The file lock is held from the size check to the magic number, so two processes that
    // start together cannot both clear the tables.
    Segment() {
        const char* env = std::getenv("QLOWIN_DESKTOP");
        if (env && *env) {
            name = env;
            fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
        } else {
            char buf[64];
            std::snprintf(buf, sizeof buf, "/qlowin-desktop-%ld", static_cast<long>(getpid()));
            name = buf;
            shm_unlink(name.c_str()); // a segment left by an earlier process of this id
            fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            creator = fd >= 0;
            // Child processes inherit the variable and take the branch above, which joins this
            // segment.
            if (creator) setenv("QLOWIN_DESKTOP", name.c_str(), 1);
        }
        if (fd < 0) return;
        const size_t bytes = kSegmentWords * 4;
        flock(fd, LOCK_EX);
        struct stat st {};
        // The segment is only ever grown: a process that joins one of full size leaves its length
        // alone.
        if (fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) < bytes &&
            ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
            flock(fd, LOCK_UN);
            close(fd);
            fd = -1;
            return;
        }
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            flock(fd, LOCK_UN);
            close(fd);
            fd = -1;
            return;
        }
        words = static_cast<uint32_t*>(p);
        // A new segment reads as zeros, so the magic number is missing and the tables are cleared
        // once. Later processes find the number and keep what is there.
        if (words[HMagic] != kMagic) {
            std::memset(words, 0, bytes);
            words[HMagic] = kMagic;
        }
        flock(fd, LOCK_UN);
    }

    ~Segment() {
        if (!words) return;
        // This process's windows and messages go with it.
        flock(fd, LOCK_EX);
        const uint32_t me = static_cast<uint32_t>(getpid());
        for (int i = 0; i < kMaxWindows; ++i) {
            uint32_t* w = window(i);
            if (w[WHandle] && w[WPid] == me) std::memset(w, 0, kWindowWords * 4);
        }
        for (int i = 0; i < kMaxGlobalHooks; ++i) {
            uint32_t* g = globalHook(i);
            if (g[GHandle] && g[GPid] == me) std::memset(g, 0, kHookWords * 4);
        }
        for (int i = 0; i < kMaxSlots; ++i) {
            uint32_t* s = slot(i);
            // What this process posted still reaches its target.
            const bool mine = s[STarget] == me || (s[SSender] == me && s[SState] != SlotPosted);
            // Besides messages addressed to this process, this drops the ones it sent and was
            // still waiting on, since nobody is left to read the reply.
            if (s[SState] != SlotFree && mine) std::memset(s, 0, kSlotWords * 4);
        }
        flock(fd, LOCK_UN);
        munmap(words, kSegmentWords * 4);
        close(fd);
        // Unlinking removes only the name; processes that have the segment mapped keep using it.
        if (creator) shm_unlink(name.c_str());
    }

    uint32_t* window(int i) const { return words + kHeaderWords + i * kWindowWords; }
    uint32_t* globalHook(int i) const {
        return words + kHeaderWords + kMaxWindows * kWindowWords + kMaxSlots * kSlotWords +
               i * kHookWords;
    }
    // Slots lie between the window records and the hooks, so slot 0 starts at word 16 + 512 * 48 =
    // 24592.
    uint32_t* slot(int i) const {
        return words + kHeaderWords + kMaxWindows * kWindowWords + i * kSlotWords;
    }
};

Segment& segment() {
    static Segment s;
    return s;
}

// Holds the desktop lock; nests within one process.
class Lock {
  public:
    Lock() : s_(segment()) {
        // flock does not count its calls: without the depth, the end of an inner Lock would
        // release the desktop while the outer one was still at work.
        if (s_.fd >= 0 && s_.lockDepth++ == 0) flock(s_.fd, LOCK_EX);
    }
    ~Lock() {
        if (s_.fd >= 0 && --s_.lockDepth == 0) flock(s_.fd, LOCK_UN);
    }
    // A copy would lower the depth a second time and unlock too early.
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

  private:
    Segment& s_;
};

// Packs four bytes to a word, the first in the lowest bits: "AB" becomes 0x4241. Text that is too
// long is cut so that the last byte of the field stays zero, and the rest of a short field is
// zeroed, leaving nothing of an earlier text.
void putText(uint32_t* w, int count, const std::string& text) {
    for (int i = 0; i < count; ++i) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b) {
            const size_t at = static_cast<size_t>(i * 4 + b);
            const uint32_t c = at + 1 < static_cast<size_t>(count * 4) && at < text.size()
                                   ? static_cast<unsigned char>(text[at])
                                   : 0u;
            v |= c << (8 * b);
        }
        w[i] = v;
    }
}

// Stops at the first zero byte, or at the end of the field if another process left none.
std::string getText(const uint32_t* w, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b) {
            const char c = static_cast<char>((w[i] >> (8 * b)) & 0xFF);
            if (!c) return out;
            out.push_back(c);
        }
    return out;
}

void load(const uint32_t* w, WindowRecord& r) {
    r.hwnd = w[WHandle];
    r.pid = w[WPid];
    r.tid = w[WTid];
    r.parent = w[WParent];
    r.owner = w[WOwner];
    // Coordinates are stored as unsigned words and cast back, so negative positions survive the
    // round trip.
    r.rect.left = static_cast<LONG>(w[WLeft]);
    r.rect.top = static_cast<LONG>(w[WTop]);
    r.rect.right = static_cast<LONG>(w[WRight]);
    r.rect.bottom = static_cast<LONG>(w[WBottom]);
    r.style = w[WStyle];
    r.exStyle = w[WExStyle];
    r.state = w[WState];
    r.z = w[WZ];
    r.id = w[WId];
    r.className = getText(w + WClass, WClassWords);
    r.title = getText(w + WTitle, WTitleWords);
}

// Rewrites the whole record, so the caller must hold the lock from load to store or it would undo
// a change made in between. Class names over 31 bytes and titles over 103 are cut.
void store(uint32_t* w, const WindowRecord& r) {
    w[WHandle] = r.hwnd;
    w[WPid] = r.pid;
    w[WTid] = r.tid;
    w[WParent] = r.parent;
    w[WOwner] = r.owner;
    w[WLeft] = static_cast<uint32_t>(r.rect.left);
    w[WTop] = static_cast<uint32_t>(r.rect.top);
    w[WRight] = static_cast<uint32_t>(r.rect.right);
    w[WBottom] = static_cast<uint32_t>(r.rect.bottom);
    w[WStyle] = r.style;
    w[WExStyle] = r.exStyle;
    w[WState] = r.state;
    w[WZ] = r.z;
    w[WId] = r.id;
    putText(w + WClass, WClassWords, r.className);
    putText(w + WTitle, WTitleWords, r.title);
}

// Window handles: a generation above the slot number, tagged so they never
// meet the numbers of a process's own handle table.
constexpr uint32_t kWindowTag = 0x40000000u;
// The slot takes the low 10 bits and the generation the 20 above them: slot 3 with generation 5
// gives 0x40000000 + 0x1400 + 3 = 0x40001403. The tag also keeps a handle from ever being 0, the
// mark of a free record.
HWND makeHandle(int slotIndex, uint32_t generation) {
    return kWindowTag | ((generation & 0xFFFFFu) << 10) | static_cast<uint32_t>(slotIndex);
}
int slotOf(HWND hwnd) {
    // Both top bits are compared, so small numbers such as kDesktopWindow answer -1. The 10 slot
    // bits reach 1023 while the table ends at 511, hence the range check in liveWindow.
    if ((hwnd & 0xC0000000u) != kWindowTag) return -1;
    return static_cast<int>(hwnd & 0x3FFu);
}

// The live record of a handle, freeing it when its process is gone.
uint32_t* liveWindow(HWND hwnd) {
    Segment& s = segment();
    const int i = slotOf(hwnd);
    if (!s.words || i < 0 || i >= kMaxWindows) return nullptr;
    uint32_t* w = s.window(i);
    // Comparing the whole handle rejects an old one whose slot has since gone to another window:
    // the slot number matches but the generation differs.
    if (w[WHandle] != hwnd) return nullptr;
    if (!processAlive(w[WPid])) {
        std::memset(w, 0, kWindowWords * 4);
        return nullptr;
    }
    return w;
}

uint64_t join(uint32_t low, uint32_t high) {
    return (static_cast<uint64_t>(high) << 32) | low;
}

// Both parameters are widened to 64 bits and split into two words; join puts them together again
// in getMessage.
void putMessage(uint32_t* s, const RemoteMessage& m) {
    s[SHwnd] = m.hwnd;
    s[SMessage] = m.message;
    s[SWLow] = static_cast<uint32_t>(static_cast<uint64_t>(m.wParam));
    s[SWHigh] = static_cast<uint32_t>(static_cast<uint64_t>(m.wParam) >> 32);
    s[SLLow] = static_cast<uint32_t>(static_cast<uint64_t>(m.lParam));
    s[SLHigh] = static_cast<uint32_t>(static_cast<uint64_t>(m.lParam) >> 32);
}

RemoteMessage getMessage(const uint32_t* s) {
    RemoteMessage m;
    m.hwnd = s[SHwnd];
    m.message = s[SMessage];
    m.wParam = static_cast<WPARAM>(join(s[SWLow], s[SWHigh]));
    m.lParam = static_cast<LPARAM>(join(s[SLLow], s[SLHigh]));
    return m;
}

// The caller must hold the lock. Answers -1 when all 128 slots are in use by live targets. post
// claims with its final state, while send claims with SlotFree and sets SlotSent itself once the
// message is in.
int claimSlot(uint32_t state, DWORD pid) {
    Segment& s = segment();
    for (int i = 0; i < kMaxSlots; ++i) {
        uint32_t* sl = s.slot(i);
        if (sl[SState] != SlotFree && !processAlive(sl[STarget]))
            std::memset(sl, 0, kSlotWords * 4);
        if (sl[SState] == SlotFree) {
            sl[SState] = state;
            sl[STarget] = pid;
            sl[SSender] = static_cast<uint32_t>(getpid());
            // The number does two jobs: takeIncoming serves the lowest first, and send uses it to
            // tell whether the slot still holds its own message.
            sl[SOrder] = ++s.words[HOrder];
            return i;
        }
    }
    return -1;
}

} // namespace

bool processAlive(DWORD pid) {
    // To kill, process 0 means the caller's own process group, so the test below would succeed for
    // it.
    if (pid == 0) return false;
    if (pid == static_cast<DWORD>(getpid())) return true;
    // Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but
    // belongs to another user.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    // A finished child that nobody has waited for is gone all the same.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/stat", static_cast<unsigned>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char buf[512];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The program name stands in parentheses and may contain some itself, so the state letter is
    // looked for after the last one: "12 (a) b) Z" gives Z, a zombie.
    const char* close = std::strrchr(buf, ')');
    return !(close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X'));
}

// Takes the first free record, counting those of ended processes as free, and also writes the new
// handle into the caller's record.
HWND addWindow(WindowRecord& record) {
    Segment& s = segment();
    Lock lock;
    if (!s.words) return 0;
    for (int i = 0; i < kMaxWindows; ++i) {
        uint32_t* w = s.window(i);
        if (w[WHandle] && !processAlive(w[WPid])) std::memset(w, 0, kWindowWords * 4);
        if (!w[WHandle]) {
            // The generation goes up with each window, so a slot used again gets a different
            // handle.
            record.hwnd = makeHandle(i, ++s.words[HGeneration]);
            store(w, record);
            return record.hwnd;
        }
    }
    return 0;
}

bool findWindow(HWND hwnd, WindowRecord& record) {
    Lock lock;
    const uint32_t* w = liveWindow(hwnd);
    if (!w) return false;
    load(w, record);
    return true;
}

// The change works on a copy while the lock is held. It must not wait for another process, for
// instance through send: that process could not get the lock to answer.
bool updateWindow(HWND hwnd, const std::function<void(WindowRecord&)>& change) {
    Lock lock;
    uint32_t* w = liveWindow(hwnd);
    if (!w) return false;
    WindowRecord r;
    load(w, r);
    change(r);
    // The handle names the slot, so whatever the change did to it is undone.
    r.hwnd = hwnd;
    store(w, r);
    return true;
}

void removeWindow(HWND hwnd) {
    Lock lock;
    if (uint32_t* w = liveWindow(hwnd)) std::memset(w, 0, kWindowWords * 4);
    Segment& s = segment();
    // Done even when the record is already gone, so that no removed window stays in the foreground
    // word.
    if (s.words && s.words[HForeground] == hwnd) s.words[HForeground] = 0;
}

std::vector<WindowRecord> windows() {
    Segment& s = segment();
    Lock lock;
    std::vector<WindowRecord> out;
    if (!s.words) return out;
    for (int i = 0; i < kMaxWindows; ++i) {
        const uint32_t* w = s.window(i);
        // Only a record in the slot its handle names: a copy elsewhere would
        // list one window twice.
        if (w[WHandle] && slotOf(w[WHandle]) == i && liveWindow(w[WHandle])) {
            out.emplace_back();
            load(w, out.back());
        }
    }
    return out;
}

// The lock is held from the reading to the last store, so other processes see all the changes or
// none. Entries go back by handle: one erased from the list leaves its record as it was, and one
// without a live handle is ignored.
void transact(const std::function<void(std::vector<WindowRecord>&)>& change) {
    Lock lock;
    std::vector<WindowRecord> all = windows();
    change(all);
    for (const WindowRecord& r : all)
        if (uint32_t* w = liveWindow(r.hwnd)) store(w, r);
}

HWND foreground() {
    Segment& s = segment();
    Lock lock;
    if (!s.words) return 0;
    const HWND h = s.words[HForeground];
    // The stored handle can outlive its window when the owning process ends, so it is checked at
    // each reading.
    return h && liveWindow(h) ? h : 0;
}

void setForeground(HWND hwnd) {
    Segment& s = segment();
    Lock lock;
    if (s.words) s.words[HForeground] = hwnd;
}

// Returns as soon as the message is in a slot. False means that the target is gone or that all
// slots are taken.
bool post(DWORD pid, const RemoteMessage& message) {
    Segment& s = segment();
    Lock lock;
    if (!s.words || !processAlive(pid)) return false;
    const int i = claimSlot(SlotPosted, pid);
    if (i < 0) return false;
    putMessage(s.slot(i), message);
    return true;
}

bool send(DWORD pid, const RemoteMessage& message, LRESULT* result) {
    Segment& s = segment();
    int i;
    uint32_t order;
    {
        // This lock ends with the block, because the target needs it to take the message and to
        // write the reply.
        Lock lock;
        if (!s.words || !processAlive(pid)) return false;
        i = claimSlot(SlotFree, pid);
        if (i < 0) return false;
        putMessage(s.slot(i), message);
        order = s.slot(i)[SOrder];
        s.slot(i)[SState] = SlotSent;
    }
    // 10000 * 5 = 50000 rounds of 200 microseconds make 10 seconds of sleep. A round that handled
    // incoming messages counts too but does not sleep.
    for (int waited = 0; waited < kSendTimeoutMs * 5; ++waited) {
        {
            Lock lock;
            uint32_t* sl = s.slot(i);
            // Another number means that the slot was cleared, and perhaps claimed again, so the
            // reply is lost and the slot is no longer ours to free.
            if (sl[SOrder] != order) return false;
            if (sl[SState] == SlotReplied) {
                if (result) *result = static_cast<LRESULT>(join(sl[SRLow], sl[SRHigh]));
                std::memset(sl, 0, kSlotWords * 4);
                return true;
            }
            // Tested after the reply, so an answer still in the slot counts even if its process
            // has ended since.
            if (!processAlive(pid)) {
                std::memset(sl, 0, kSlotWords * 4);
                return false;
            }
        }
        // A process that waits for a reply still answers what is sent to it.
        if (!takeIncoming(false)) usleep(200);
    }
    Lock lock;
    uint32_t* sl = s.slot(i);
    // Time is up. With the slot cleared, a late answer finds another order number in takeIncoming
    // and is dropped.
    if (sl[SOrder] == order) std::memset(sl, 0, kSlotWords * 4);
    return false;
}

bool addGlobalHook(const GlobalHook& hook) {
    Segment& s = segment();
    Lock lock;
    // Names that do not fit are refused here, as putText would cut them and another process would
    // then look for the wrong module or symbol.
    if (!s.words || hook.module.size() >= GModuleWords * 4 ||
        hook.symbol.size() >= GSymbolWords * 4)
        return false;
    for (int i = 0; i < kMaxGlobalHooks; ++i) {
        uint32_t* g = s.globalHook(i);
        if (g[GHandle] && !processAlive(g[GPid])) std::memset(g, 0, kHookWords * 4);
        if (!g[GHandle]) {
            // The handle must not be 0, or the entry would still count as free.
            g[GHandle] = hook.handle;
            g[GPid] = hook.pid;
            g[GType] = static_cast<uint32_t>(hook.type);
            g[GOrder] = ++s.words[HHookOrder];
            putText(g + GModule, GModuleWords, hook.module);
            putText(g + GSymbol, GSymbolWords, hook.symbol);
            return true;
        }
    }
    return false;
}

void removeGlobalHook(HHOOK handle) {
    Segment& s = segment();
    Lock lock;
    if (!s.words) return;
    const uint32_t me = static_cast<uint32_t>(getpid());
    for (int i = 0; i < kMaxGlobalHooks; ++i) {
        uint32_t* g = s.globalHook(i);
        // The handle number comes from the caller and not from this segment, so the process is
        // compared as well: another one may use the same number.
        if (g[GHandle] == handle && g[GPid] == me) std::memset(g, 0, kHookWords * 4);
    }
}

std::vector<GlobalHook> globalHooks(int type) {
    Segment& s = segment();
    Lock lock;
    std::vector<std::pair<uint32_t, GlobalHook>> found;
    if (!s.words) return {};
    for (int i = 0; i < kMaxGlobalHooks; ++i) {
        const uint32_t* g = s.globalHook(i);
        // Hooks of ended processes are passed over here; addGlobalHook frees their entries when it
        // needs room.
        if (!g[GHandle] || static_cast<int>(g[GType]) != type || !processAlive(g[GPid])) continue;
        GlobalHook h;
        h.handle = g[GHandle];
        h.pid = g[GPid];
        h.type = type;
        h.module = getText(g + GModule, GModuleWords);
        h.symbol = getText(g + GSymbol, GSymbolWords);
        found.emplace_back(g[GOrder], h);
    }
    // Newest first, as hooks are called.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<GlobalHook> out;
    for (auto& f : found)
        out.push_back(f.second);
    return out;
}

// The handlers belong to this process and are not shared. Without a handler, posted messages are
// dropped and sent ones are answered with 0.
void setHandlers(SentHandler sent, PostHandler posted) {
    segment().sent = std::move(sent);
    segment().posted = std::move(posted);
}

namespace {
// Messages whose lParam is an address in the sender's memory; another
// process's address means nothing here (and could point anywhere), so such
// messages from another process are dropped, and a sent one answers 0.
bool carriesPointer(uint32_t message) {
    return message == WM_CREATE || message == WM_NCCREATE || message == WM_SETTEXT ||
           message == WM_INITDIALOG;
}
} // namespace

// Takes one message per round, the one with the lowest order number, until none is wanted. With
// postedToo false, posted messages stay in their slots for a later call, so send can use it
// without running them early.
bool takeIncoming(bool postedToo) {
    Segment& s = segment();
    if (!s.words) return false;
    const uint32_t me = static_cast<uint32_t>(getpid());
    bool any = false;
    for (;;) {
        int found = -1;
        uint32_t bestOrder = 0;
        RemoteMessage m;
        uint32_t state = 0;
        {
            Lock lock;
            for (int i = 0; i < kMaxSlots; ++i) {
                const uint32_t* sl = s.slot(i);
                if (sl[STarget] != me) continue;
                const bool wanted =
                    sl[SState] == SlotSent || (postedToo && sl[SState] == SlotPosted);
                if (wanted && (found < 0 || sl[SOrder] < bestOrder)) {
                    found = i;
                    bestOrder = sl[SOrder];
                }
            }
            if (found < 0) return any;
            uint32_t* sl = s.slot(found);
            m = getMessage(sl);
            // The message and its state are copied out, since the slot may change once the lock is
            // released. SlotTaken keeps a nested call, made while the handler runs, from taking
            // the same message again.
            state = sl[SState];
            if (state == SlotPosted)
                std::memset(sl, 0, kSlotWords * 4);
            else
                sl[SState] = SlotTaken;
        }
        any = true;
        const bool foreignPointer = carriesPointer(m.message);
        if (state == SlotPosted) {
            if (s.posted && !foreignPointer) s.posted(m);
            continue;
        }
        // The handler runs without the lock, so it can send messages of its own and other
        // processes can go on.
        const LRESULT r = s.sent && !foreignPointer ? s.sent(m) : 0;
        Lock lock;
        uint32_t* sl = s.slot(found);
        // The sender may have given up while the handler ran, and the slot may already carry
        // another message; the reply is written only if it is still the same one.
        if (sl[SOrder] == bestOrder && sl[SState] == SlotTaken) {
            sl[SRLow] = static_cast<uint32_t>(static_cast<uint64_t>(r));
            sl[SRHigh] = static_cast<uint32_t>(static_cast<uint64_t>(r) >> 32);
            sl[SState] = SlotReplied;
        }
    }
}

} // namespace desktop
} // namespace qlowin
