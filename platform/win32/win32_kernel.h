// KERNEL: last error, process and thread ids, handles, named file mappings
// over POSIX shared memory, the environment, ini files and process start.
// Defined in environment.cpp, file_mapping.cpp, process.cpp, process_basics.cpp and profile.cpp.
#pragma once

#include "platform/win32/win32_types.h"

#define INVALID_HANDLE_VALUE ((HANDLE)0xFFFFFFFFu)
#define INFINITE 0xFFFFFFFFu

// Error codes
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MORE_DATA 234L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_INVALID_WINDOW_HANDLE 1400L

// Mapping protection and access
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// Waits
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u

// Start-up information
#define STARTF_USESHOWWINDOW 0x00000001u

typedef struct tagSTARTUPINFOA {
    DWORD cb;
    DWORD dwFlags;
    WORD wShowWindow;
} STARTUPINFOA;

typedef struct tagPROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION;

QLOWIN_EXTERN_C QLOWIN_API DWORD GetLastError(void);
QLOWIN_EXTERN_C QLOWIN_API void SetLastError(DWORD error);
QLOWIN_EXTERN_C QLOWIN_API DWORD GetCurrentProcessId(void);
QLOWIN_EXTERN_C QLOWIN_API DWORD GetCurrentThreadId(void);
QLOWIN_EXTERN_C QLOWIN_API BOOL CloseHandle(HANDLE handle);

// Named file mappings. A mapping over INVALID_HANDLE_VALUE lives in shared
// memory under its name, so another process opens the same bytes; creating
// one whose name exists opens it and sets ERROR_ALREADY_EXISTS.
QLOWIN_EXTERN_C QLOWIN_API HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect,
                                                     DWORD sizeHigh, DWORD sizeLow,
                                                     const char* name);
QLOWIN_EXTERN_C QLOWIN_API HANDLE OpenFileMappingA(DWORD access, BOOL inherit, const char* name);
QLOWIN_EXTERN_C QLOWIN_API void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh,
                                               DWORD offsetLow, size_t bytes);
QLOWIN_EXTERN_C QLOWIN_API BOOL UnmapViewOfFile(const void* view);

// The environment, inherited by processes this one starts. Get answers the
// length without the terminator, or the size needed when the buffer is too
// small, or 0 when the variable is not set.
QLOWIN_EXTERN_C QLOWIN_API DWORD GetEnvironmentVariableA(const char* name, char* buffer,
                                                         DWORD size);
QLOWIN_EXTERN_C QLOWIN_API BOOL SetEnvironmentVariableA(const char* name, const char* value);

// Ini files. A name without a folder lies in the layer's profile folder
// (QLOWIN_PROFILE_DIR, else qlowin/ in the user's configuration folder);
// the main profile is win.ini there (QLOWIN_PROFILE names another file).
// Writes rewrite the whole file under a new name and rename it over the
// old one, so a failed write leaves the old file as it was.
QLOWIN_EXTERN_C QLOWIN_API DWORD GetPrivateProfileStringA(const char* section, const char* key,
                                                          const char* defaultValue, char* buffer,
                                                          DWORD size, const char* file);
QLOWIN_EXTERN_C QLOWIN_API UINT GetPrivateProfileIntA(const char* section, const char* key,
                                                      INT defaultValue, const char* file);
QLOWIN_EXTERN_C QLOWIN_API BOOL WritePrivateProfileStringA(const char* section, const char* key,
                                                           const char* value, const char* file);
QLOWIN_EXTERN_C QLOWIN_API DWORD GetProfileStringA(const char* section, const char* key,
                                                   const char* defaultValue, char* buffer,
                                                   DWORD size);
QLOWIN_EXTERN_C QLOWIN_API UINT GetProfileIntA(const char* section, const char* key,
                                               INT defaultValue);
QLOWIN_EXTERN_C QLOWIN_API BOOL WriteProfileStringA(const char* section, const char* key,
                                                    const char* value);

// Programs are started by a registered entry name or an absolute path, with
// their arguments as a list (never through a shell or a command line). The
// environment variable QLOWIN_PROGRAM_<NAME> (name in upper case) names the
// program of an entry in place of the registered path. argv[0] is the
// entry's program; the list ends with a null pointer. The child inherits
// the current environment.
QLOWIN_EXTERN_C QLOWIN_API void qlowinRegisterProgram(const char* entry, const char* path);
// The program an entry names now, copied into buffer; 0 when it names none.
QLOWIN_EXTERN_C QLOWIN_API DWORD qlowinProgramPath(const char* entry, char* buffer, DWORD size);
QLOWIN_EXTERN_C QLOWIN_API BOOL qlowinCreateProcess(const char* program,
                                                    const char* const* arguments,
                                                    const STARTUPINFOA* startup,
                                                    PROCESS_INFORMATION* info);
QLOWIN_EXTERN_C QLOWIN_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
QLOWIN_EXTERN_C QLOWIN_API BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
QLOWIN_EXTERN_C QLOWIN_API void Sleep(DWORD milliseconds);

// Temporary files. The temporary folder is TMPDIR (or /tmp) with a trailing
// slash. GetTempFileNameA with unique number 0 creates an empty file of a new
// name, "<path><up to 3 characters of prefix><4 hex digits>.tmp", and answers
// its number; given a number it only forms the name. 0 on failure.
#define MAX_PATH 260
QLOWIN_EXTERN_C QLOWIN_API DWORD GetTempPathA(DWORD size, char* buffer);
QLOWIN_EXTERN_C QLOWIN_API UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique,
                                                 char* name);
