// The base of everything a group holds as its own part: every geometry class
// and the camera. It keeps a bounding box, a material id, renderer flags, a
// texture-mapping set-up and the group that holds it, and declares the
// operations through which groups draw it, test it, change its materials,
// turn it into a mesh and build it for the two renderers. The base
// operations are empty or trivial; subclasses override what they need.
#pragma once

#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Matrix4.h"
#include "core/cQLOobj.h"
#include "platform/win32/win32_gdi.h"

class cFilmpack;
class cGroup;
class cMaterialRecord;
class cQLOdwordarray;
class cQLOobarray;
class cScene;
class cShaper;
class HQRenderTarget;
struct MeshData;
struct MaterialChange;
struct RwlNodeRec;

// Property identifiers of cPart, with their byte sizes.
constexpr int PROPERTY_PART_HIGHLIGHT = 42;      // 4
constexpr int PROPERTY_PART_MATERIAL_ID = 45;    // 4
constexpr int PROPERTY_PART_RENDER_FLAGS = 46;   // 4
constexpr int PROPERTY_PART_NORMAL_COLOUR = 47;  // 4
constexpr int PROPERTY_PART_TEXBOX_FOLLOWS = 48; // 4
constexpr int PROPERTY_PART_MAPPING = 49;        // 4
constexpr int PROPERTY_PART_WRAP_U = 50;         // 4
constexpr int PROPERTY_PART_WRAP_V = 51;         // 4
constexpr int PROPERTY_PART_TEX_MATRIX = 52;     // 64
constexpr int PROPERTY_PART_TEXSPACE = 53;       // 64
constexpr int PROPERTY_PART_TEXBOX = 54;         // 24
constexpr int PROPERTY_PART_HOST55 = 55;         // 4
constexpr int PROPERTY_PART_HOST56 = 56;         // 4
constexpr int PROPERTY_PART_GROUP = 57;          // sizeof(void*)

// Texture mapping types.
enum MappingType : int32_t {
    MAPPING_NONE = 0,
    MAPPING_SPHERICAL = 1,
    MAPPING_BOX = 2,
    MAPPING_BOX_STRIPS = 3,
    MAPPING_CYLINDRICAL = 4,
    MAPPING_GRID_UNIFORM = 5,
    MAPPING_GRID_CHORD = 6,
    MAPPING_PLANAR = 7,
    MAPPING_GENERATOR = 8,
};

constexpr int32_t kPartVersion = 2;

class cPart : public cQLOobj {
    DECLARE_SERIAL(cPart)
  public:
    cPart();             // for creation by name
    explicit cPart(int); // the initialising constructor of every subclass
    cPart& operator=(const cPart&) = delete;

    ~cPart() override;
    void Serialize(CArchive& ar) override;
    // Copies the bounding box into the texture box when the texture box follows.
    void Update() override;
    void* GetPropertyAddress(int id, int size) override;

