#include "core/cAccessFloatArray.h"

// Runtime class
IMPLEMENT_SERIAL(cAccessFloatArray, cFloatArray, 100)
