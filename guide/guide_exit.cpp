// Closing the guide: the close dialog, its procedure and the two close
// paths (host side and guide side).
#include "guide/guide_internal.h"
#include "guide/guide_settings.h"

namespace korvor {
namespace {

// Closes the guide from either side: korvortDlgExit works on a caller's GuideExitInfo,
// korvortDlgExitSimple starts from a window whose parent is the guide and negotiates with the
// host. Both set a shared in-progress word, run the same dialog, save the user's choice and then
// close the two traps, post WM_CLOSE to the guide and unhook. The result word ties the parts
// together: its show-next bit selects the radio button on the way in, and ExitDlgProc returns
// button and choice in it on the way out.
bool cancelled(DWORD result) {
    return (result & GUIDE_EXIT_CANCELLED) != 0;
}

void clearExit() {
    // Every return after the word has been set must come through here; otherwise each later close
    // request would be answered with kOk and do nothing.
    setSharedWord(GUIDE_SHARED_EXIT_IN_PROGRESS, 0);
}

void closeAllWindows() {
    closeWindow(sharedWord(GUIDE_SHARED_GUIDE_TRAP));
    closeWindow(sharedWord(GUIDE_SHARED_HOST_TRAP));
    const HWND guide = sharedWord(GUIDE_SHARED_GUIDE_WINDOW);
    // The message is posted, so the caller goes on without waiting for the guide to close.
    if (IsWindow(guide)) PostMessageA(guide, WM_CLOSE, 0, 0);
}

} // namespace

// Both stores are written whatever the create flags say. korvortCreate consults only one of them,
// so the choice holds whichever it reads next time.
void writeBothSettings(bool suppress) {
    writeRegistrySuppress(sharedRegistryRoot(), nullptr, suppress);
    writeIniSuppress(nullptr, nullptr, suppress);
}

DWORD runExitDialog(GuideExitInfo* info) {
    INT_PTR result;
    // A custom template needs both module and name; with either missing the built-in dialog is
    // used. The info pointer goes to the dialog procedure, and the modal call keeps it valid until
    // the dialog ends.
    if (info->templateModule && info->templateName)
        result = DialogBoxParamA(info->templateModule, info->templateName, info->owner, ExitDlgProc,
                                 reinterpret_cast<LPARAM>(info));
    else
        result = DialogBoxParamA(guideProcess().instance, MAKEINTRESOURCEA(IDD_GUIDE_EXIT),
                                 info->owner, ExitDlgProc, reinterpret_cast<LPARAM>(info));
    // A dialog that could not be shown counts as cancelled.
    return result < 0 ? static_cast<DWORD>(GUIDE_EXIT_CANCEL_SHOW) : static_cast<DWORD>(result);
}

} // namespace korvor

using namespace korvor;

extern "C" WORD korvortDlgExit(GuideExitInfo* info) {
    if (!info || !hasShared()) return kFailed;
    // A second request while the dialog is open succeeds without opening another.
    if (sharedWord(GUIDE_SHARED_EXIT_IN_PROGRESS)) return kOk;
    setSharedWord(GUIDE_SHARED_EXIT_IN_PROGRESS, 1);
    if (!IsWindow(sharedWord(GUIDE_SHARED_GUIDE_WINDOW))) {
        // No guide to close, but this side's hook and trap still go.
        closeWindow(sharedWord(GUIDE_SHARED_HOST_TRAP));
        clearExit();
        unhookAll();
        return kOk;
    }
    // A silent exit skips the dialog and leaves the stored settings untouched.
    if (!(info->flags & GUIDE_EXIT_SILENT)) {
        if (!registrySuppresses(sharedRegistryRoot(), nullptr))
            info->result |= GUIDE_EXIT_SHOW_NEXT;
        // The result is read by the dialog for its first selection and then replaced by the
        // outcome, which the caller sees too.
        info->result = runExitDialog(info);
        if (cancelled(info->result)) {
            clearExit();
            return kOk;
        }
        // The sense turns round here: the bit means show next time, the argument means suppress.
        // With the bit clear, true is written.
        writeBothSettings(!(info->result & GUIDE_EXIT_SHOW_NEXT));
    }
    closeAllWindows();
    clearExit();
    unhookAll();
    return kOk;
}