    // The operations of parts, in slot order.
    // Draws the twelve edges of the bounding box through the view.
    virtual void DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4& normalMatrix);
    // 1: a part without geometry leaves the decision to its group, which
    // counts it hit exactly when its box is (see HasOwnHitTest).
    virtual int HitTest(cFilmpack* view, const POINT& point, const Matrix4& matrix,
                        const Matrix4& normalMatrix, cQLOobarray* results);
    virtual void DrawBounds(cFilmpack* view, const Matrix4& matrix, const Matrix4* normalMatrix,
                            int recurse, int top);
    virtual void DrawBoundsCulled(cFilmpack* view, const Matrix4& matrix,
                                  const Matrix4* normalMatrix, int recurse, int top);
    // What replaces the part when simplified; null: nothing.
    virtual cQLOobj* Simplify();
    virtual void ChangeMaterial(const MaterialChange& request, cMaterialRecord* record);
    virtual BoundingBox* GetBBox();
    virtual void SetLOD(int level);
    // The mesh equivalent, owned by the caller; null: none.
    virtual cPart* CreateMesh();
    // Real-time objects. BuildSolid answers a new engine node holding the
    // part's geometry (deformed through the lattice chain when a lattice
    // group is given), or null for none; the holding group hangs it under its
    // own node, and the engine destroys it with that node. UpdateSolid
    // refreshes a node the part built earlier; ReleaseSolid forgets whatever
    // the part keeps of it. The base builds nothing.
    virtual RwlNodeRec* BuildSolid(cScene* scene, cGroup* latticeGroup);
    virtual void ReleaseSolid();
    virtual void UpdateSolid(RwlNodeRec* node, cScene* scene, int keep, cGroup* latticeGroup);
    // Creates the part's high-quality primitives; the base has none.
    virtual void EmitHQ(HQRenderTarget* render);
    // Registers the part with the high-quality render as a lazy object.
    virtual void SubmitHQ(cScene* scene, cGroup* group, HQRenderTarget* render,
                          cGroup* latticeGroup);
    // Whether HitTest tests the part's own geometry; a subclass that
    // overrides HitTest answers true here.
    virtual bool HasOwnHitTest() const { return false; }

    cGroup* GetGroup() const { return m_pGroup; }
    void SetGroup(cGroup* group) { m_pGroup = group; }
    int32_t GetMaterialId() const { return m_nMaterialId; }
    int32_t GetRenderFlags() const { return m_nRenderFlags; }
    int32_t GetHighlight() const { return m_bHighlight; }
    int32_t GetLOD() const { return m_nLOD; }
    cGroup* GetLatticeGroup() const { return m_pLatticeGroup; }
    // For a part that renders through another: the lattice group it deforms by.
    void SetLatticeGroup(cGroup* group) { m_pLatticeGroup = group; }

    // Texture coordinates of a point by the mapping type; the direction is
    // used by the box mappings only.
    void ComputeTexCoord(const Vector3& point, const Vector3& direction, float& u, float& v) const;
    // The texture matrix, then the wrap flags.
    void TransformTexCoord(float& u, float& v) const;
    // The texture-space matrix from an accumulated group matrix.
    void SetTextureSpace(const BoundingBox& box, const Matrix4& matrix);
    // Copies the mapping set-up, material id and flags into another part.
    void CopyMappingTo(cPart* other) const;
    // The steps of ChangeMaterial, for parts with ids of their own.
    static void InsertMaterialId(cQLOdwordarray* ids, int32_t id);
    static void RemapMaterialId(const MaterialChange& request, int32_t& id);
    // The private data of a triangle-mesh primitive of the high-quality
    // renderer for the material's vertex format: the channel map and format
    // go to the caller, who fills the index and vertex blocks and makes the
    // primitive. A renderer failure raises the render exception; null after
    // the host's abort.
    static MeshData* NewHQTriangleList(HQRenderTarget* render, int32_t materialId,
                                       int32_t (&map)[30], int32_t& format, int32_t triangles,
                                       int32_t vertices);
    // One lattice that maps the holding group's undeformed box to the
    // lattice group's coordinates, composed from the deformers (or the
    // placements) of the groups in between. The lattice group must lie above
    // the holding group and have a deformer; otherwise the model's exception.
    void ComposeShaperChain(cGroup* latticeGroup, cShaper* output);
    // Applies a request to one id: replace, collect or restore.
    static void ChangeMaterialId(const MaterialChange& request, cMaterialRecord* record,
                                 int32_t& id);

  protected:
    // For Duplicate of subclasses: the base copy of cQLOobj (no animation
    // holder) and every part field, the holding group and the lattice group
    // included.
    cPart(const cPart& other);

    BoundingBox m_bbox;
    int32_t m_bHighlight = 0;
    cGroup* m_pGroup = nullptr;
    int32_t m_nMaterialId = 0;
    int32_t m_nRenderFlags = 255;
    int32_t m_nHost56 = 0;
    BoundingBox m_texBox;
    int32_t m_bTexBoxFollows = 1;
    Matrix4 m_texSpace;
    Matrix4 m_texMatrix;
    int32_t m_nMapping = MAPPING_SPHERICAL;
    int32_t m_bWrapU = 0;
    int32_t m_bWrapV = 0;
    int32_t m_nHost55 = 0;
    int32_t m_bNormalColour = 1;
    cGroup* m_pLatticeGroup = nullptr;
    int32_t m_nLOD = 0;

  private:
    void SetDefaults();
};

// Reads an object that must be a cPart (or null).
CArchive& operator>>(CArchive& ar, cPart*& part);
