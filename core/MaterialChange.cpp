/*
 * Stops a restore that has no record before the null reference could form.
 */
#include "core/MaterialChange.h"

#include "core/cMaterialRecord.h"
#include "core/cQLOException.h"

// Restore
cMaterialRecord& RequireMaterialRecord(cMaterialRecord* record) {
    if (!record) ThrowException();
    return *record;
}
