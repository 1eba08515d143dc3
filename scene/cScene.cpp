// Scenes: properties, the standard scene, render dispatch and the GDI
// passes, hit detection, VRML with the mirroring matrix and archive images.
#include "scene/cScene.h"

#include <memory>
#include <string>
#include <vector>

#include "core/DeleteAllObjects.h"
#include "core/VRMLKeywordTable.h"
#include "core/WriteVRMLLine.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "platform/classlib/CDC.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/CStdioFile.h"
#include "scene/HasNoRepeats.h"
#include "scene/SceneRenderHooks.h"
#include "scene/VRMLStrings.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cMaterial.h"

// Ties a graph of groups and an array of materials to a view. Render picks a path by the view's
// mode: DrawPass for boxes and wireframe, RenderSolid for the real-time engine, or a hook for high
// quality. DrawPass works out the matrices above the group and leaves the drawing to the group
// itself, while HitDetect starts at the root with the same projection setup. Shapers, pass state
// and the line batch live in the view, so a pass sets them and PassScope takes them away again.
// Serialize and OutputVRML carry the scene to an archive or to text.
IMPLEMENT_SERIAL(cScene, cQLOobj, 100)

namespace {
// Positions in VRMLKeywordTable. OutputVRML picks its keywords by these numbers, so they must move
// together with the table.
constexpr int kKeyHeader = 0, kKeySeparator = 33, kKeyAnchor = 36, kKeyInline = 37, kKeyOpen = 38,
              kKeyClose = 39, kKeyName = 107, kKeyBBoxSize = 112, kKeyBBoxCenter = 113;
constexpr int kPointer = static_cast<int>(sizeof(void*));
// Render compares against these as ranges, so each range must stay contiguous. A mode such as 0 or
// 12 falls in none of them and draws nothing.
constexpr int kModeBounds = 1, kModeBoundsCulled = 2, kModeWire = 3, kModeSolidFirst = 4,
              kModeSolidLast = 5, kModeQualityFirst = 6, kModeQualityLast = 11;

// Attaches a wrapper to the view's device context for one pass and leaves
// the view as it found it, also when the pass throws.
class PassScope {
  public:
    PassScope(cFilmpack* view, bool wire) : m_view(view), m_wire(wire) {
        m_dc.Attach(view->GetDC());
    }
    ~PassScope() {
        // Flush comes before SetDC(0), because lines still waiting in the batch need the device
        // context to be drawn.
        if (m_wire) {
            m_view->GetBatch().Flush();
            m_view->GetBatch().SetDC(0);
        }
        if (m_lattices) m_view->ClearShapers();
        m_view->SetPassState(nullptr, nullptr);
        // The context belongs to the view. Without Detach, the CDC destructor would delete it.
        m_dc.Detach();
    }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;
    CDC* wrapper() { return &m_dc; }
    void ClearLatticesAtEnd() { m_lattices = true; }

  private:
    cFilmpack* m_view;
    bool m_wire;
    bool m_lattices = false;
    CDC m_dc;
};

// Loaded materials must be materials (or null), each once.
bool HoldsMaterialsOnce(const cQLOobarray& materials) {
    const CObArray& array = materials.GetArray();
    for (int i = 0; i < array.GetSize(); ++i) {
        CObject* element = array.GetAt(i);
        // A null entry passes this test, as a material slot may be empty.
        if (element && !element->IsKindOf(RUNTIME_CLASS(cMaterial))) return false;
    }
    // The scene deletes its materials through the array, so a pointer held twice would be deleted
    // twice.
    return HasNoRepeats(array);
}
} // namespace

// Construction and destruction
cScene::cScene() : cScene(0) {}

cScene::cScene(int flag) : cQLOobj(flag) {
    m_nKind = kSceneKind;
    m_settings.SetDefaults();
    if (flag) {
        // Held in a unique_ptr until the array exists: if that allocation throws, ~cScene does not
        // run and the root would leak.
        std::unique_ptr<cGroup> root(new cGroup(1));
        m_pMaterials = new cQLOobarray(0);
        m_pRoot = root.release();
    }
}

void cScene::DeleteMaterials() {
    // The member is cleared before anything is deleted, so it does not point at an array that is
    // being taken apart.
    std::unique_ptr<cQLOobarray> materials(m_pMaterials);
    m_pMaterials = nullptr;
    // Emptied first, so that an array that owns its elements does not delete them again.
    if (materials) DeleteAllObjects(materials->GetArray());
}

