// Window positions, show states, the z-order of top-level windows, and
// activation and focus.
#include <algorithm>

#include "platform/win32/win32_kernel.h"
#include "platform/win32/window_local.h"

namespace qlowin {
namespace {

// Shows, moves, orders and activates windows by editing the desktop records that processes share;
// the focus alone is kept in this process. For the z-order, topLevelOrder builds a sorted list,
// reorder moves one entry in it and renumber writes the new z values back, within the transaction
// of SetWindowPos. ShowWindow passes another process's window to its owner. Showing and
// positioning both end in activateWindow when the command or flags ask for it. CBT hooks run
// before a change, because a nonzero answer stops it.
bool isTopLevel(const desktop::WindowRecord& r) {
    return !(r.style & WS_CHILD);
}
bool isTopmost(const desktop::WindowRecord& r) {
    return (r.exStyle & WS_EX_TOPMOST) != 0;
}

// Top-level windows from the top of the order down: the topmost band first.
std::vector<desktop::WindowRecord*> topLevelOrder(std::vector<desktop::WindowRecord>& all) {
    // The pointers lead into the caller's vector, so changes through them reach the records; the
    // vector must not grow or shrink while they are in use.
    std::vector<desktop::WindowRecord*> order;
    for (auto& r : all)
        if (isTopLevel(r)) order.push_back(&r);
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        if (isTopmost(*a) != isTopmost(*b)) return isTopmost(*a);
        return a->z > b->z;
    });
    return order;
}

void renumber(std::vector<desktop::WindowRecord*>& order) {
    // Three windows get 4, 3 and 2 from the top down, so a higher z is nearer the top, as the sort
    // in topLevelOrder expects.
    DWORD z = static_cast<DWORD>(order.size()) + 1;
    for (auto* r : order)
        r->z = z--;
}

// Moves a top-level window in the order after insertAfter.
void reorder(std::vector<desktop::WindowRecord>& all, HWND hwnd, HWND insertAfter) {
    auto order = topLevelOrder(all);
    auto it = std::find_if(order.begin(), order.end(), [&](auto* r) { return r->hwnd == hwnd; });
    if (it == order.end()) return;
    desktop::WindowRecord* me = *it;
    // A window that is not topmost keeps its place here instead of jumping to the top of its band.
    if (insertAfter == HWND_NOTOPMOST && !isTopmost(*me)) return;
    // Taken out first, so that the positions worked out below count only the other windows. The
    // iterator is dead after this, hence the pointer in me.
    order.erase(it);
    // Index of the first place in a band: with two topmost windows and one normal one, 0 for the
    // topmost band and 2 for the normal band.
    auto bandStart = [&](bool topmost) {
        size_t i = 0;
        if (!topmost)
            while (i < order.size() && isTopmost(*order[i]))
                ++i;
        return i;
    };
    size_t at;
    if (insertAfter == HWND_TOPMOST) {
        me->exStyle |= WS_EX_TOPMOST;
        at = 0;
    } else if (insertAfter == HWND_NOTOPMOST) {
        me->exStyle &= ~WS_EX_TOPMOST;
        at = bandStart(false);
    } else if (insertAfter == HWND_TOP) {
        at = bandStart(isTopmost(*me));
    } else if (insertAfter == HWND_BOTTOM) {
        // Without clearing the bit, the next sort would lift the window back into the topmost
        // band.
        me->exStyle &= ~WS_EX_TOPMOST;
        at = order.size();
    } else {
        // A window named as its own insertAfter has already left the list, so it is not found and
        // goes to the top of its band, like one placed after an unknown handle.
        auto after = std::find_if(order.begin(), order.end(),
                                  [&](auto* r) { return r->hwnd == insertAfter; });
        if (after == order.end())
            at = bandStart(isTopmost(*me));
        else {
            // The window joins the band of the one it follows. Otherwise its place in the list and
            // its topmost bit would disagree, and the next sort would move it.
            if (isTopmost(**after))
                me->exStyle |= WS_EX_TOPMOST;
            else
                me->exStyle &= ~WS_EX_TOPMOST;
            at = static_cast<size_t>(after - order.begin()) + 1;
        }
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), me);
    renumber(order);
}

