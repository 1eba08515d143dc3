/*
 * Records a group's matrix change as two snapshots: each constructor takes one before and one
 * after the change, and Undo and Redo write one of them back through Restore. The mode is applied
 * once and not replayed.
 */
#include "api/cGroupMatrixAction.h"

#include "scene/cGroup.h"

cGroupMatrixAction::cGroupMatrixAction(cGroup* group, int mode, const TransformRecord& record)
    : m_pGroup(group) {
    Take(m_before);
    group->SetMatrix(record, mode);
    // Captures what the group arrived at, so Redo needs neither the mode nor the caller's input.
    Take(m_after);
}

cGroupMatrixAction::cGroupMatrixAction(cGroup* group, int mode, const Matrix4& matrix)
    : m_pGroup(group) {
    Take(m_before);
    group->Set4x4Matrix(matrix, mode);
    Take(m_after);
}

void cGroupMatrixAction::Take(Snapshot& into) const {
    m_pGroup->GetProperty(PROPERTY_GROUP_MATRIX, &into.matrix, sizeof into.matrix);
    m_pGroup->GetProperty(PROPERTY_GROUP_INVERSE, &into.inverse, sizeof into.inverse);
    m_pGroup->GetProperty(PROPERTY_GROUP_TRANSFORM, &into.transform, sizeof into.transform);
}

// Writes back the same three properties that Take reads; the two lists must stay in step.
void cGroupMatrixAction::Restore(const Snapshot& from) const {
    m_pGroup->SetProperty(PROPERTY_GROUP_MATRIX, &from.matrix, sizeof from.matrix);
    m_pGroup->SetProperty(PROPERTY_GROUP_INVERSE, &from.inverse, sizeof from.inverse);
    m_pGroup->SetProperty(PROPERTY_GROUP_TRANSFORM, &from.transform, sizeof from.transform);
}

void cGroupMatrixAction::Undo() {
    Restore(m_before);
}

void cGroupMatrixAction::Redo() {
    Restore(m_after);
}
