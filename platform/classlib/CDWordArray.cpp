// CDWordArray record and archive form.
#include "platform/classlib/CDWordArray.h"

#include "platform/classlib/SerializeWordStorage.h"

IMPLEMENT_SERIAL(CDWordArray, CObject, 0)

void CDWordArray::Serialize(CArchive& ar) {
    SerializeWordStorage(ar, *this);
}
