// Hook chains: the newest hook is called first and passes on with
// CallNextHookEx, which continues the chain being called.
#include "platform/win32/window_local.h"

#include <algorithm>
#include <vector>

namespace qlowin {
namespace {

struct Hook {
    int type;
    HOOKPROC proc;
    DWORD threadId;
};

struct Chain {
    std::vector<HHOOK> hooks;
    size_t position;
};

struct HookState {
    std::vector<HHOOK> newestFirst;
    std::vector<Chain> calling;
};
HookState g_hooks;

LRESULT callFrom(size_t depth, size_t index, int code, WPARAM wParam, LPARAM lParam) {
    for (;;) {
        Chain& chain = g_hooks.calling[depth];
        if (index >= chain.hooks.size()) return 0;
        auto hook = lookup<Hook>(chain.hooks[index], HandleKind::Hook);
        if (!hook) {
            ++index; // unhooked while the chain runs
            continue;
        }
        chain.position = index;
        return hook->proc(code, wParam, lParam);
    }
}

} // namespace

LRESULT callHooks(int type, DWORD threadId, int code, WPARAM wParam, LPARAM lParam) {
    Chain chain{{}, 0};
    for (HHOOK h : g_hooks.newestFirst) {
        auto hook = lookup<Hook>(h, HandleKind::Hook);
        if (hook && hook->type == type && (hook->threadId == 0 || hook->threadId == threadId))
            chain.hooks.push_back(h);
    }
    if (chain.hooks.empty()) return 0;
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
    return h;
}

extern "C" BOOL UnhookWindowsHookEx(HHOOK hook) {
    if (!releaseHandle(hook, HandleKind::Hook)) return FALSE;
    auto& v = g_hooks.newestFirst;
    v.erase(std::remove(v.begin(), v.end(), hook), v.end());
    return TRUE;
}

// The next hook after the one now running; the handle argument is only
// informative, as a hook may have forgotten its own handle by then.
extern "C" LRESULT CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM lParam) {
    if (g_hooks.calling.empty()) return 0;
    const size_t depth = g_hooks.calling.size() - 1;
    return callFrom(depth, g_hooks.calling[depth].position + 1, code, wParam, lParam);
}
