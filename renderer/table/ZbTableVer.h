// The version record of the texture-table module: 2.7.3, no date, no text.
#pragma once

struct ModuleVersion;

ModuleVersion* ZbTableVer(ModuleVersion* record);
