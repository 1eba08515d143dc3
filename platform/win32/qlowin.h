// The Win32 layer: one header for all of it.
#pragma once

#include "platform/win32/win32_crt.h"
#include "platform/win32/win32_font.h"
#include "platform/win32/win32_gdi.h"
#include "platform/win32/win32_kernel.h"
#include "platform/win32/win32_memory.h"
#include "platform/win32/win32_metafile.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_types.h"
#include "platform/win32/win32_user.h"
#include "platform/win32/win32_window.h"
