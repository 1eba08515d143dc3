// The root of a scene: its root group, the material array indexed by the
// material id parts carry, the settings of the high-quality render, the
// texture search path and a few records kept for the host. It renders a
// group into a view by the view's render mode and answers which groups lie
// under a screen point.
//
// Invariant: the scene owns its root group and every material in its array
// (entries are cMaterial or null, each once); a loaded root group has no
// parent.
#pragma once

#include <cstdint>

#include "core/Block24.h"
#include "core/Matrix4.h"
#include "core/RenderSettings.h"
#include "core/TransformRecord.h"
#include "core/cQLOobj.h"
#include "platform/classlib/CString.h"
#include "platform/win32/win32_gdi.h"

class cFilmpack;
class cGroup;
class cMaterial;
class cQLOobarray;
struct RwlNodeRec;
struct RwlWorldRec;

constexpr int PROPERTY_SCENE_ROOT = 17;            // sizeof(void*)
constexpr int PROPERTY_SCENE_MATERIALS = 18;       // sizeof(void*)
constexpr int PROPERTY_SCENE_WORD19 = 19;          // 4
constexpr int PROPERTY_SCENE_TRANSFORM = 20;       // 40
constexpr int PROPERTY_SCENE_BLOCK = 21;           // 24
constexpr int PROPERTY_SCENE_RENDER_SETTINGS = 22; // 356
constexpr int PROPERTY_SCENE_SEARCH_PATH = 23;     // text
constexpr int PROPERTY_SCENE_RENDER_VECTOR = 24;   // 12

constexpr int32_t kSceneKind = 16;
constexpr int32_t kSceneVersion = 1;

class cScene : public cQLOobj {
    DECLARE_SERIAL(cScene)
  public:
    cScene(); // for creation by name: no root group and no materials
    // With a non-zero flag, a new root group and an empty material array.
    explicit cScene(int flag);
    cScene(const cScene&) = delete;
    cScene& operator=(const cScene&) = delete;
    // The materials, then the root group (and the whole graph), then the array.
    ~cScene() override;

    void Serialize(CArchive& ar) override;
    int SetProperty(int id, const void* data, int size) override;
    int GetProperty(int id, void* buffer, int size) override;
    int GetPropertySize(int id) override;
    void Update() override;
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    void* GetPropertyAddress(int id, int size) override;

    // Names the scene "Standard Scene"; answers 0.
    int InitStandard();

    // Renders the group into the view by its render mode: 1 boxes, 2 culled
    // boxes, 3 wireframe, 4 and 5 real time, 6 to 11 high quality, any other
    // nothing. The render vector is zeroed first. A view without a camera is
    // refused with the model's exception.
    void Render(cGroup* group, cFilmpack* view, int extra);
    // A new list of the groups under the point (the caller's), or null when
    // the view has no camera or nothing is hit.
    cQLOobarray* HitDetect(cFilmpack* view, const POINT& point);

    // Render modes 4 and 5: the group's engine nodes, built on first use and
    // refreshed after, rendered through the shared screen camera into the
    // view's device context (4) or into a packed bitmap in a movable global
    // memory block left in the view (5). The extra argument is not used.
    void RenderSolid(cGroup* group, cFilmpack* view, int extra);
    // Appends the group the engine finds under the point, after a real-time
    // render of the view; nothing before one.
    void PickSolid(cFilmpack* view, const POINT& point, cQLOobarray* list);
    // The engine world, null before the first real-time render.
    RwlWorldRec* GetSolidWorld() const { return m_pSolidWorld; }

    // The products of the matrices of the group's ancestors, top first, and
    // of the transposes of their inverses; the group's own is left out.
    static void GetAncestorMatrices(const cGroup* group, Matrix4& matrices, Matrix4& normals);

    cGroup* GetRootGroup() const { return m_pRoot; }
    cQLOobarray* GetMaterials() const { return m_pMaterials; }
    // The material with the id, or null for an id outside the array.
    cMaterial* GetMaterial(int id) const;
    RenderSettings* GetRenderSettings() { return &m_settings; }
    const CString& GetSearchPath() const { return m_strSearchPath; }

  private:
    void DrawPass(cGroup* group, cFilmpack* view, int extra, int mode);
    void DeleteMaterials();
    // The world and its x-mirrored root node, made at the first real-time render.
    void EnsureSolidWorld();
    void ReleaseSolidWorld();

    cGroup* m_pRoot = nullptr;           // owned
    cQLOobarray* m_pMaterials = nullptr; // owned, with its materials
    int32_t m_nWord19 = 0;
    TransformRecord m_transform{};
    Block24 m_block{};
    RenderSettings m_settings{};
    CString m_strSearchPath;
    int32_t m_renderVector[3] = {0, 0, 0};
    RwlWorldRec* m_pSolidWorld = nullptr;
    RwlNodeRec* m_pSolidRoot = nullptr; // a top node of the world
};
