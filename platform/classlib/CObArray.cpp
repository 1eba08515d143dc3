// CObArray record and archive form.
#include "platform/classlib/CObArray.h"

#include "platform/classlib/CArchive.h"

IMPLEMENT_SERIAL(CObArray, CObject, 0)

void CObArray::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(GetSize()));
        for (int i = 0; i < GetSize(); ++i)
            ar.WriteObject(GetAt(i));
        return;
    }
    const uint32_t count = ar.ReadCount();
    RemoveAll();
    // Grows as elements arrive, so a corrupt count fails at the end of the
    // data instead of asking for that much memory first.
    for (uint32_t i = 0; i < count; ++i)
        Add(ar.ReadObject(nullptr));
    // Handed on only when all came: an array cut short leaves its elements
    // to the archive, which deletes them.
    for (int i = 0; i < GetSize(); ++i)
        ar.HandOn(GetAt(i));
}