cScene::~cScene() {
    // The materials go while the groups still exist, but their array object outlives the groups.
    // DeleteMaterials below then finds it already emptied and frees just the array.
    if (m_pMaterials) DeleteAllObjects(m_pMaterials->GetArray());
    delete m_pRoot;
    m_pRoot = nullptr;
    DeleteMaterials();
    // The engine world goes after the groups, whose nodes RenderSolid builds beneath its root
    // node.
    ReleaseSolidWorld();
}

// Properties
void* cScene::GetPropertyAddress(int id, int size) {
    // The base class answers first, and the ids below are tried when it returns null. The size
    // must match the field exactly, so a caller with the wrong size gets null instead of an
    // address it would overrun.
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    switch (id) {
    case PROPERTY_SCENE_ROOT:
        return size == kPointer ? &m_pRoot : nullptr;
    case PROPERTY_SCENE_MATERIALS:
        return size == kPointer ? &m_pMaterials : nullptr;
    case PROPERTY_SCENE_WORD19:
        return size == 4 ? &m_nWord19 : nullptr;
    case PROPERTY_SCENE_TRANSFORM:
        return size == static_cast<int>(sizeof m_transform) ? &m_transform : nullptr;
    case PROPERTY_SCENE_BLOCK:
        return size == static_cast<int>(sizeof m_block) ? &m_block : nullptr;
    case PROPERTY_SCENE_RENDER_SETTINGS:
        return size == static_cast<int>(sizeof m_settings) ? &m_settings : nullptr;
    case PROPERTY_SCENE_RENDER_VECTOR:
        return size == 12 ? m_renderVector : nullptr;
    default:
        return nullptr;
    }
}

int cScene::SetProperty(int id, const void* data, int size) {
    // The search path is a CString with no fixed size, so it has no entry in GetPropertyAddress
    // and is handled by the string helpers here and in the two methods below.
    if (id == PROPERTY_SCENE_SEARCH_PATH) return SetStringProperty(m_strSearchPath, data, size);
    return cQLOobj::SetProperty(id, data, size);
}

int cScene::GetProperty(int id, void* buffer, int size) {
    if (id == PROPERTY_SCENE_SEARCH_PATH) return GetStringProperty(m_strSearchPath, buffer, size);
    return cQLOobj::GetProperty(id, buffer, size);
}

int cScene::GetPropertySize(int id) {
    // One more than the length, for the closing zero: a path of 6 characters needs 7.
    if (id == PROPERTY_SCENE_SEARCH_PATH) return m_strSearchPath.GetLength() + 1;
    return cQLOobj::GetPropertySize(id);
}

int cScene::InitStandard() {
    m_strName = "Standard Scene";
    return 0;
}

void cScene::Update() {
    if (m_pRoot) m_pRoot->Update();
    if (!m_pMaterials) return;
    const CObArray& materials = m_pMaterials->GetArray();
    for (int i = 0; i < materials.GetSize(); ++i)
        if (CObject* m = materials.GetAt(i)) static_cast<cMaterial*>(m)->Update();
}

// Null is also a valid answer for an id inside the array, because entries may be null. The cast
// relies on the array holding nothing but materials, which Serialize checks on loading.
cMaterial* cScene::GetMaterial(int id) const {
    if (!m_pMaterials || id < 0 || id >= m_pMaterials->GetArray().GetSize()) return nullptr;
    return static_cast<cMaterial*>(m_pMaterials->GetArray().GetAt(id));
}

// Render dispatch
void cScene::Render(cGroup* group, cFilmpack* view, int extra) {
    for (int32_t& w : m_renderVector)
        w = 0;
    const int mode = view->GetRenderMode();
    const SceneRenderHooks& hooks = GetSceneRenderHooks();
    if (mode >= kModeBounds && mode <= kModeWire) {
        DrawPass(group, view, extra, mode);
    } else if (mode >= kModeSolidFirst && mode <= kModeSolidLast) {
        RenderSolid(group, view, extra);
    } else if (mode >= kModeQualityFirst && mode <= kModeQualityLast) {
        // The hook is given the scene and not the group, so in modes 6 to 11 the group argument
        // has no effect. With no hook installed these modes throw.
        if (!hooks.renderHighQuality) CNotSupportedException::Throw();
        hooks.renderHighQuality(this, view, extra);
    }
}

void cScene::GetAncestorMatrices(const cGroup* group, Matrix4& matrices, Matrix4& normals) {
    // Filled from the nearest ancestor upwards and read backwards below. With parent P under top
    // group T it holds {P, T}, and the product becomes T * P, so a point meets P first. A group
    // without ancestors leaves both results at identity.
    std::vector<const cGroup*> up;
    for (const cGroup* g = group->WalkUp(); g; g = g->WalkUp())
        up.push_back(g);
    matrices.SetIdentity();
    normals.SetIdentity();
    // Top first: the outermost ancestor's matrix is applied last to a point.
    for (size_t i = up.size(); i-- > 0;) {
        // Normals need the transposed inverse to stay perpendicular under uneven scaling: where a
        // matrix stretches x by 2, the normal's x is scaled by 0.5.
        Matrix4 m, n, t = up[i]->GetInverse();
        t.Transpose();
        matrices.Multiply(up[i]->GetMatrix(), m);
        normals.Multiply(t, n);
        matrices = m;
        normals = n;
    }
}

