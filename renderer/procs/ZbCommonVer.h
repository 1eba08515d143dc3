// The version record of the procedure module.
#pragma once

struct ModuleVersion;

// Fills the record with 2.7.3 and an empty date and text.
void ZbCommonVer(ModuleVersion* record);
