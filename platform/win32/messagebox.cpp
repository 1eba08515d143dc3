// Headless message boxes: reported on standard error, answered by a responder.
#include <cstdio>

#include "platform/win32/win32_user.h"

namespace {
struct MessageBoxState {
    // Null until one is set; MessageBoxA then picks the answer itself.
    QlowinMessageBoxResponder responder;
    void* context;
};
MessageBoxState g_messageBox{};
} // namespace

extern "C" int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    if (g_messageBox.responder)
        return g_messageBox.responder(owner, text, caption, type, g_messageBox.context);
    // The low four bits of type hold the button set; the mask drops icon and other flags before
    // the comparison.
    if ((type & 0xF) == MB_YESNO) return IDYES;
    return IDOK;
}

extern "C" void qlowinSetMessageBoxResponder(QlowinMessageBoxResponder responder, void* context) {
    g_messageBox.responder = responder;
    g_messageBox.context = context;
}
