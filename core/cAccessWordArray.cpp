#include "core/cAccessWordArray.h"

// Runtime class
IMPLEMENT_SERIAL(cAccessWordArray, CWordArray, 100)
