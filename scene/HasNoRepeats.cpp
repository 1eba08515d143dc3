#include "scene/HasNoRepeats.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/classlib/CObArray.h"

namespace {
// Below this many elements comparing every pair beats sorting a copy.
constexpr int kPairwiseLimit = 16;
} // namespace

// Repeats: pairwise for short arrays, else by sorting the non-null pointers,
// so that a long array read from a stream costs n log n, not n squared.
bool HasNoRepeats(const CObArray& array) {
    const int size = array.GetSize();
    if (size <= kPairwiseLimit) {
        for (int i = 0; i < size; ++i) {
            if (!array.GetAt(i)) continue;
            for (int j = 0; j < i; ++j)
                if (array.GetAt(j) == array.GetAt(i)) return false;
        }
        return true;
    }
    std::vector<const CObject*> present;
    present.reserve(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        if (const CObject* element = array.GetAt(i)) present.push_back(element);
    std::sort(present.begin(), present.end(), std::less<const CObject*>());
    return std::adjacent_find(present.begin(), present.end()) == present.end();
}