struct FocusState {
    HWND focus = 0;
};
FocusState g_focus;

void sendActivateApp(DWORD tid, BOOL active, DWORD otherTid) {
    for (const auto& r : desktop::windows()) {
        if (!isTopLevel(r) || r.tid != tid) continue;
        // Another application hears it when it next takes its messages, so
        // that activation never waits on a process that is busy.
        if (r.pid == GetCurrentProcessId())
            SendMessageA(r.hwnd, WM_ACTIVATEAPP, static_cast<WPARAM>(active), otherTid);
        else
            PostMessageA(r.hwnd, WM_ACTIVATEAPP, static_cast<WPARAM>(active), otherTid);
    }
}

} // namespace

// Lifts the request to the enclosing top-level window, asks the hook, changes the foreground and
// then tells the threads concerned. Each early return leaves the foreground as it was.
void activateWindow(HWND hwnd) {
    desktop::WindowRecord next;
    if (!desktop::findWindow(hwnd, next)) return;
    // Up to the top-level window; a loop of parents has none to activate.
    for (int depth = 0; !isTopLevel(next) && desktop::findWindow(next.parent, next); ++depth)
        if (depth == desktop::kMaxWindowRecords) return;
    const HWND old = desktop::foreground();
    // Activating what is already in front runs no hook and sends no messages.
    if (old == next.hwnd) return;
    if (next.pid == GetCurrentProcessId() &&
        callHooks(WH_CBT, next.tid, HCBT_ACTIVATE, next.hwnd, 0) != 0)
        return;
    desktop::WindowRecord previous;
    // The old foreground window may be gone; then only the new thread is told, with 0 as the other
    // thread.
    const bool hadPrevious = old && desktop::findWindow(old, previous);
    // Changed before the messages go out, so a handler that asks for the foreground window sees
    // the new one.
    desktop::setForeground(next.hwnd);
    // Moving between two windows of one thread sends no WM_ACTIVATEAPP, since the application
    // stays active.
    if (hadPrevious && previous.tid != next.tid) {
        sendActivateApp(previous.tid, FALSE, next.tid);
        sendActivateApp(next.tid, TRUE, previous.tid);
    } else if (!hadPrevious) {
        sendActivateApp(next.tid, TRUE, 0);
    }
}

BOOL showWindowLocal(HWND hwnd, int command) {
    desktop::WindowRecord r;
    if (!desktop::findWindow(hwnd, r)) return FALSE;
    // Read before the update, because the return value tells whether the window was visible
    // earlier, not whether the command worked.
    const BOOL wasVisible = (r.state & desktop::StateVisible) != 0;
    if (callHooks(WH_CBT, r.tid, HCBT_MINMAX, hwnd, command) != 0) return wasVisible;
    desktop::updateWindow(hwnd, [&](desktop::WindowRecord& w) {
        using namespace desktop;
        switch (command) {
        case SW_HIDE:
            w.state &= ~StateVisible;
            break;
        case SW_SHOWNORMAL:
        case SW_SHOWNOACTIVATE:
        case SW_RESTORE:
            w.state = (w.state | StateVisible) & ~(StateMinimised | StateMaximised);
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            w.state = (w.state | StateVisible | StateMinimised) & ~StateMaximised;
            break;
        case SW_SHOWMAXIMIZED:
            w.state = (w.state | StateVisible | StateMaximised) & ~StateMinimised;
            break;
        default:
            // Other commands, SW_SHOW among them, make the window visible but leave it minimised
            // or maximised if it was.
            w.state |= StateVisible;
            break;
        }
    });
    if (isTopLevel(r) &&
        (command == SW_SHOWNORMAL || command == SW_SHOWMINIMIZED || command == SW_SHOWMAXIMIZED ||
         command == SW_SHOW || command == SW_RESTORE))
        activateWindow(hwnd);
    return wasVisible;
}

} // namespace qlowin

