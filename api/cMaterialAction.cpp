/*
 * Applies the request at construction with a record attached, which Undo then reads back.
 */
#include "api/cMaterialAction.h"

#include "scene/cGroup.h"

cMaterialAction::cMaterialAction(cGroup* group, const MaterialChange& request)
    : m_pGroup(group), m_request(request) {
    group->ChangeMaterial(m_request, &m_record);
}

void cMaterialAction::Undo() {
    // Each undo must read the saved ids from the start, even after an earlier undo consumed them.
    m_record.Rewind();
    m_pGroup->ChangeMaterial(MaterialChange(kMaterialRestore, 0, 0), &m_record);
}

void cMaterialAction::Redo() {
    m_pGroup->ChangeMaterial(m_request, nullptr);
}
