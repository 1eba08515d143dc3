// CWordArray record and archive form.
#include "platform/classlib/CWordArray.h"
#include "platform/classlib/CArchive.h"

IMPLEMENT_SERIAL(CWordArray, CObject, 1)

void CWordArray::Serialize(CArchive& ar) {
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
        uint16_t value = 0;
        ar >> value;
        Add(value);
    }
}
