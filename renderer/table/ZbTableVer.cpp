// The version record of the texture-table module.
#include "renderer/table/ZbTableVer.h"

#include <cstring>

#include "renderer/system/ModuleVersion.h"

// Fills the caller's record in place and hands the same pointer back; the record must not be null.
ModuleVersion* ZbTableVer(ModuleVersion* record) {
    record->major = 2;
    record->minor = 7;
    record->patch = 3;
    std::memset(record->date, 0, sizeof record->date);
    std::memset(record->text, 0, sizeof record->text);
    return record;
}