using namespace qlowin;

extern "C" BOOL ShowWindow(HWND hwnd, int command) {
    desktop::WindowRecord r;
    if (!desktop::findWindow(hwnd, r)) return FALSE;
    if (r.pid != GetCurrentProcessId()) {
        // The owner runs its hooks; a window whose owner does not answer
        // keeps its state.
        LRESULT result = 0;
        // The command travels as wParam, and the owner's answer becomes the result of this call.
        desktop::send(r.pid,
                      desktop::RemoteMessage{hwnd, kForwardShow, static_cast<WPARAM>(command), 0},
                      &result);
        return static_cast<BOOL>(result);
    }
    return showWindowLocal(hwnd, command);
}

extern "C" BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                             UINT flags) {
    desktop::WindowRecord r;
    if (!desktop::findWindow(hwnd, r)) return FALSE;
    // False only when both flags are set, as in BringWindowToTop; a pure change of order does not
    // ask the move hook.
    const bool moves = !(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE);
    if (moves && r.pid == GetCurrentProcessId() &&
        callHooks(WH_CBT, r.tid, HCBT_MOVESIZE, hwnd, 0) != 0)
        return FALSE;
    // A child's x and y count from its parent's top left corner: with the parent's left at 100, x
    // = 10 is stored as 110. Top-level windows keep an offset of 0.
    LONG ox = 0, oy = 0;
    desktop::WindowRecord parent;
    if ((r.style & WS_CHILD) && desktop::findWindow(r.parent, parent)) {
        ox = parent.rect.left;
        oy = parent.rect.top;
    }
    desktop::transact([&](std::vector<desktop::WindowRecord>& all) {
        // Looked up again inside the transaction, because r is a copy taken before it and the
        // window may have gone since.
        auto it = std::find_if(all.begin(), all.end(), [&](auto& w) { return w.hwnd == hwnd; });
        if (it == all.end()) return;
        RECT& rc = it->rect;
        // Measured before left and top change, since a move without a resize must keep the size:
        // 10 to 110 moved to 50 gives 50 to 150. The 64-bit type keeps the subtraction from
        // overflowing.
        const int64_t w = int64_t{rc.right} - rc.left, h = int64_t{rc.bottom} - rc.top;
        if (!(flags & SWP_NOMOVE)) {
            rc.left = heldCoordinate(int64_t{ox} + x);
            rc.top = heldCoordinate(int64_t{oy} + y);
        }
        const int64_t nw = (flags & SWP_NOSIZE) ? w : cx;
        const int64_t nh = (flags & SWP_NOSIZE) ? h : cy;
        rc.right = heldCoordinate(rc.left + nw);
        rc.bottom = heldCoordinate(rc.top + nh);
        if (flags & SWP_SHOWWINDOW) it->state |= desktop::StateVisible;
        if (flags & SWP_HIDEWINDOW) it->state &= ~desktop::StateVisible;
        // Works on the same vector, so the new rectangle and the new order belong to one
        // transaction. Children keep their z.
        if (!(flags & SWP_NOZORDER) && isTopLevel(*it)) reorder(all, hwnd, insertAfter);
    });
    // Only a window's own application activates it by moving it; another
    // one may reorder it but not take the foreground for it.
    if (!(flags & SWP_NOACTIVATE) && isTopLevel(r) && r.pid == GetCurrentProcessId() &&
        IsWindowVisible(hwnd))
        activateWindow(hwnd);
    return TRUE;
}

extern "C" BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    // The 0 for insertAfter has no effect, because SWP_NOZORDER skips the reordering.
    return SetWindowPos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

