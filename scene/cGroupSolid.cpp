// Groups in real time: each visible group's engine node, with its part's
// node and its lights, built under its parent's node and released again.
#include "core/Matrix4.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "platform/classlib/TryScope.h"
#include "platform/rwl/rwl20.h"
#include "scene/SolidNode.h"
#include "scene/cGroup.h"
#include "scene/cLight.h"
#include "scene/cPart.h"
#include "scene/cScene.h"
#include "scene/cShaper.h"

namespace {
// Accepts a missing list and skips null entries. The cast is unchecked, so the list may hold
// nothing but lights.
template <class Visit> void ForEachLight(const cQLOobarray* lights, Visit&& visit) {
    if (!lights) return;
    for (int i = 0; i < lights->GetArray().GetSize(); ++i)
        if (auto* light = static_cast<cLight*>(lights->GetArray().GetAt(i))) visit(*light);
}
} // namespace

// The first call creates the nodes, and later calls on kept nodes refresh them. The cleanup is
// ReleaseSolid, which copes with a half-built group because it tests for a node and for its
// parent.
void cGroup::BuildSolid(RwlNodeRec* parent, cScene* scene, int keep, cGroup* latticeGroup) {
    if (m_bHidden) return;
    TryWithCleanup(
        [&] {
            // Once a lattice group is found it is passed down unchanged, so the outermost one
            // serves the whole subtree.
            cGroup* const lattice = latticeGroup
                                        ? latticeGroup
                                        : (m_pShaper && m_pShaper->IsEnabled() ? this : nullptr);
            // Taken before the nodes are created, so that a part built in this call is not updated
            // a second time.
            const bool refresh = m_pSolidNode != nullptr && m_pPartNode != nullptr;
            if (!m_pSolidNode) {
                m_pSolidNode = CreateSolidNode(0, 0);
                if (!m_pSolidNode) ThrowException();
                if (!rwlNodeAddChild(parent, m_pSolidNode)) ThrowException();
                m_pPartNode = nullptr;
                if (m_pPart) {
                    if (RwlNode* node = m_pPart->BuildSolid(scene, lattice)) {
                        if (rwlNodeAddChild(m_pSolidNode, node))
                            m_pPartNode = node;
                        else
                            rwlDestroyNode(node); // kept nowhere else
                    }
                }
                RwlWorld* const world = scene ? scene->GetSolidWorld() : nullptr;
                ForEachLight(m_pLights, [&](cLight& light) {
                    if (RwlLight* engineLight = light.GetSolidLight())
                        rwlWorldAddLight(world, engineLight);
                });
                if (!m_pSolidMatrix) m_pSolidMatrix = rwlCreateMatrix();
            }
            // Without a matrix object the engine cannot place the group.
            if (!m_pSolidMatrix) return;
            // The engine multiplies row vectors: it takes the transpose.
            float elements[16];
            // Element 4r+c takes m[4c+r], so a translation in m[3] lands in elements[12]. Below a
            // lattice group the identity is loaded instead; the lattice group itself still uses
            // its own matrix, since its latticeGroup argument is null.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    elements[4 * r + c] =
                        latticeGroup ? (r == c ? 1.0f : 0.0f) : m_matrix.m[c * 4 + r];
            rwlMatrixLoad(m_pSolidMatrix, elements);
            rwlNodeApplyMatrix(m_pSolidNode, m_pSolidMatrix, RWL_MATRIX_REPLACE);
            if (refresh) m_pPart->UpdateSolid(m_pPartNode, scene, keep, lattice);
            if (m_pPartNode) rwlNodeSetOwner(m_pPartNode, this);
            rwlNodeSetOwner(m_pSolidNode, this);
            for (int i = 0; i < GetChildCount(); ++i)
                GetChild(i)->BuildSolid(m_pSolidNode, scene, keep, lattice);
            // Without keep the nodes stay in the parent's tree but are forgotten here, so the next
            // call builds new ones.
            if (!keep) {
                m_pSolidNode = nullptr;
                m_pPartNode = nullptr;
            }
        },
        [&]() noexcept { ReleaseSolid(); });
}

void cGroup::ReleaseSolid() {
    // Lights and children come before the test for a node, because a group built without keep has
    // no node pointer but may still have lights to release.
    ForEachLight(m_pLights, [](cLight& light) { light.ReleaseSolid(); });
    for (int i = 0; i < GetChildCount(); ++i)
        GetChild(i)->ReleaseSolid();
    if (!m_pSolidNode) return;
    if (m_pPart) m_pPart->ReleaseSolid();
    // A node whose rwlNodeAddChild failed has no parent to be detached from.
    if (rwlNodeGetParent(m_pSolidNode)) rwlNodeDetach(m_pSolidNode);
    rwlDestroyNode(m_pSolidNode); // the part's node goes with it
    m_pSolidNode = nullptr;
    m_pPartNode = nullptr;
}
