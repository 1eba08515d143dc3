#include "scene/HasNoRepeats.h"

#include "platform/classlib/CObArray.h"

// Repeats
bool HasNoRepeats(const CObArray& array) {
    for (int i = 0; i < array.GetSize(); ++i) {
        if (!array.GetAt(i)) continue;
        for (int j = 0; j < i; ++j)
            if (array.GetAt(j) == array.GetAt(i)) return false;
    }
    return true;
}
