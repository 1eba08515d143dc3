// The process environment, which started processes inherit.
#include <cstdlib>
#include <cstring>

#include "platform/win32/win32_kernel.h"

// Reads and changes variables of the C library's own environment, reporting failures through
// SetLastError.
extern "C" DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size) {
    const char* v = name ? std::getenv(name) : nullptr;
    if (!v) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        if (buffer && size) buffer[0] = 0;
        return 0;
    }
    const DWORD n = static_cast<DWORD>(std::strlen(v));
    // Too small a buffer is left untouched and the result counts the terminator; on success it
    // does not. For "abc" that is 4 against 3.
    if (!buffer || size <= n) return n + 1;
    std::memcpy(buffer, v, n + 1);
    return n;
}

extern "C" BOOL SetEnvironmentVariableA(const char* name, const char* value) {
    if (!name || !*name || std::strchr(name, '=')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int r = value ? setenv(name, value, 1) : unsetenv(name);
    return r == 0;
}