extern "C" WORD korvortDlgExitSimple(HWND window) {
    if (!IsWindow(window) || !hasShared()) return kFailed;
    const HWND host = sharedWord(GUIDE_SHARED_HOST_WINDOW);
    // When the host is gone, the silent flag is added to the shared flags before sharedSilent is
    // asked below.
    if (!IsWindow(host))
        setSharedWord(GUIDE_SHARED_CREATE_FLAGS,
                      sharedWord(GUIDE_SHARED_CREATE_FLAGS) | GUIDE_CREATE_SILENT);
    if (sharedWord(GUIDE_SHARED_EXIT_IN_PROGRESS)) return kOk;
    setSharedWord(GUIDE_SHARED_EXIT_IN_PROGRESS, 1);
    const bool silent = sharedSilent();
    const HWND guide = GetParent(window);
    const LPARAM user = static_cast<LPARAM>(sharedWord(GUIDE_SHARED_USER_VALUE));
    LRESULT reply = 0;
    // Silent mutes only the messages to the host on this path; the dialog is shown either way. A
    // nonzero reply to the query ends the exit before the dialog appears.
    if (!silent) {
        korvortNotify(host, WM_GUIDE_EXITQUERY, guide, user, &reply);
        if (reply) {
            clearExit();
            return kOk;
        }
    }
    GuideExitInfo info{};
    info.owner = guide;
    if (!registrySuppresses(sharedRegistryRoot(), nullptr)) info.result |= GUIDE_EXIT_SHOW_NEXT;
    info.result = runExitDialog(&info);
    if (cancelled(info.result)) {
        clearExit();
        return kOk;
    }
    writeBothSettings(!(info.result & GUIDE_EXIT_SHOW_NEXT));
    if (!silent) {
        reply = 0;
        // The host can refuse a second time, now that the user has confirmed. The settings are
        // already written by then, so the choice is kept even if the guide stays open.
        korvortNotify(host, WM_GUIDE_CLOSING, guide, user, &reply);
        if (reply) {
            clearExit();
            return kOk;
        }
    }
    closeWindow(sharedWord(GUIDE_SHARED_GUIDE_TRAP));
    closeWindow(sharedWord(GUIDE_SHARED_HOST_TRAP));
    if (IsWindow(guide)) PostMessageA(guide, WM_CLOSE, 0, 0);
    clearExit();
    unhookAll();
    // The host window is tested again because it may have gone while the dialog was open. This
    // notice is posted after the closing steps and cannot be refused.
    if (!silent && IsWindow(host)) PostMessageA(host, WM_GUIDE_CLOSED, 0, user);
    return kOk;
}

extern "C" INT_PTR ExitDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        const auto* info = reinterpret_cast<const GuideExitInfo*>(lParam);
        // Show is the default; hide is selected only when an info is given and its show-next bit
        // is clear.
        int selected = IDC_GUIDE_SHOW_NEXT;
        if (info) {
            if (info->title) SetWindowTextA(dialog, info->title);
            if (!(info->result & GUIDE_EXIT_SHOW_NEXT)) selected = IDC_GUIDE_HIDE_NEXT;
        }
        // Checks one button and clears the others whose identifiers lie between the two given.
        CheckRadioButton(dialog, IDC_GUIDE_SHOW_NEXT, IDC_GUIDE_HIDE_NEXT, selected);
        return TRUE;
    }
    case WM_COMMAND: {
        // The choice is read for cancelling as well as for OK, but both callers save it only when
        // the result is not cancelled.
        const bool show = IsDlgButtonChecked(dialog, IDC_GUIDE_SHOW_NEXT) == BST_CHECKED;
        switch (LOWORD(wParam)) {
        case IDOK:
            EndDialog(dialog, show ? GUIDE_EXIT_OK_SHOW : GUIDE_EXIT_OK_HIDE);
            return TRUE;
        // The Escape key arrives as IDCANCEL, so it ends the dialog just as the cancel button
        // does.
        case IDCANCEL:
        case IDC_GUIDE_CANCEL:
            EndDialog(dialog, show ? GUIDE_EXIT_CANCEL_SHOW : GUIDE_EXIT_CANCEL_HIDE);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE) PostMessageA(dialog, WM_COMMAND, IDC_GUIDE_CANCEL, 0);
        return FALSE;
    default:
        return FALSE;
    }
}
