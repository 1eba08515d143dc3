// The archive form that the word arrays share: a 32-bit count, then each
// element at the width of its type (16 or 32 bits).
#pragma once

#include <cstdint>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CArrayStorage.h"
#include "platform/classlib/CException.h"

template <class Word> void SerializeWordStorage(CArchive& ar, CArrayStorage<Word>& array) {
    if (ar.IsStoring()) {
        ar << static_cast<uint32_t>(array.GetSize());
        for (int i = 0; i < array.GetSize(); ++i)
            ar << array.GetAt(i);
        return;
    }
    uint32_t count = 0;
    ar >> count;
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
