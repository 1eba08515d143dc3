// Modal dialogs built from templates, their controls, and the responder
// that answers them headlessly.
#include <strings.h>

#include <cstdio>
#include <vector>

#include "platform/win32/win32_kernel.h"
#include "platform/win32/window_local.h"

namespace qlowin {
namespace {

// Runs modal dialogs without a user: a template becomes a popup window with child controls, and a
// registered responder acts in the user's place. DialogBoxParamA looks the template up and hands
// it to DialogBoxIndirectParamA, which creates the windows, sends WM_INITDIALOG, calls the
// responder and then empties the message queue. A click travels from the button to its parent as
// WM_COMMAND and so reaches the dialog procedure, which closes the dialog through EndDialog.
// EndDialog only records the result; the modal loop sees it and destroys the window. The window
// classes registered here must exist before a dialog is opened.
struct DialogResponderState {
    QlowinDialogResponder responder = nullptr;
    void* context = nullptr;
};
DialogResponderState g_responder;

// Dialog units of an 8-point dialog font: 6 x 13 pixels per 4 x 8 units.
constexpr int kBaseX = 6;
constexpr int kBaseY = 13;
// Whole-number division drops the fraction: 50 units give 75 pixels, and 7 give 42 / 4 = 10.
int unitsX(int u) {
    return u * kBaseX / 4;
}
// 14 units, for example, give 182 / 8 = 22 pixels.
int unitsY(int u) {
    return u * kBaseY / 8;
}

// Collects the handles first, so callers can send messages to the children without walking a list
// that changes under them.
std::vector<HWND> childrenOf(HWND parent) {
    std::vector<HWND> kids;
    for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        kids.push_back(h);
    return kids;
}

bool isAutoRadio(HWND h) {
    char cls[16] = {};
    GetClassNameA(h, cls, sizeof cls);
    // The low four style bits hold the kind of button only in the BUTTON class; other classes use
    // the same bits for other things, so the class is checked first.
    return strcasecmp(cls, "BUTTON") == 0 &&
           (static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & 0xF) == BS_AUTORADIOBUTTON;
}

// Checking an auto radio button clears the others of its group: the run of
// controls from the nearest group start before it to the next group start.
void checkInGroup(HWND button) {
    const HWND parent = GetParent(button);
    const std::vector<HWND> kids = childrenOf(parent);
    size_t at = 0;
    while (at < kids.size() && kids[at] != button)
        ++at;
    // Walks back to the nearest control with WS_GROUP, or to the first child if there is none.
    // With controls A (group), B, C and D (group), a click on B starts at A and ends before D.
    size_t first = at;
    while (first > 0 && !(static_cast<DWORD>(GetWindowLongA(kids[first], GWL_STYLE)) & WS_GROUP))
        --first;
    for (size_t i = first; i < kids.size(); ++i) {
        // The first control usually carries WS_GROUP itself, so only a later one ends the run.
        if (i > first && (static_cast<DWORD>(GetWindowLongA(kids[i], GWL_STYLE)) & WS_GROUP)) break;
        if (isAutoRadio(kids[i]))
            SendMessageA(kids[i], BM_SETCHECK, kids[i] == button ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

LRESULT buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto local = localWindow(hwnd);
    switch (message) {
    case BM_GETCHECK:
        return local ? local->check : 0;
    case BM_SETCHECK:
        // Sets this button alone; the others of its group change only through a click or through
        // separate messages.
        if (local) local->check = static_cast<UINT>(wParam);
        return 0;
    case BM_CLICK:
        // The group is updated before the parent hears of the click, so a dialog procedure that
        // asks for the checked button gets the new one.
        if (isAutoRadio(hwnd)) checkInGroup(hwnd);
        SendMessageA(GetParent(hwnd), WM_COMMAND,
                     static_cast<WPARAM>(MAKELONG(GetDlgCtrlID(hwnd), BN_CLICKED)),
                     static_cast<LPARAM>(hwnd));
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

LRESULT staticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The dialog's own window procedure: the dialog procedure first, then the
// default dialog handling (closing asks for Cancel).
LRESULT dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto local = localWindow(hwnd);
    // The procedure is set only after CreateWindowExA has returned, so messages sent during
    // creation get the default handling.
    if (local && local->dlgProc) {
        // A non-zero answer means that the procedure handled the message; the value for the sender
        // is then the one kept in dlgMsgResult.
        if (local->dlgProc(hwnd, message, wParam, lParam)) return local->dlgMsgResult;
    }
    switch (message) {
    case WM_CLOSE:
        // Posted, so the dialog procedure gets it from the message loop and decides for itself
        // whether to close.
        PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

void registerBuiltinClasses() {
    WNDCLASSA cls{};
    // The same structure serves all three registrations, so each class is global and can be used
    // with any module's instance.
    cls.style = CS_GLOBALCLASS;
    cls.lpfnWndProc = buttonProc;
    cls.lpszClassName = "BUTTON";
    RegisterClassA(&cls);
    cls.lpfnWndProc = staticProc;
    cls.lpszClassName = "STATIC";
    RegisterClassA(&cls);
    cls.lpfnWndProc = dialogProc;
    cls.lpszClassName = kDialogClass;
    RegisterClassA(&cls);
}

} // namespace qlowin

using namespace qlowin;

extern "C" INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND owner,
                                   DLGPROC proc, LPARAM param) {
    const QlowinDialogTemplate* dialog = findDialogResource(instance, templateName);
    if (!dialog) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
    }
    return DialogBoxIndirectParamA(instance, dialog, owner, proc, param);
}

// Answers -1 when there is no template or no window, the value given to EndDialog when the dialog
// was ended, and 0 when the loop stopped without that.
extern "C" INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const QlowinDialogTemplate* dialog,
                                           HWND owner, DLGPROC proc, LPARAM param) {
    if (!dialog) return -1;
    // Centred on the owner, or on the screen.
    RECT ref{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner) GetWindowRect(owner, &ref);
    const int w = unitsX(dialog->cx), h = unitsY(dialog->cy);
    // Computed in 64 bits, as the width of an extreme rectangle can exceed 32. An owner from 100
    // to 500 and a dialog 200 wide give 100 + (400 - 200) / 2 = 200.
    const int x = heldCoordinate(ref.left + ((int64_t{ref.right} - ref.left) - w) / 2);
    const int y = heldCoordinate(ref.top + ((int64_t{ref.bottom} - ref.top) - h) / 2);
    // WS_VISIBLE is taken out so that the dialog stays hidden until WM_INITDIALOG has set up its
    // controls. WS_POPUP in place of WS_CHILD makes the window argument an owner and not a parent.
    const HWND dlg = CreateWindowExA(dialog->exStyle, kDialogClass, dialog->title,
                                     (dialog->style & ~WS_VISIBLE & ~WS_CHILD) | WS_POPUP, x, y, w,
                                     h, owner, 0, instance, nullptr);
    if (!dlg) return -1;
    auto local = localWindow(dlg);
    local->dlgProc = proc;
    HWND firstTab = 0;
    for (WORD i = 0; i < dialog->itemCount; ++i) {
        const QlowinDialogItem& item = dialog->items[i];
        const HWND ctl = CreateWindowExA(0, item.className, item.text ? item.text : "",
                                         item.style | WS_CHILD | WS_VISIBLE, unitsX(item.x),
                                         unitsY(item.y), unitsX(item.cx), unitsY(item.cy), dlg,
                                         static_cast<HMENU>(item.id), instance, nullptr);
        // A control that cannot be created is left out, and the dialog opens without it.
        if (!ctl) continue;
        // SS_ICON has the same value as some button kinds, so an icon number is required too.
        if ((item.style & 0xF) == SS_ICON && item.iconId)
            if (auto c = localWindow(ctl))
                c->icon = LoadIconA(instance, MAKEINTRESOURCEA(item.iconId));
        if (!firstTab && (item.style & WS_TABSTOP)) firstTab = ctl;
    }
    // A non-zero answer to WM_INITDIALOG asks for the default focus, the first tab stop; zero
    // means that the procedure has dealt with the focus itself.
    if (proc && proc(dlg, WM_INITDIALOG, firstTab, param) && firstTab) SetFocus(firstTab);
    // The procedure may already have ended the dialog in WM_INITDIALOG; it is then never shown and
    // the responder is not asked.
    if (!local->dialogEnded) ShowWindow(dlg, SW_SHOW);
    if (!local->dialogEnded && g_responder.responder)
        g_responder.responder(dlg, g_responder.context);
    else if (!local->dialogEnded) {
        char title[64] = {};
        GetWindowTextA(dlg, title, sizeof title);
        std::fprintf(stderr, "[%s] dialog answered with Cancel\n", title);
    }
    // The modal loop: what the responder set off runs to its end; a dialog
    // left open afterwards is answered as if Escape was pressed.
    bool escaped = false;
    while (!local->dialogEnded) {
        MSG m{};
        if (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // The quit message was meant for the loop outside the dialog, so it is posted
                // again before this one stops.
                PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            DispatchMessageA(&m);
            continue;
        }
        // Reached when the queue is empty. The first time, Cancel is sent and whatever it posts is
        // still handled; the second time, the dialog has ignored Cancel and the loop gives up with
        // result 0.
        if (escaped) break;
        escaped = true;
        SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    }
    const INT_PTR result = local->dialogEnded ? local->dialogResult : 0;
    // The owner gets the activation back from a dialog that had it.
    const bool wasActive = GetForegroundWindow() == dlg;
    DestroyWindow(dlg);
    // The owner may have been destroyed while the dialog was running.
    if (wasActive && owner && IsWindow(owner)) SetForegroundWindow(owner);
    return result;
}

// The window stays until the modal loop notices the flag. Only the first call sets the result;
// later ones still answer TRUE.
extern "C" BOOL EndDialog(HWND dialog, INT_PTR result) {
    auto local = localWindow(dialog);
    if (!local) return FALSE;
    if (!local->dialogEnded) {
        local->dialogEnded = true;
        local->dialogResult = result;
    }
    return TRUE;
}

// Looks at direct children only; if two share a number, the first one in window order is found.
extern "C" HWND GetDlgItem(HWND dialog, int id) {
    for (HWND h : childrenOf(dialog))
        if (GetDlgCtrlID(h) == id) return h;
    return 0;
}

extern "C" int GetDlgCtrlID(HWND control) {
    return GetWindowLongA(control, GWL_ID);
}

// A missing control reads as 0, the same as an unchecked one.
extern "C" UINT IsDlgButtonChecked(HWND dialog, int id) {
    const HWND h = GetDlgItem(dialog, id);
    return h ? static_cast<UINT>(SendMessageA(h, BM_GETCHECK, 0, 0)) : 0;
}

extern "C" BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    const HWND h = GetDlgItem(dialog, id);
    if (!h) return FALSE;
    SendMessageA(h, BM_SETCHECK, check, 0);
    return TRUE;
}

// Goes by the range of numbers, not by WS_GROUP: with 101 to 103 and check 102, button 102 is set
// and the other two are cleared. Numbers without a control are skipped, and a check outside the
// range clears them all.
extern "C" BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        if (const HWND h = GetDlgItem(dialog, id))
            SendMessageA(h, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

extern "C" UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size) {
    return static_cast<UINT>(GetWindowTextA(GetDlgItem(dialog, id), buffer, size));
}

// Stays in force for all later dialogs of the process until it is replaced. With a null responder,
// dialogs left open are answered with Cancel.
extern "C" void qlowinSetDialogResponder(QlowinDialogResponder responder, void* context) {
    g_responder.responder = responder;
    g_responder.context = context;
}

extern "C" BOOL qlowinClickDlgButton(HWND dialog, int id) {
    const HWND h = GetDlgItem(dialog, id);
    if (!h) return FALSE;
    // Sent and not posted, so the parent has handled the click when this returns, and a responder
    // can read the outcome at once.
    SendMessageA(h, BM_CLICK, 0, 0);
    return TRUE;
}
