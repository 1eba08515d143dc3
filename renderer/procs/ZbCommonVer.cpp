// Version of the procedure module.
#include "renderer/procs/ZbCommonVer.h"

#include "renderer/system/ModuleVersion.h"

// Sets three numbers and ends both strings at once; record must not be null.
void ZbCommonVer(ModuleVersion* record) {
    record->major = 2;
    record->minor = 7;
    record->patch = 3;
    record->date[0] = '\0';
    record->text[0] = '\0';
}
