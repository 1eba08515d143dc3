// The last error of this process, process and thread ids, and sleeping.
#include <unistd.h>

#include "platform/win32/win32_kernel.h"
#include "platform/win32/window_local.h"

namespace {
struct LastError {
    DWORD code = 0;
};
LastError g_lastError;
} // namespace

extern "C" DWORD GetLastError(void) {
    return g_lastError.code;
}
extern "C" void SetLastError(DWORD error) {
    g_lastError.code = error;
}
extern "C" DWORD GetCurrentProcessId(void) {
    return static_cast<DWORD>(getpid());
}
extern "C" DWORD GetCurrentThreadId(void) {
    return qlowin::currentThreadId();
}
extern "C" void Sleep(DWORD milliseconds) {
    usleep(static_cast<useconds_t>(milliseconds) * 1000);
}
