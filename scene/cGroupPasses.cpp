// The passes of a view through a group: the shaper-stack set-up, wireframe,
// bounding boxes (plain and culled) and the hit test.
#include <vector>

#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "scene/BoxPick.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cPart.h"
#include "scene/cShaper.h"

namespace {
// Pops the lattice a group pushed when the group is done, also when an
// exception leaves it.
struct PoppedAtEnd {
    // Must be the view that PushLattice was called on, as the destructor pops that view's stack.
    cFilmpack* view;
    cShaper* lattice;
    // A null lattice means PushLattice pushed nothing, so popping then would take away an
    // enclosing group's shaper.
    ~PoppedAtEnd() {
        if (lattice) view->PopShaper();
    }
};

Matrix4 Identity() {
    Matrix4 m;
    m.SetIdentity();
    return m;
}

// n x transpose(inverse): the normal matrix one level down.
Matrix4 NormalsBelow(const Matrix4* normals, const Matrix4& inverse) {
    Matrix4 t = inverse;
    t.Transpose();
    // Null normals stand for the identity, which leaves the transposed inverse as the whole
    // result.
    if (!normals) return t;
    Matrix4 out;
    normals->Multiply(t, out);
    return out;
}

// A null shaper and a switched-off one are treated alike, so callers need no null test.
bool Enabled(const cShaper* shaper) {
    return shaper && shaper->IsEnabled();
}
} // namespace

// Shaper stack set-up
cShaper* cGroup::PushLattice(cFilmpack* view, const Matrix4& matrix) {
    // Read before PushShaper, because afterwards the new and still unfilled lattice would be the
    // top one.
    cShaper* top = view->GetTopShaper();
    if (!Enabled(top)) top = nullptr;
    cShaper* own = Enabled(m_pShaper) ? m_pShaper : nullptr;
    // Null tells the caller that nothing was pushed and that its ordinary matrices apply.
    if (!top && !own) return nullptr;
    cShaper* lattice = view->PushShaper();
    // With no lattice above, the shaper's lattice takes the whole transform, matrix times
    // m_matrix. Below another lattice, matrix goes unused: m_matrix alone brings the points into
    // the parent's space, where the top lattice bends them relative to the parent's undeformed
    // box.
    if (!top) {
        Matrix4 m;
        matrix.Multiply(m_matrix, m);
        own->TransformLatticeInto(m, lattice);
        return lattice;
    }
    // A group without an enabled shaper still gets a lattice, made from its undeformed box, so
    // that the bending from above reaches it and its children.
    if (own)
        own->TransformLatticeInto(m_matrix, lattice);
    else
        lattice->SetFromBox(m_matrix, m_undeformed);
    if (const cGroup* up = WalkUp()) top->DeformLattice(lattice, up->m_undeformed);
    return lattice;
}

// Starts at the parent and does not stop at the first match, so the outermost enabled group wins
// and this group's own shaper is left out. With shapers on A and B in the chain A, B, this, the
// answer is A.
cGroup* cGroup::FindLatticeGroup() const {
    cGroup* found = nullptr;
    for (cGroup* g = WalkUp(); g; g = g->WalkUp())
        if (Enabled(g->m_pShaper)) found = g;
    return found;
}

// Sets up the stack as a walk from the lattice group down would have left it for this group. For A
// (lattice group), B, C, this, the chain holds this, C, B and the pushes run A, B, C. Nothing is
// popped here.
void cGroup::PushLatticeChain(cFilmpack* view, const Matrix4& matrix, cGroup* latticeGroup) {
    std::vector<cGroup*> chain;
    cGroup* g = this;
    for (; g && g != latticeGroup; g = g->WalkUp())
        chain.push_back(g);
    if (!g) ThrowException(); // the lattice group is not above this group
    // Has to go first, since each later PushLattice deforms its lattice by the one then on top.
    latticeGroup->PushLattice(view, matrix);
    // From just below the lattice group down to this group's parent.
    for (size_t i = chain.size(); i-- > 1;)
        chain[i]->PushLattice(view, matrix);
}

// Wireframe
void cGroup::DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4& normals, int recurse) {
    if (m_bHidden || m_box.IsEmpty()) return;
    const PoppedAtEnd lattice{view, PushLattice(view, matrix)};
    // Under a lattice both stay identity: the lattice already holds the full transform, and
    // applying the matrices as well would place the part twice.
    Matrix4 m = Identity(), n = Identity();
    if (!lattice.lattice) {
        matrix.Multiply(m_matrix, m);
        n = NormalsBelow(&normals, m_inverse);
    }
    if (m_pPart) {
        const HGDIOBJ pen = view->SelectMaterialPen(m_pPart->GetMaterialId());
        m_pPart->DrawWire(view, m, n);
        if (pen) view->RestorePen(pen);
    }
    if (recurse)
        for (int i = 0; i < GetChildCount(); ++i)
            GetChild(i)->DrawWire(view, m, n, 1);
}

