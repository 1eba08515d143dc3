// The action list's operations on scenes, groups and parts. A child operation is
// made first and recorded only once the group took it, so that a refused
// call leaves no action on the list.
#include "api/cActionList.h"
#include "api/cAddChildAction.h"
#include "api/cGroupMatrixAction.h"
#include "api/cMaterialAction.h"
#include "api/cRemoveChildAction.h"
#include "api/cSimplifyAction.h"
#include "scene/cGroup.h"
#include "scene/cPart.h"
#include "scene/cScene.h"

// Changes groups, scenes and parts directly when recording is off, and leaves an action on the
// list when it is on. Removals build their action while the child is still in the group and list
// it after the child has gone. Matrix changes, material changes and simplifying do not call the
// object here while recording; they rely on the action's constructor, because AddAction stores an
// action without running it. AddAction also drops the undone steps, so it comes last.
void cActionList::GroupAddChild(cGroup* group, cGroup* child) {
    group->AddChild(child);
    if (m_bRecording) AddAction(std::make_unique<cAddChildAction>(group, child));
}

void cActionList::GroupRemoveChild(cGroup* group, int index) {
    if (!m_bRecording) {
        group->RemoveChild(index);
        return;
    }
    // The index names the right child only until the removal, so the action must be built first.
    // If RemoveChild throws, the unique_ptr frees the action and the list is unchanged.
    auto action = std::make_unique<cRemoveChildAction>(group, index);
    group->RemoveChild(index);
    AddAction(std::move(action));
}

void cActionList::GroupRemoveChildName(cGroup* group, cGroup* child) {
    if (!m_bRecording) {
        group->RemoveChildName(child);
        return;
    }
    auto action = std::make_unique<cRemoveChildAction>(group, child);
    group->RemoveChildName(child);
    AddAction(std::move(action));
}

void cActionList::GroupSetMatrix(cGroup* group, int mode, const TransformRecord& record) {
    if (!m_bRecording) {
        group->SetMatrix(record, mode);
        return;
    }
    AddAction(std::make_unique<cGroupMatrixAction>(group, mode, record));
}

void cActionList::GroupSet4x4Matrix(cGroup* group, int mode, const Matrix4& matrix) {
    if (!m_bRecording) {
        group->Set4x4Matrix(matrix, mode);
        return;
    }
    AddAction(std::make_unique<cGroupMatrixAction>(group, mode, matrix));
}

void cActionList::GroupChangeMaterial(cGroup* group, const MaterialChange& request) {
    // A collect request goes straight to the group even while recording, so it never becomes an
    // undo step.
    if (!m_bRecording || request.code == kMaterialCollect) {
        group->ChangeMaterial(request, nullptr);
        return;
    }
    AddAction(std::make_unique<cMaterialAction>(group, request));
}

cQLOobj* cActionList::GroupCreate() {
    // RegisterCreated takes a bare pointer and deletes the object itself if recording it fails, so
    // ownership is released here.
    return RegisterCreated(std::make_unique<cGroup>(1).release());
}

cQLOobj* cActionList::SceneCreate() {
    return RegisterCreated(std::make_unique<cScene>(1).release());
}

int cActionList::SceneInitStandard(cScene* scene) {
    return scene->InitStandard();
}

cQLOobj* cActionList::PartSimplify(cPart* part) {
    if (!m_bRecording) return part->Simplify();
    auto action = std::make_unique<cSimplifyAction>(part);
    // Fetched before the move, which leaves the local pointer empty.
    cQLOobj* result = action->GetResult();
    AddAction(std::move(action));
    return result;
}
