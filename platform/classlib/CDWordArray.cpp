// CDWordArray record and archive form.
#include "platform/classlib/CDWordArray.h"
#include "platform/classlib/CArchive.h"

IMPLEMENT_SERIAL(CDWordArray, CObject, 1)

void CDWordArray::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<uint32_t>(GetSize());
        for (int i = 0; i < GetSize(); ++i)
            ar << GetAt(i);
        return;
    }
    uint32_t count = 0;
    ar >> count;
    if (count > 0x7FFFFFFFu) CArchiveException::Throw(CArchiveException::badIndex);
    // Grows as elements arrive, so a corrupt count fails at the end of the
    // data instead of asking for that much memory first.
    RemoveAll();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        ar >> value;
        Add(value);
    }
}
