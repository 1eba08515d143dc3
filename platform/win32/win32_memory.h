// KERNEL: global memory blocks.
//
// Every block is named by a handle of the layer, fixed blocks included;
// GlobalLock gives the block's address.
#pragma once

#include "platform/win32/win32_types.h"

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_LOCKCOUNT 0x00FFu
#define GMEM_INVALID_HANDLE 0x8000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A new block of that many bytes, zero-filled; 0 when it cannot be had.
QLOWIN_EXTERN_C QLOWIN_API HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// The block's address (null for a block of no bytes); counts a lock of a
// movable block.
QLOWIN_EXTERN_C QLOWIN_API void* GlobalLock(HGLOBAL block);
// Answers non-zero while the block stays locked.
QLOWIN_EXTERN_C QLOWIN_API BOOL GlobalUnlock(HGLOBAL block);
QLOWIN_EXTERN_C QLOWIN_API size_t GlobalSize(HGLOBAL block);
// The lock count in the low byte, or GMEM_INVALID_HANDLE.
QLOWIN_EXTERN_C QLOWIN_API UINT GlobalFlags(HGLOBAL block);
// Answers 0 when freed, else the handle.
QLOWIN_EXTERN_C QLOWIN_API HGLOBAL GlobalFree(HGLOBAL block);
