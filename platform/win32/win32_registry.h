// ADVAPI: the registry, kept in one file per hive in the layer's registry
// folder (QLOWIN_REGISTRY_DIR, else qlowin/registry in the user's
// configuration folder). Every change rewrites the hive file atomically.
#pragma once

#include "platform/win32/win32_types.h"

// Ready-made keys that need no opening: a caller passes one as the key argument and names the rest
// of the path in subKey.
#define HKEY_CLASSES_ROOT ((HKEY)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)0x80000002u)
#define HKEY_USERS ((HKEY)0x80000003u)

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_BINARY 3u
#define REG_DWORD 4u

#define REG_OPTION_NON_VOLATILE 0u
// RegCreateKeyExA reports one of these two through disposition, so a caller can fill in defaults
// only when the key is new.
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
// Combined masks: KEY_READ includes KEY_QUERY_VALUE (0x0001), and the low 6 of KEY_WRITE is
// KEY_SET_VALUE (0x0002) plus KEY_CREATE_SUB_KEY (0x0004).
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu

typedef DWORD REGSAM;

QLOWIN_EXTERN_C QLOWIN_API LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options,
                                              REGSAM access, HKEY* result);
QLOWIN_EXTERN_C QLOWIN_API LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved,
                                                char* className, DWORD options, REGSAM access,
                                                void* security, HKEY* result, DWORD* disposition);
// As in Win32, dataSize goes in as the room in data and comes out as the value's size; null data
// asks for the size alone.
QLOWIN_EXTERN_C QLOWIN_API LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved,
                                                 DWORD* type, BYTE* data, DWORD* dataSize);
QLOWIN_EXTERN_C QLOWIN_API LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved,
                                               DWORD type, const BYTE* data, DWORD dataSize);
QLOWIN_EXTERN_C QLOWIN_API LONG RegDeleteValueA(HKEY key, const char* valueName);
QLOWIN_EXTERN_C QLOWIN_API LONG RegCloseKey(HKEY key);
