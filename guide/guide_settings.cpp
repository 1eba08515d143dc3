// Settings: the DWORD SuppressOrientar under a registry key and the ini key
// SuppressOrientar, each found by argument, then environment, then default.
#include "guide/guide_settings.h"

#include <string>

namespace korvor {
namespace {

// Reads and writes one suppress flag in two stores, the registry and an ini file. Reader and
// writer of a store find its place through the same helpers, so equal arguments and an unchanged
// environment lead both to the same value. A non-null argument wins even when it is empty; only
// null falls through to the environment. A flag that cannot be read counts as not suppressed.
const char* kValueName = "SuppressOrientar";

// An environment variable of at most `limit` characters, or empty.
std::string fromEnvironment(const char* name, DWORD limit) {
    char buf[512];
    const DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    // When the buffer is too small the call returns the size it needs and the text is not usable,
    // so n >= sizeof buf counts as unset, like a value over the limit.
    if (n == 0 || n >= sizeof buf || n > limit) return std::string();
    return std::string(buf, n);
}

std::string subkeyFor(const char* subkey) {
    if (subkey) return subkey;
    const std::string env = fromEnvironment("KORVORTREGDBSUBKEY", 255);
    return env.empty() ? std::string("Software\\Korvatine\\Shared Tools\\Orientar") : env;
}

std::string sectionFor(const char* section) {
    if (section) return section;
    const std::string env = fromEnvironment("KORVORTINIFILESECTION", 255);
    return env.empty() ? std::string("Orientar") : env;
}

// The ini file, or empty for the main profile.
std::string fileFor(const char* file) {
    if (file) return file;
    return fromEnvironment("KORVORTINIFILE", 4095);
}

} // namespace

bool registrySuppresses(HKEY root, const char* subkey) {
    HKEY key = 0;
    if (RegOpenKeyExA(root ? root : HKEY_CURRENT_USER, subkeyFor(subkey).c_str(), 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    // Starts as zeros so that a stored value shorter than four bytes reads correctly; one longer
    // than four makes the query fail and counts as not suppressed.
    BYTE bytes[4] = {0, 0, 0, 0};
    DWORD type = 0, size = sizeof bytes;
    const LONG r = RegQueryValueExA(key, kValueName, nullptr, &type, bytes, &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && (bytes[0] | bytes[1] | bytes[2] | bytes[3]) != 0;
}

void writeRegistrySuppress(HKEY root, const char* subkey, bool suppress) {
    HKEY key = 0;
    DWORD disposition = 0;
    if (RegCreateKeyExA(root ? root : HKEY_CURRENT_USER, subkeyFor(subkey).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return;
    const DWORD value = suppress ? 1 : 0;
    // Lowest byte first, the order of a REG_DWORD: true is stored as 1, 0, 0, 0.
    const BYTE bytes[4] = {static_cast<BYTE>(value), 0, 0, 0};
    RegSetValueExA(key, kValueName, 0, REG_DWORD, bytes, sizeof bytes);
    RegCloseKey(key);
}

bool iniSuppresses(const char* file, const char* section) {
    const std::string f = fileFor(file);
    const std::string s = sectionFor(section);
    // An empty file name selects the main profile, and a missing key yields the default 0.
    const UINT v = f.empty() ? GetProfileIntA(s.c_str(), kValueName, 0)
                             : GetPrivateProfileIntA(s.c_str(), kValueName, 0, f.c_str());
    return v != 0;
}

void writeIniSuppress(const char* file, const char* section, bool suppress) {
    const std::string f = fileFor(file);
    const std::string s = sectionFor(section);
    const char* value = suppress ? "1" : "0";
    if (f.empty())
        WriteProfileStringA(s.c_str(), kValueName, value);
    else
        WritePrivateProfileStringA(s.c_str(), kValueName, value, f.c_str());
}

} // namespace korvor
