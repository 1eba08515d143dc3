// A flat picture turned into extruded shapes: an enhanced metafile whose
// fills and text become extrusions and glyphs with one colour material per
// colour added to a scene, or a pixmap whose bright regions are traced into
// outlines. The shapes live in an internal group; every Update hands the
// masked bevel settings down to them, and every drawing, picking, mesh,
// real-time, high-quality and VRML request goes to the group.
//
// Invariant: the part owns the internal group and the kept metafile (null
// when dropped); the metafile size is the kept metafile's byte count, or 0
// without one. After construction the group exists and holds a shape.
#pragma once

#include <cstdint>

#include "geometry/cBevelPart.h"
#include "platform/win32/win32_metafile.h"

struct MetaCreateRecord;
class cPixmap;

constexpr int PROPERTY_META_MASK = 158;  // 36
constexpr int PROPERTY_META_GROUP = 195; // sizeof(void*): the internal group
constexpr int PROPERTY_META_FLAGS = 198; // 4

constexpr int32_t kMetaKind = 31;
constexpr int32_t kMetaVersion = 2;
constexpr float kMetaDepth = 400.0f;
constexpr float kMetaBevelSize = 100.0f;

// Creation flags.
constexpr int32_t kMetaDropMetafile = 0x1;
constexpr int32_t kMetaFromMetafile = 0x200;
constexpr int32_t kMetaFromImage = 0x400;

// The tracing the image path runs: the pixmap's outlines as a new group the
// caller owns, or null. Tests may replace it; null restores the pixmap's own.
using MetaTracer = cQLOobj* (*)(cPixmap* pixmap, const void* request);
void SetMetaTracer(MetaTracer tracer);

class cMeta : public cBevelPart {
    DECLARE_SERIAL(cMeta)
  public:
    cMeta(); // for creation by name and loading
    // Builds from the image (flag 0x400) or the metafile (0x200); neither,
    // or any failure, raises with nothing kept. On failure the metafile
    // handle stays the caller's.
    explicit cMeta(const MetaCreateRecord& record);
    cMeta(const cMeta&) = delete;
    cMeta& operator=(const cMeta&) = delete;
    ~cMeta() override;

    void Serialize(CArchive& ar) override;
    void Update() override;
    cQLOobj* Duplicate() override { return nullptr; }
    cQLOobj* Simplify() override { return nullptr; }
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    void* GetPropertyAddress(int id, int size) override;

    void DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4& normalMatrix) override;
    int HitTest(cFilmpack* view, const POINT& point, const Matrix4& matrix,
                const Matrix4& normalMatrix, cQLOobarray* results) override;
    bool HasOwnHitTest() const override { return true; }
    void DrawBounds(cFilmpack* view, const Matrix4& matrix, const Matrix4* normalMatrix,
                    int recurse, int top) override;
    void DrawBoundsCulled(cFilmpack* view, const Matrix4& matrix, const Matrix4* normalMatrix,
                          int recurse, int top) override;
    void ChangeMaterial(const MaterialChange& request, cMaterialRecord* record) override;
    BoundingBox* GetBBox() override;
    void SetLOD(int level) override;
    cPart* CreateMesh() override;
    RwlNodeRec* BuildSolid(cScene* scene, cGroup* latticeGroup) override;
    void ReleaseSolid() override;
    void UpdateSolid(RwlNodeRec* node, cScene* scene, int keep, cGroup* latticeGroup) override;
    void SubmitHQ(cScene* scene, cGroup* group, HQRenderTarget* render,
                  cGroup* latticeGroup) override;

    cGroup* GetInternalGroup() const { return m_pShapes; }
    HENHMETAFILE GetMetafile() const { return m_hMetafile; }
    int32_t GetFlags() const { return m_nFlags; }
    int32_t GetMetafileSize() const { return m_nMetafileSize; }
    BevelParams& GetCopyMask() { return m_mask; }

  private:
    void Reset();
    void BuildFromImage(const MetaCreateRecord& record);
    void BuildFromMetafile(const MetaCreateRecord& record);
    void PlayMetafile(const MetaCreateRecord& record);
    void DropMetafile();

    HENHMETAFILE m_hMetafile = 0; // owned when kept
    int32_t m_nFlags = 0;
    int32_t m_nMetafileSize = 0;
    BevelParams m_mask;
    cGroup* m_pShapes = nullptr; // owned: the shapes
};
