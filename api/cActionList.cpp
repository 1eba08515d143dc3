// The action list's life and its steps: counting, undo, redo, markers,
// truncating, forgetting and clearing.
#include "api/cActionList.h"

#include "api/cCreateAction.h"
#include "api/cMarkerAction.h"
#include "core/cQLOobj.h"

// The room comes first: once the engine has counted the session nothing may
// fail, since the destructor that uncounts it would not run.
cActionList::cActionList(int32_t deviceSelector) {
    m_actions.reserve(50);
    StartEngine(deviceSelector);
}

cActionList::~cActionList() {
    Clear();
    StopEngine();
}

namespace {
bool IsMarker(const cAction& action) {
    return action.GetTag() != -1;
}
} // namespace

int cActionList::NumUndo() const {
    int n = 0;
    for (int i = m_nPosition - 1; i >= 0; --i)
        n += IsMarker(*m_actions[i]) ? 1 : 0;
    return n;
}

int cActionList::NumRedo() const {
    int n = 0;
    for (int i = m_nPosition; i < GetCount(); ++i)
        n += IsMarker(*m_actions[i]) ? 1 : 0;
    return n;
}

int32_t cActionList::GetNextUndoTag() const {
    for (int i = m_nPosition - 1; i >= 0; --i)
        if (IsMarker(*m_actions[i])) return m_actions[i]->GetTag();
    return -1;
}

int32_t cActionList::GetNextRedoTag() const {
    for (int i = m_nPosition; i < GetCount(); ++i)
        if (IsMarker(*m_actions[i])) return m_actions[i]->GetTag();
    return -1;
}

// The position moves before each call, so an action that throws counts as
// undone (or redone) and the rest of the step keeps its state.
void cActionList::Undo() {
    if (!CanUndo()) return;
    do {
        --m_nPosition;
        m_actions[m_nPosition]->Undo();
    } while (m_nPosition > 0 && !IsMarker(*m_actions[m_nPosition]));
}

void cActionList::Redo() {
    if (!CanRedo()) return;
    do {
        ++m_nPosition;
        m_actions[m_nPosition - 1]->Redo();
    } while (m_nPosition < GetCount() && !IsMarker(*m_actions[m_nPosition]));
}

void cActionList::AddMarker(int32_t tag) {
    AddAction(std::make_unique<cMarkerAction>(tag));
}

void cActionList::Truncate() {
    while (GetCount() > m_nPosition) {
        m_actions.back()->DiscardUndone();
        m_actions.pop_back();
    }
}

// A marker at index 0 begins the first step and is not counted; the marker
// that begins the first step kept stays untouched.
void cActionList::Forget(int n) {
    int i = 0;
    while (n != 0 && i < m_nPosition) {
        if (IsMarker(*m_actions[i]) && i > 0 && --n == 0) break;
        m_actions[i]->DiscardDone();
        m_actions[i].reset();
        ++i;
    }
    m_actions.erase(m_actions.begin(), m_actions.begin() + i);
    m_nPosition -= i;
}

void cActionList::Clear() {
    if (m_actions.empty()) return;
    Truncate();
    for (auto& action : m_actions) {
        action->DiscardDone();
        action.reset();
    }
    m_actions.clear();
    m_nPosition = 0;
}

void cActionList::AddAction(std::unique_ptr<cAction> action) {
    Truncate();
    m_actions.push_back(std::move(action));
    m_nPosition = GetCount();
}

cQLOobj* cActionList::RegisterCreated(cQLOobj* object) {
    if (!m_bRecording || !object) return object;
    try {
        AddAction(std::make_unique<cCreateAction>(object));
    } catch (...) {
        delete object;
        throw;
    }
    return object;
}
