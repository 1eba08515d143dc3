// The plain walk of a generated group for a high-quality render.
#include "scene/HQRenderTarget.h"

#include "core/cQLOobarray.h"
#include "scene/cGroup.h"
#include "scene/cPart.h"

void HQRenderTarget::SubmitGroup(cGroup* group, cGroup* latticeGroup) {
    if (!group || !group->IsVisible()) return;
    if (cPart* part = group->GetPart()) part->SubmitHQ(nullptr, group, this, latticeGroup);
    for (int i = 0; i < group->GetChildCount(); ++i)
        SubmitGroup(group->GetChild(i), latticeGroup);
}
