// CDWordArray record and archive form.
#include "platform/classlib/CDWordArray.h"

#include "platform/classlib/SerializeWordStorage.h"

IMPLEMENT_SERIAL(CDWordArray, CObject, 1)

void CDWordArray::Serialize(CArchive& ar) {
    SerializeWordStorage(ar, *this);
}