// Bounding boxes
void cGroup::DrawBoundsPass(cFilmpack* view, const Matrix4& matrix, const Matrix4* normals,
                            int recurse, int top, bool culled) {
    if (m_bHidden || m_box.IsEmpty()) return;
    const bool ownPen = m_pPart && m_pPart->GetHighlight();
    const PoppedAtEnd lattice{view, PushLattice(view, matrix)};
    // The pen is put back before the recursion, so the highlight colours this group's box and not
    // those below it.
    const HGDIOBJ oldPen = ownPen ? view->SelectOwnPen() : 0;
    Matrix4 m;
    matrix.Multiply(m_matrix, m);
    const Matrix4 n = NormalsBelow(normals, m_inverse);
    const cGroup* latticeGroup = FindLatticeGroup();
    // Only the group the pass starts from can be left out, when the view's bounds flag is off;
    // parts and children are called with top 0.
    if (!(top && !view->GetBoundsFlag())) {
        // The search covers the groups above only, so the outermost group with a shaper draws its
        // plain box with m.
        if (!latticeGroup) {
            if (culled)
                view->DrawBoxCulled(m_box, m, n);
            else
                view->DrawBox(m_box, &m);
        } else if (lattice.lattice) {
            if (culled)
                lattice.lattice->DrawLatticeCulled(view, m_box, m_undeformed);
            else
                lattice.lattice->DrawLattice(view, m_box, m_undeformed);
        }
    }
    if (ownPen) view->RestorePen(oldPen);
    if (!recurse) return;
    // The plain pass hands down null normals, as only the culled drawing reads them.
    const Matrix4* below = culled ? &n : nullptr;
    if (m_pPart) {
        if (culled)
            m_pPart->DrawBoundsCulled(view, m, below, 1, 0);
        else
            m_pPart->DrawBounds(view, m, below, 1, 0);
    }
    for (int i = 0; i < GetChildCount(); ++i)
        GetChild(i)->DrawBoundsPass(view, m, below, 1, 0, culled);
}

void cGroup::DrawBounds(cFilmpack* view, const Matrix4& matrix, const Matrix4* normals, int recurse,
                        int top) {
    DrawBoundsPass(view, matrix, normals, recurse, top, false);
}

void cGroup::DrawBoundsCulled(cFilmpack* view, const Matrix4& matrix, const Matrix4* normals,
                              int recurse, int top) {
    DrawBoundsPass(view, matrix, normals, recurse, top, true);
}

// Hit test. A part without a test of its own is hit exactly when its
// group's box is.
int cGroup::HitTest(cFilmpack* view, const POINT& point, const Matrix4& matrix,
                    const Matrix4& normals, cQLOobarray* results) {
    // An empty or hidden group ends the test for its whole subtree.
    if (m_bHidden || m_box.IsEmpty()) return 0;
    const PoppedAtEnd lattice{view, PushLattice(view, matrix)};
    Matrix4 m;
    matrix.Multiply(m_matrix, m);
    const Matrix4 n = NormalsBelow(&normals, m_inverse);
    const Vector3 pick(static_cast<float>(point.x), static_cast<float>(point.y), 0.0f);
    auto partHit = [&](bool boxHit) {
        // Called even when boxHit will decide, because the part may add its own hits to results.
        const int answer = m_pPart->HitTest(view, point, m, n, results);
        return m_pPart->HasOwnHitTest() ? answer == 1 : boxHit;
    };
    auto append = [&] {
        cGroup* self = this;
        results->Add(&self);
    };
    switch (view->GetHitMode()) {
    case HIT_EDGES: {
        const bool boxHit = lattice.lattice ? lattice.lattice->HitTestSegments(view, pick) != 0
                                            : HitTestBoxEdges(m_box, view, m, pick) != 0;
        // Without a result list the first hit settles the answer; with one the search goes on to
        // collect the rest.
        if (boxHit && !results) return 1;
        if (m_pPart) {
            const bool hit = partHit(boxHit);
            if (hit && !results) return 1;
            if (results && (boxHit || hit)) append();
        }
        break;
    }
    case HIT_AREA: {
        const bool boxHit = lattice.lattice ? lattice.lattice->HitTestRect(view, pick) != 0
                                            : HitTestBoxProjectedRect(m_box, view, m, pick) != 0;
        // A miss on the projected rectangle skips the children too, unlike the edge mode, which
        // still visits them.
        if (!boxHit) return 0;
        if (m_pPart) {
            if (!results) return 1;
            if (partHit(true)) append();
        }
        break;
    }
    default:
        break;
    }
    for (int i = 0; i < GetChildCount(); ++i)
        if (GetChild(i)->HitTest(view, point, m, n, results) && !results) return 1;
    // Also reached when hits were collected, so with a result list the caller must look at the
    // list and not at this value.
    return 0;
}
