#include "core/DeleteAllObjects.h"

#include <memory>

#include "platform/classlib/CObArray.h"

// Owned elements go through their deleting destructors.
void DeleteAllObjects(CObArray& array) {
    for (int i = 0; i < array.GetSize(); ++i) {
        std::unique_ptr<CObject> owned(array.GetAt(i));
        array.SetAt(i, nullptr);
    }
    array.SetSize(0);
}
