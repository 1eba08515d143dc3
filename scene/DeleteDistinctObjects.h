#pragma once

class CObArray;
class CObject;

// True when no non-null element of the array appears twice.
bool HasNoRepeats(const CObArray& array);
// For a loaded array that was refused: deletes once each distinct non-null
// element that the test accepts (those the loader can tell were made for
// it), leaves the others alone, then empties the array.
void DeleteDistinctObjects(CObArray& array, bool (*accept)(const CObject*, const void* context),
                           const void* context);
