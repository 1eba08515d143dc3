// Basic types and handles of the Win32 layer. They are public, so that the
// public headers compile with only include/ on the path: see qlowin_types.h.
#pragma once

#include "qlowin_types.h"
