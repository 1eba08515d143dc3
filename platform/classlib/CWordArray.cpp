// CWordArray record and archive form.
#include "platform/classlib/CWordArray.h"

#include "platform/classlib/SerializeWordStorage.h"

IMPLEMENT_SERIAL(CWordArray, CObject, 0)

void CWordArray::Serialize(CArchive& ar) {
    SerializeWordStorage(ar, *this);
}
