#pragma once

class CObArray;

// Deletes every non-null element of the array, then empties it.
void DeleteAllObjects(CObArray& array);
