// Modules and their resources: dialog templates, strings and icons that a
// module registers as data when it loads.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/window_local.h"

namespace qlowin {
namespace {

// A picture of width times height pixels. The qlowinAddIconResource function builds it after
// refusing sizes of 0 or less, so both sides are positive.
struct Icon {
    int width;
    int height;
    std::vector<uint32_t> pixels;
};

struct ModuleResources {
    // Holds the caller's pointers without copying the templates, so a template must stay alive for
    // as long as its module is registered.
    std::map<WORD, const QlowinDialogTemplate*> dialogs;
    std::map<UINT, std::string> strings;
    std::map<WORD, std::shared_ptr<Icon>> icons;
    // Handles already issued by LoadIconA, by icon number. They let a repeated load give the same
    // handle, and they are the list that qlowinRemoveModuleResources releases.
    std::map<WORD, HICON> loadedIcons;
};

struct ResourceTable {
    std::map<const void*, HMODULE> modules; // by load address
    std::map<HMODULE, ModuleResources> resources;
    // Stays 0 until the first LoadCursorA call.
    HCURSOR arrow = 0;
};
ResourceTable g_resources;

// A resource name: a number, or "#number".
bool resourceNumber(const char* name, WORD* id) {
    if (!name) return false;
    // This test must come before name is read as text: a small number passed as a pointer is no
    // valid address, and name[0] would crash on it.
    if (IS_INTRESOURCE(name)) {
        *id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
        return true;
    }
    if (name[0] == '#') {
        char* end = nullptr;
        const long v = std::strtol(name + 1, &end, 10);
        // Requires at least one digit, nothing after the number and a value that fits a WORD:
        // "#101" gives 101, while "#", "#12x" and "#70000" are refused.
        if (end != name + 1 && *end == 0 && v >= 0 && v <= 0xFFFF) {
            *id = static_cast<WORD>(v);
            return true;
        }
    }
    return false;
}

} // namespace

const QlowinDialogTemplate* findDialogResource(HINSTANCE instance, const char* name) {
    WORD id = 0;
    auto it = g_resources.resources.find(instance);
    if (it == g_resources.resources.end() || !resourceNumber(name, &id)) return nullptr;
    auto d = it->second.dialogs.find(id);
    return d == it->second.dialogs.end() ? nullptr : d->second;
}

} // namespace qlowin

using namespace qlowin;

extern "C" HMODULE qlowinModuleFromAddress(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fbase) return 0;
    // The key is the module's load base, not the address asked about, so two addresses inside one
    // module give the same handle.
    auto it = g_resources.modules.find(info.dli_fbase);
    if (it != g_resources.modules.end()) return it->second;
    const HMODULE h = issueHandle(
        HandleKind::Other, std::make_shared<std::string>(info.dli_fname ? info.dli_fname : ""));
    g_resources.modules[info.dli_fbase] = h;
    return h;
}

extern "C" void qlowinAddDialogResource(HMODULE module, WORD id, const QlowinDialogTemplate* d) {
    // Indexing creates the module's entry on its first resource; adding the same id again replaces
    // the earlier pointer.
    g_resources.resources[module].dialogs[id] = d;
}

extern "C" void qlowinAddStringResource(HMODULE module, UINT id, const char* text) {
    g_resources.resources[module].strings[id] = text ? text : "";
}

extern "C" void qlowinAddIconResource(HMODULE module, WORD id, int width, int height,
                                      const uint32_t* pixels) {
    if (width <= 0 || height <= 0 || !pixels) return;
    auto icon = std::make_shared<Icon>();
    icon->width = width;
    icon->height = height;
    // The pixels are copied, so the caller may free its array afterwards. Each side is widened
    // before multiplying, so a large icon does not overflow int.
    icon->pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    g_resources.resources[module].icons[id] = icon;
}

extern "C" void qlowinRemoveModuleResources(HMODULE module) {
    auto it = g_resources.resources.find(module);
    if (it == g_resources.resources.end()) return;
    // The handles must be released before the erase, which destroys the record of which ones were
    // issued.
    for (const auto& loaded : it->second.loadedIcons)
        releaseHandle(loaded.second, HandleKind::Icon);
    g_resources.resources.erase(it);
}

extern "C" int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Emptied first, so an unknown module or id leaves a terminated empty string beside the result
    // 0.
    buffer[0] = 0;
    auto it = g_resources.resources.find(instance);
    if (it == g_resources.resources.end()) return 0;
    auto s = it->second.strings.find(id);
    if (s == it->second.strings.end()) return 0;
    // One byte is kept for the terminator: "Hello" with size 4 copies "Hel" and answers 3.
    const int n = std::min<int>(static_cast<int>(s->second.size()), size - 1);
    std::memcpy(buffer, s->second.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

extern "C" HICON LoadIconA(HINSTANCE instance, const char* name) {
    WORD id = 0;
    auto it = g_resources.resources.find(instance);
    if (it == g_resources.resources.end() || !resourceNumber(name, &id)) return 0;
    auto& res = it->second;
    auto loaded = res.loadedIcons.find(id);
    if (loaded != res.loadedIcons.end()) return loaded->second;
    auto icon = res.icons.find(id);
    if (icon == res.icons.end()) return 0;
    // The handle shares ownership of the Icon with the table instead of copying the pixels.
    const HICON h = issueHandle(HandleKind::Icon, icon->second);
    res.loadedIcons[id] = h;
    return h;
}

extern "C" HCURSOR LoadCursorA(HINSTANCE, const char*) {
    // One headless arrow serves every cursor.
    if (!g_resources.arrow)
        g_resources.arrow = issueHandle(HandleKind::Other, std::make_shared<int>(0));
    return g_resources.arrow;
}

extern "C" BOOL qlowinIconSize(HICON icon, int* width, int* height) {
    // The lookup names the kind, so a handle issued as another kind, such as the arrow cursor, is
    // not read as an Icon.
    auto i = lookup<Icon>(icon, HandleKind::Icon);
    if (!i) return FALSE;
    if (width) *width = i->width;
    if (height) *height = i->height;
    return TRUE;
}
