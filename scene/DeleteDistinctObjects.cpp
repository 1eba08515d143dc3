/*
 * Finds repeated pointers in an object array by comparing each element with those before it, and
 * uses that to delete an array's objects without deleting one twice.
 */
#include "scene/DeleteDistinctObjects.h"

#include "platform/classlib/CObArray.h"

#include <memory>

namespace {
bool SeenBefore(const CObArray& array, int i) {
    for (int j = 0; j < i; ++j)
        if (array.GetAt(j) == array.GetAt(i)) return true;
    return false;
}
} // namespace

// Repeats
bool HasNoRepeats(const CObArray& array) {
    for (int i = 0; i < array.GetSize(); ++i)
        if (array.GetAt(i) && SeenBefore(array, i)) return false;
    return true;
}

// Deleting what a refused array made
void DeleteDistinctObjects(CObArray& array, bool (*accept)(const CObject*, const void* context),
                           const void* context) {
    // Collected first: deleting while comparing would compare freed addresses.
    CObArray doomed;
    for (int i = 0; i < array.GetSize(); ++i) {
        CObject* object = array.GetAt(i);
        // Only the first occurrence gets as far as accept, so it is asked once per object.
        if (object && !SeenBefore(array, i) && accept(object, context)) doomed.Add(object);
    }
    array.RemoveAll();
    // The owner ends with each pass, which deletes the object there.
    for (int i = 0; i < doomed.GetSize(); ++i)
        std::unique_ptr<CObject> owned(doomed.GetAt(i));
}
