// The archive form that the word arrays share: the count (16 bits below
// 0xFFFF, else 0xFFFF and 32 bits), then each element at the width of its
// type (16 or 32 bits).
#pragma once

#include <cstdint>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CArrayStorage.h"
#include "platform/classlib/CException.h"

template <class Word> void SerializeWordStorage(CArchive& ar, CArrayStorage<Word>& array) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(array.GetSize()));
        for (int i = 0; i < array.GetSize(); ++i)
            ar << array.GetAt(i);
        return;
    }
    const uint32_t count = ar.ReadCount();
    if (count > 0x7FFFFFFFu) CArchiveException::Throw(CArchiveException::badIndex);
    // Grows as elements arrive, so a corrupt count fails at the end of the
    // data instead of asking for that much memory first.
    array.RemoveAll();
    for (uint32_t i = 0; i < count; ++i) {
        Word value = 0;
        ar >> value;
        array.Add(value);
    }
}