extern "C" BOOL BringWindowToTop(HWND hwnd) {
    // SWP_NOACTIVATE is left out, so a visible top-level window of this process is also activated.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

extern "C" HWND GetWindow(HWND hwnd, UINT relation) {
    desktop::WindowRecord r;
    // The desktop window is let through without a record, so that GW_CHILD on it can list the
    // top-level windows.
    if (hwnd != desktop::kDesktopWindow && !desktop::findWindow(hwnd, r)) return 0;
    std::vector<desktop::WindowRecord> all = desktop::windows();
    if (relation == GW_OWNER) return r.owner;
    // Siblings: top-level windows in z-order; children in creation order.
    std::vector<HWND> siblings;
    // GW_CHILD lists the children of hwnd itself, the other relations the windows beside it. A
    // parent of 0 stands for the top level.
    const HWND parent = relation == GW_CHILD ? hwnd : ((r.style & WS_CHILD) ? r.parent : 0);
    if (parent == 0 || parent == desktop::kDesktopWindow) {
        for (auto* w : topLevelOrder(all))
            siblings.push_back(w->hwnd);
    } else {
        std::vector<desktop::WindowRecord*> kids;
        for (auto& w : all)
            if ((w.style & WS_CHILD) && w.parent == parent) kids.push_back(&w);
        std::stable_sort(kids.begin(), kids.end(), [](auto* a, auto* b) { return a->z < b->z; });
        for (auto* w : kids)
            siblings.push_back(w->hwnd);
    }
    if (siblings.empty()) return 0;
    if (relation == GW_CHILD || relation == GW_HWNDFIRST) return siblings.front();
    if (relation == GW_HWNDLAST) return siblings.back();
    auto it = std::find(siblings.begin(), siblings.end(), hwnd);
    if (it == siblings.end()) return 0;
    // Nothing follows the last sibling and nothing precedes the first, so both ends answer 0 and
    // do not wrap round.
    if (relation == GW_HWNDNEXT) return it + 1 == siblings.end() ? 0 : *(it + 1);
    if (relation == GW_HWNDPREV) return it == siblings.begin() ? 0 : *(it - 1);
    return 0;
}

extern "C" HWND GetForegroundWindow(void) {
    return desktop::foreground();
}

extern "C" BOOL SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    activateWindow(hwnd);
    // TRUE says that the window exists; activateWindow reports no outcome, and a hook may have
    // refused.
    return TRUE;
}

// The active window is the foreground window when it is one of ours.
extern "C" HWND GetActiveWindow(void) {
    const HWND h = desktop::foreground();
    desktop::WindowRecord r;
    return h && desktop::findWindow(h, r) && r.pid == GetCurrentProcessId() ? h : 0;
}

extern "C" HWND SetActiveWindow(HWND hwnd) {
    // Taken before the activation, which would otherwise replace the handle to be returned.
    const HWND old = GetActiveWindow();
    desktop::WindowRecord r;
    if (!desktop::findWindow(hwnd, r) || r.pid != GetCurrentProcessId()) return 0;
    activateWindow(hwnd);
    return old;
}

extern "C" HWND GetFocus(void) {
    // A focus window without a local part is forgotten on the next query, so callers do not get
    // its stale handle.
    if (g_focus.focus && !localWindow(g_focus.focus)) g_focus.focus = 0;
    return g_focus.focus;
}

extern "C" HWND SetFocus(HWND hwnd) {
    const HWND old = GetFocus();
    // A null handle is allowed and clears the focus; a window without a local part here is refused
    // and the focus stays.
    if (hwnd && !localWindow(hwnd)) return 0;
    if (old == hwnd) return old;
    // Stored before the messages, so that GetFocus called from a WM_KILLFOCUS handler already
    // gives the new window.
    g_focus.focus = hwnd;
    if (old) SendMessageA(old, WM_KILLFOCUS, hwnd, 0);
    if (hwnd) SendMessageA(hwnd, WM_SETFOCUS, old, 0);
    return old;
}