void cScene::DrawPass(cGroup* group, cFilmpack* view, int extra, int mode) {
    const bool wire = mode == kModeWire;
    if (wire && (!view->GetDC() || !view->GetWindow())) ThrowException();
    // Created before the view is changed any further, so that an exception in the steps below
    // still restores it.
    PassScope pass(view, wire);
    Matrix4 m, n;
    view->SetupProjection(m, n);
    if (wire) view->GetBatch().SetDC(view->GetDC());
    if (m_pRoot) {
        // The far plane comes from the whole scene's content box, not from the drawn group's. It
        // has to be computed while m is still the bare view matrix, before the ancestors are
        // multiplied in.
        Matrix4 rootToView;
        m.Multiply(m_pRoot->GetMatrix(), rootToView);
        view->ComputeFarPlaneFor(rootToView, m_pRoot->GetContentBox());
    }
    view->SetPassState(pass.wrapper(), m_pMaterials);
    view->ClearShapers();
    // With a lattice group, the ancestor matrices are taken from that group upwards, and
    // PushLatticeChain is handed the result together with the group to be drawn.
    cGroup* const latticeGroup = group->FindLatticeGroup();
    const cGroup* const start = latticeGroup ? latticeGroup : group;
    // The root has no ancestors, so m and n are already right for it.
    if (m_pRoot && start != m_pRoot) {
        Matrix4 a, b, ma, nb;
        GetAncestorMatrices(start, a, b);
        m.Multiply(a, ma);
        n.Multiply(b, nb);
        m = ma;
        n = nb;
    }
    // Requested before the chain is pushed, so shapers are also cleared when pushing or drawing
    // throws.
    if (latticeGroup) pass.ClearLatticesAtEnd();
    if (latticeGroup && latticeGroup != group) group->PushLatticeChain(view, m, latticeGroup);
    switch (mode) {
    case kModeBounds:
        group->DrawBounds(view, m, &n, extra, 1);
        break;
    case kModeBoundsCulled:
        group->DrawBoundsCulled(view, m, &n, extra, 1);
        break;
    default:
        group->DrawWire(view, m, n, extra);
        break;
    }
}

// Hit detection
cQLOobarray* cScene::HitDetect(cFilmpack* view, const POINT& point) {
    if (!view->GetCamera()) return nullptr;
    // Kept here until a hit is certain, so an empty list or an exception frees it.
    auto list = std::make_unique<cQLOobarray>(0);
    if (view->GetHitMode() == HIT_SOLID) {
        PickSolid(view, point, list.get());
    } else if (m_pRoot) {
        Matrix4 m, n;
        view->SetupProjection(m, n);
        // Shapers left over from an earlier pass would bend this test, and those of this test
        // would bend the next drawing, hence the clearing on both sides.
        view->ClearShapers();
        m_pRoot->HitTest(view, point, m, n, list.get());
        view->ClearShapers();
    }
    if (list->GetSize() == 0) return nullptr;
    return list.release();
}

