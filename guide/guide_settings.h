// The show-at-start setting (1 = do not show the guide next time) in the
// registry and in an ini file, with the rules for choosing key, file and
// section when the caller names none.
#pragma once

#include "platform/win32/qlowin.h"

namespace korvor {

bool registrySuppresses(HKEY root, const char* subkey);
void writeRegistrySuppress(HKEY root, const char* subkey, bool suppress);
bool iniSuppresses(const char* file, const char* section);
void writeIniSuppress(const char* file, const char* section, bool suppress);

} // namespace korvor
