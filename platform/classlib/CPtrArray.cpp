// CPtrArray record.
#include "platform/classlib/CPtrArray.h"

IMPLEMENT_DYNAMIC(CPtrArray, CObject)