// VRML
void cScene::OutputVRML(CStdioFile* file, int indent, cQLOobj*) {
    const char* const* k = VRMLKeywordTable;
    std::string line;
    // The inline file's name is checked before anything is written.
    const bool inlined = m_bVRMLInline != 0;
    const std::string inlineName = m_strVRMLInlineFile.GetString();
    // An empty name is let through. The output then has the mirrored separator without contents,
    // and no second file is made.
    if (inlined && !inlineName.empty() && !IsPlainFileName(inlineName)) ThrowException();

    int a = indent;
    WriteVRMLLine(file, a, line, "# scene contents begin\n");
    // The anchor wraps the separator and moves it one step in: from indent 0 the anchor stands at
    // 0, the separator at 1 and the mirror matrix at 2. The closing part undoes the step.
    if (m_bVRMLAnchor) {
        WriteVRMLLine(file, a, line, "%s %s \n", k[kKeyAnchor], k[kKeyOpen]);
        ++a;
        WriteVRMLLine(file, a, line, "%s %s \n", k[kKeyName],
                      QuotedVRML(m_strVRMLAnchor.GetString()).c_str());
    }
    WriteVRMLLine(file, a, line, "%s %s \n", k[kKeySeparator], k[kKeyOpen]);
    Matrix4 mirror;
    mirror.SetIdentity();
    // Negates x, so that (2, 1, 5) appears at (-2, 1, 5). It covers whatever follows in this
    // separator, be it the groups or the inline node.
    mirror.m[0] = -1.0f;
    mirror.WriteVRML(file, a + 1);
    if (!inlined) {
        if (m_pRoot) m_pRoot->OutputVRML(file, a + 1, this);
    } else if (!inlineName.empty()) {
        BoundingBox box;
        box.SetEmpty();
        if (m_pRoot) box = m_pRoot->GetContentBox();
        // A box from (0, 0, 0) to (4, 2, 6) gives the size (4, 2, 6) and the centre (2, 1, 3). The
        // values are not mirrored, since the surrounding separator does that.
        const Vector3 size = box.max - box.min;
        const Vector3 centre = (box.max + box.min) * 0.5f;
        WriteVRMLLine(file, a + 1, line, "%s %s\n", k[kKeyInline], k[kKeyOpen]);
        WriteVRMLLine(file, a + 2, line, "%s %s\n", k[kKeyName], QuotedVRML(inlineName).c_str());
        WriteVRMLLine(file, a + 2, line, " %s %1.3f %1.3f %1.3f\n", k[kKeyBBoxSize],
                      static_cast<double>(size.x), static_cast<double>(size.y),
                      static_cast<double>(size.z));
        WriteVRMLLine(file, a + 2, line, "%s %1.3f %1.3f %1.3f\n", k[kKeyBBoxCenter],
                      static_cast<double>(centre.x), static_cast<double>(centre.y),
                      static_cast<double>(centre.z));
        WriteVRMLLine(file, a + 1, line, "%s\n", k[kKeyClose]);
        // The contents go into their own file with its own header, starting again at indent 0. No
        // mirror is written there, as it would cancel the one around the inline node. An existing
        // file of that name is emptied.
        CStdioFile out(inlineName.c_str(), CFile::modeCreate | CFile::modeWrite);
        WriteVRMLLine(&out, 0, line, "%s\n", k[kKeyHeader]);
        WriteVRMLLine(&out, 0, line, "%s %s\n", k[kKeySeparator], k[kKeyOpen]);
        if (m_pRoot) m_pRoot->OutputVRML(&out, 0, this);
        WriteVRMLLine(&out, 0, line, "%s\n", k[kKeyClose]);
        out.Close();
    }
    WriteVRMLLine(file, a, line, "%s\n", k[kKeyClose]);
    if (m_bVRMLAnchor) {
        --a;
        WriteVRMLLine(file, a, line, "%s\n", k[kKeyClose]);
    }
    WriteVRMLLine(file, a, line, "# scene contents end\n");
}

// Archive image
void cScene::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSceneVersion;
        // Loading reads in this same order, so a change here needs the same change below and a new
        // version number.
        ar.WriteObject(m_pRoot);
        ar.WriteObject(m_pMaterials);
        ar << m_nWord19 << m_transform << m_block << m_settings << m_strSearchPath;
        return;
    }
    int32_t version = 0;
    ar >> version;
    if (version != kSceneVersion) CArchiveException::Throw(CArchiveException::badSchema);
    std::unique_ptr<cGroup> root(static_cast<cGroup*>(ar.ReadOwnedObject(RUNTIME_CLASS(cGroup))));
    std::unique_ptr<cQLOobarray> materials(
        static_cast<cQLOobarray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cQLOobarray))));
    // Deleting the array object alone may leave its materials behind, so a failure after this
    // point has to delete them explicitly.
    auto dropMaterials = [&] {
        if (materials) DeleteAllObjects(materials->GetArray());
    };
    // A refused array goes without its elements, which the archive still holds.
    if (materials && !HoldsMaterialsOnce(*materials))
        CArchiveException::Throw(CArchiveException::badIndex);
    if (materials && !materials->OwnsElements()) materials->TakeElements(ar);
    int32_t word19 = 0;
    TransformRecord transform;
    Block24 block;
    RenderSettings settings;
    CString path;
    try {
        // Read into locals, so an archive that ends early leaves the scene's own fields as they
        // were.
        ar >> word19 >> transform >> block >> settings >> path;
    } catch (CException*) {
        dropMaterials();
        throw;
    }
    // The root must be the top: walks that climb by parent would otherwise run on past the scene.
    if (root) root->SetParent(nullptr);
    DeleteMaterials();
    delete m_pRoot;
    m_pRoot = root.release();
    m_pMaterials = materials.release();
    m_nWord19 = word19;
    m_transform = transform;
    m_block = block;
    m_settings = settings;
    m_strSearchPath = path;
}
