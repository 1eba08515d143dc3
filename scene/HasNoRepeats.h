#pragma once

class CObArray;

// True when no non-null element of the array appears twice.
bool HasNoRepeats(const CObArray& array);
