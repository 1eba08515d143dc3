// Hook chains: the newest hook is called first and passes on with
// CallNextHookEx, which continues the chain being called. A hook for every
// thread is also entered on the desktop under its module and procedure
// name, and other processes load that module to call it.
#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/win32_kernel.h"
#include "platform/win32/window_local.h"

namespace qlowin {
namespace {

struct Hook {
    int type;
    HOOKPROC proc;
    DWORD threadId;
};

// A chain link: one of our hooks (by handle), or another process's global
// hook resolved in this process.
struct Link {
    HHOOK local;
    HOOKPROC foreign;
};

struct Chain {
    std::vector<Link> links;
    size_t position;
};

struct HookState {
    std::vector<HHOOK> newestFirst;
    std::vector<Chain> calling;
    std::map<std::string, void*> modules; // loaded for other processes' hooks
};
HookState g_hooks;

HOOKPROC resolveForeign(const desktop::GlobalHook& hook) {
    auto it = g_hooks.modules.find(hook.module);
    if (it == g_hooks.modules.end()) {
        void* module = dlopen(hook.module.c_str(), RTLD_NOW);
        it = g_hooks.modules.emplace(hook.module, module).first;
    }
    if (!it->second) return nullptr;
    return reinterpret_cast<HOOKPROC>(dlsym(it->second, hook.symbol.c_str()));
}

LRESULT callFrom(size_t depth, size_t index, int code, WPARAM wParam, LPARAM lParam) {
    for (;;) {
        Chain& chain = g_hooks.calling[depth];
        if (index >= chain.links.size()) return 0;
        const Link link = chain.links[index];
        HOOKPROC proc = link.foreign;
        if (link.local) {
            auto hook = lookup<Hook>(link.local, HandleKind::Hook);
            proc = hook ? hook->proc : nullptr; // unhooked while the chain runs
        }
        if (!proc) {
            ++index;
            continue;
        }
        chain.position = index;
        return proc(code, wParam, lParam);
    }
}

} // namespace

LRESULT callHooks(int type, DWORD threadId, int code, WPARAM wParam, LPARAM lParam) {
    Chain chain{{}, 0};
    for (HHOOK h : g_hooks.newestFirst) {
        auto hook = lookup<Hook>(h, HandleKind::Hook);
        if (hook && hook->type == type && (hook->threadId == 0 || hook->threadId == threadId))
            chain.links.push_back(Link{h, nullptr});
    }
    if (type == WH_KEYBOARD)
        for (const auto& g : desktop::globalHooks(type))
            if (g.pid != GetCurrentProcessId())
                if (HOOKPROC proc = resolveForeign(g)) chain.links.push_back(Link{0, proc});
    if (chain.links.empty()) return 0;
    g_hooks.calling.push_back(std::move(chain));
    const LRESULT r = callFrom(g_hooks.calling.size() - 1, 0, code, wParam, lParam);
    g_hooks.calling.pop_back();
    return r;
}

} // namespace qlowin

using namespace qlowin;

extern "C" HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (!proc || (type != WH_CBT && type != WH_KEYBOARD)) return 0;
    const HHOOK h =
        issueHandle(HandleKind::Hook, std::make_shared<Hook>(Hook{type, proc, threadId}));
    g_hooks.newestFirst.insert(g_hooks.newestFirst.begin(), h);
    // A keyboard hook for every thread reaches other processes when its
    // procedure is an exported name of a module they can load.
    Dl_info info{};
    if (type == WH_KEYBOARD && threadId == 0 && dladdr(reinterpret_cast<void*>(proc), &info) &&
        info.dli_fname && info.dli_sname && info.dli_saddr == reinterpret_cast<void*>(proc)) {
        desktop::GlobalHook g;
        g.handle = h;
        g.pid = GetCurrentProcessId();
        g.type = type;
        g.module = info.dli_fname;
        g.symbol = info.dli_sname;
        desktop::addGlobalHook(g);
    }
    return h;
}

extern "C" BOOL UnhookWindowsHookEx(HHOOK hook) {
    if (!releaseHandle(hook, HandleKind::Hook)) return FALSE;
    auto& v = g_hooks.newestFirst;
    v.erase(std::remove(v.begin(), v.end(), hook), v.end());
    desktop::removeGlobalHook(hook);
    return TRUE;
}

// The next hook after the one now running; the handle argument is only
// informative, as a hook may have forgotten its own handle by then.
extern "C" LRESULT CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM lParam) {
    if (g_hooks.calling.empty()) return 0;
    const size_t depth = g_hooks.calling.size() - 1;
    return callFrom(depth, g_hooks.calling[depth].position + 1, code, wParam, lParam);
}
