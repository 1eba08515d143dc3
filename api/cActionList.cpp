// The action list's life: engine start, the empty list, clearing, engine stop.
#include "api/cActionList.h"

cActionList::cActionList(int32_t deviceSelector) {
    StartEngine(deviceSelector);
    m_actions.SetSize(0, 50);
}

cActionList::~cActionList() {
    Clear();
    StopEngine();
}

// Nothing is recorded yet, so clearing only empties the list.
void cActionList::Clear() {
    m_actions.RemoveAll();
    m_nPosition = 0;
    m_nCount = 0;
}
