// Handle issue and look-up.
#include "platform/win32/handle_table.h"

#include <unordered_map>

namespace qlowin {
namespace {
// The shared_ptr<void> keeps the deleter of the real type, so the object is destroyed properly.
// The kind guards the unchecked cast in lookup.
struct Entry {
    HandleKind kind;
    std::shared_ptr<void> object;
};
struct HandleTable {
    std::unordered_map<QLOWIN_HANDLE, Entry> entries;
    QLOWIN_HANDLE next = 0x100;
};
HandleTable& table() {
    static HandleTable t;
    return t;
}
} // namespace

QLOWIN_HANDLE issueHandle(HandleKind kind, std::shared_ptr<void> object) {
    HandleTable& t = table();
    // Handles are multiples of 4 and never reused while live.
    do {
        t.next += 4;
        // When the 32-bit number wraps round to 0, the null handle is skipped and issue resumes at
        // 0x104, which is also the first handle given out. The loop then steps over numbers still
        // live, adopted ones included.
        if (t.next == 0) t.next = 0x104;
    } while (t.entries.count(t.next));
    t.entries[t.next] = Entry{kind, std::move(object)};
    return t.next;
}

std::shared_ptr<void> lookupHandle(QLOWIN_HANDLE handle, HandleKind kind) {
    auto& e = table().entries;
    auto it = e.find(handle);
    if (it == e.end() || it->second.kind != kind) return nullptr;
    return it->second.object;
}

HandleKind handleKind(QLOWIN_HANDLE handle) {
    auto& e = table().entries;
    auto it = e.find(handle);
    // The kinds start at 1, so the zero value matches none of them.
    return it == e.end() ? HandleKind{} : it->second.kind;
}

bool releaseHandle(QLOWIN_HANDLE handle, HandleKind kind) {
    auto& e = table().entries;
    auto it = e.find(handle);
    if (it == e.end() || it->second.kind != kind) return false;
    // Drops only the table's reference; code that still holds the object from a look-up can finish
    // with it.
    e.erase(it);
    return true;
}

} // namespace qlowin

namespace qlowin {

// An existing entry is left as it is when the number is taken.
bool adoptHandle(QLOWIN_HANDLE handle, HandleKind kind, std::shared_ptr<void> object) {
    auto& e = table().entries;
    if (handle == 0 || e.count(handle)) return false;
    e[handle] = Entry{kind, std::move(object)};
    return true;
}

} // namespace qlowin
