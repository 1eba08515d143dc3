// CObArray record.
#include "platform/classlib/CObArray.h"

IMPLEMENT_DYNAMIC(CObArray, CObject)
