// Window classes of this process, by name (without regard to case) or atom.
#include <strings.h>

#include <map>
#include <string>

#include "platform/win32/win32_kernel.h"
#include "platform/win32/window_local.h"

namespace qlowin {
namespace {

// Keeps this process's window classes in one map, keyed by lower-cased name, and answers
// registration, removal and queries from it. Registration and lookup first see that the layer's
// own control classes are in the map. Atoms come from a counter and are found by walking the
// entries, as the map is ordered by name alone.
struct ClassEntry {
    WNDCLASSA cls;
    std::string name;
    ATOM atom;
};

struct ClassTable {
    std::map<std::string, ClassEntry> byName;
    ATOM nextAtom = 0xC000;
    bool builtins = false;
};
ClassTable g_classes;

std::string key(const char* name) {
    std::string k(name);
    for (char& c : k)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return k;
}

void ensureBuiltins() {
    if (!g_classes.builtins) {
        // Set before the call, so a RegisterClassA made from inside registerBuiltinClasses does
        // not start the registration again.
        g_classes.builtins = true;
        registerBuiltinClasses();
    }
}

} // namespace

bool lookupClass(const char* name, WNDCLASSA* out, std::string* realName) {
    ensureBuiltins();
    if (IS_INTRESOURCE(name)) {
        const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (const auto& e : g_classes.byName)
            if (e.second.atom == atom) {
                *out = e.second.cls;
                *realName = e.second.name;
                return true;
            }
        return false;
    }
    auto it = g_classes.byName.find(key(name));
    if (it == g_classes.byName.end()) return false;
    *out = it->second.cls;
    *realName = it->second.name;
    return true;
}

} // namespace qlowin

using namespace qlowin;

extern "C" ATOM RegisterClassA(const WNDCLASSA* cls) {
    if (!cls || !cls->lpszClassName || IS_INTRESOURCE(cls->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ensureBuiltins();
    const std::string k = key(cls->lpszClassName);
    if (g_classes.byName.count(k)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    ClassEntry e{*cls, cls->lpszClassName, g_classes.nextAtom++};
    // With the caller's pointer dropped, the entry does not depend on how long the caller's string
    // lives.
    e.cls.lpszClassName = nullptr; // the name lives in the entry
    g_classes.byName[k] = e;
    return e.atom;
}

extern "C" BOOL UnregisterClassA(const char* className, HINSTANCE) {
    if (!className || IS_INTRESOURCE(className)) return FALSE;
    if (g_classes.byName.erase(key(className)) == 0) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL GetClassInfoA(HINSTANCE, const char* className, WNDCLASSA* out) {
    WNDCLASSA cls{};
    std::string name;
    if (!className || !lookupClass(className, &cls, &name)) return FALSE;
    if (out) {
        *out = cls;
        // The stored pointer is null, so the caller gets back the name or atom it asked with.
        out->lpszClassName = className;
    }
    return TRUE;
}
