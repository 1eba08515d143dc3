// The node of the scene graph: a matrix placing it in its parent, ordered
// child groups, lights, at most one part, an optional lattice deformer that
// bends everything below it, a hidden flag, level-of-detail settings and the
// boxes that bound its content.
//
// Invariant: a group owns its children, lights, part, deformer and the two
// level-of-detail arrays and deletes each once; every child's parent is the
// group that holds it, no group is held twice, and no group holds itself or
// an ancestor (AddChild refuses anything else).
#pragma once

#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Matrix4.h"
#include "core/TransformRecord.h"
#include "core/cQLOobj.h"
#include "platform/win32/win32_gdi.h"

class cFilmpack;
class cLight;
class cPart;
class cQLOfltarray;
class cQLOobarray;
class cScene;
class cShaper;
struct MaterialChange;
class cMaterialRecord;
struct RwlNodeRec;
struct RwlMatrixRec;

constexpr int PROPERTY_GROUP_PARENT = 25;     // sizeof(void*)
constexpr int PROPERTY_GROUP_MATRIX = 26;     // 64
constexpr int PROPERTY_GROUP_INVERSE = 27;    // 64
constexpr int PROPERTY_GROUP_CHILDREN = 28;   // sizeof(void*)
constexpr int PROPERTY_GROUP_LIGHTS = 29;     // sizeof(void*)
constexpr int PROPERTY_GROUP_BOX = 30;        // 24
constexpr int PROPERTY_GROUP_UNDEFORMED = 31; // 24
constexpr int PROPERTY_GROUP_TRANSFORM = 32;  // 40
constexpr int PROPERTY_GROUP_EXTRA = 33;      // 40
constexpr int PROPERTY_GROUP_PART = 34;       // sizeof(void*)
constexpr int PROPERTY_GROUP_SHAPER = 35;     // sizeof(void*)
constexpr int PROPERTY_GROUP_HIDDEN = 36;     // 4
constexpr int PROPERTY_GROUP_WORD37 = 37;     // 4
constexpr int PROPERTY_GROUP_OWNER = 38;      // sizeof(void*)
constexpr int PROPERTY_GROUP_LOD = 39;        // 4
constexpr int PROPERTY_GROUP_LOD_RANGES = 40; // sizeof(void*)
constexpr int PROPERTY_GROUP_LOD_LEVELS = 41; // sizeof(void*)

constexpr int32_t kGroupKind = 15;
constexpr int32_t kGroupVersion = 3;

// Matrix composition modes of SetMatrix and Set4x4Matrix.
enum MatrixMode : int {
    MATRIX_REPLACE = 0,
    MATRIX_PRE = 1,  // new x current
    MATRIX_POST = 2, // current x new
};

// Embedding queries of GetEmbeddingInfo.
enum EmbeddingType : int {
    EMBED_ANGLES = 0,         // 12 bytes
    EMBED_TRANSFORM = 1,      // 40
    EMBED_INVERSE_RECORD = 2, // 40
    EMBED_MATRIX = 3,         // 64
    EMBED_INVERSE = 4,        // 64
    EMBED_BOX = 5,            // 24
    EMBED_CENTRE = 6,         // 12
};
constexpr int kEmbeddingInfoSize = 64; // the largest answer

class cGroup : public cQLOobj {
    DECLARE_SERIAL(cGroup)
  public:
    cGroup();                          // for creation by name: no arrays
    explicit cGroup(int createArrays); // non-zero: empty children and lights arrays
    cGroup(const cGroup&) = delete;
    cGroup& operator=(const cGroup&) = delete;
    // Children, lights, deformer, part, the level-of-detail arrays, then the
    // real-time objects.
    ~cGroup() override;

    void Serialize(CArchive& ar) override;
    void Purge() override;
    void Update() override;
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    void* GetPropertyAddress(int id, int size) override;

    // Children. AddChild refuses (with the model's exception, changing
    // nothing) a child already held by any group, this group and its
    // ancestors. GetChild and RemoveChild refuse an index outside the array.
    int AddChild(cGroup* child);
    cGroup* GetChild(int index) const;
    int GetChildCount() const;
    int RemoveChild(int index);
    int RemoveChildName(cGroup* child);
    void AddLight(cLight* light);

    // The holding group of the part is set by Update and by reading.
    void SetPart(cPart* part) { m_pPart = part; }
    cPart* GetPart() const { return m_pPart; }
    void SetShaper(cShaper* shaper) { m_pShaper = shaper; }
    cShaper* GetShaper() const { return m_pShaper; }
    void SetParent(cGroup* parent) { m_pParent = parent; }
    cGroup* GetParent() const { return m_pParent; }
    void SetOwner(cPart* owner) { m_pOwner = owner; }
    cPart* GetOwner() const { return m_pOwner; }
    cQLOobarray* GetChildren() const { return m_pChildren; }
    cQLOobarray* GetLights() const { return m_pLights; }
    bool IsVisible() const { return m_bHidden == 0; }
    void SetHidden(bool hidden) { m_bHidden = hidden ? 1 : 0; }
    const BoundingBox& GetContentBox() const { return m_box; }
    const BoundingBox& GetUndeformedBox() const { return m_undeformed; }
    const Matrix4& GetMatrix() const { return m_matrix; }
    const Matrix4& GetInverse() const { return m_inverse; }
    const TransformRecord& GetTransformRecord() const { return m_transform; }
    const TransformRecord& GetInverseRecord() const { return m_inverseTransform; }
    // The level-of-detail arrays are owned: setting one deletes the old.
    void SetLODArrays(cQLOfltarray* ranges, cQLOfltarray* levels);
    void SetLODOn(bool on) { m_bLOD = on ? 1 : 0; }

    // The step of the upward walk: the parent, or for a group without one the
    // holding group of its owner part; null at the top.
    cGroup* WalkUp() const;

    // Transform
    void SetMatrix(const TransformRecord& record, int mode);
    void Set4x4Matrix(const Matrix4& matrix, int mode);
    // Writes the answer for the type into out (kEmbeddingInfoSize bytes);
    // an unknown type answers zeros.
    void GetEmbeddingInfo(int type, void* out) const;

    // Maintenance
    void UpdateLights();
    void UpdateBBox();
    void ChangeMaterial(const MaterialChange& request, cMaterialRecord* record);
    void SetLOD(int level);
    // The subtree as one mesh owned by the caller, or null when there is none.
    cPart* CreateMesh();
    void PushTextureSpace(const BoundingBox& box, const Matrix4& matrix);

    // Real-time objects. BuildSolid makes the group's engine node under the
    // parent node on first use (with its part's node and its lights in the
    // scene's world), loads the group's matrix into it, the identity when a
    // lattice group is given, then builds the children under it; a hidden
    // group builds nothing. With keep 0 the node is left to the engine under
    // the parent and forgotten. An exception releases the group's engine
    // objects and passes on. ReleaseSolid drops the subtree's nodes and
    // lights so that the next build makes them again; the matrix object stays.
    void BuildSolid(RwlNodeRec* parent, cScene* scene, int keep, cGroup* latticeGroup);
    void ReleaseSolid();
    RwlNodeRec* GetSolidNode() const { return m_pSolidNode; }
    RwlNodeRec* GetPartNode() const { return m_pPartNode; }

    // The passes of a view. The view's shaper stack is cleared when a pass
    // starts; matrices are accumulated from the view down to this group.
    void DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4& normals, int recurse);
    void DrawBounds(cFilmpack* view, const Matrix4& matrix, const Matrix4* normals, int recurse,
                    int top);
    void DrawBoundsCulled(cFilmpack* view, const Matrix4& matrix, const Matrix4* normals,
                          int recurse, int top);
    // 1 when something is hit; with a list, every hit group is appended once.
    int HitTest(cFilmpack* view, const POINT& point, const Matrix4& matrix, const Matrix4& normals,
                cQLOobarray* results);

    // Shaper stack set-up.
    cShaper* PushLattice(cFilmpack* view, const Matrix4& matrix);
    void PushLatticeChain(cFilmpack* view, const Matrix4& matrix, cGroup* latticeGroup);
    cGroup* FindLatticeGroup() const;

  private:
    bool HoldsOrIsAncestor(const cGroup* candidate) const;
    void DeleteOwned();
    void OutputContent(CStdioFile* file, int indent, cQLOobj* context, bool withLevel, int level);
    void OutputInline(CStdioFile* file, int indent, const CString& name, cQLOobj* context,
                      bool withLevel, int level);
    void DrawBoundsPass(cFilmpack* view, const Matrix4& matrix, const Matrix4* normals, int recurse,
                        int top, bool culled);

    cGroup* m_pParent = nullptr;
    cPart* m_pOwner = nullptr;
    cQLOobarray* m_pChildren = nullptr; // owned, and so are its elements
    cQLOobarray* m_pLights = nullptr;   // owned, and so are its elements
    BoundingBox m_box;
    BoundingBox m_undeformed;
    TransformRecord m_transform;
    TransformRecord m_inverseTransform;
    TransformRecord m_extraTransform;
    Matrix4 m_matrix;
    Matrix4 m_inverse;
    cShaper* m_pShaper = nullptr; // owned
    cPart* m_pPart = nullptr;     // owned
    int32_t m_bHidden = 0;
    int32_t m_nWord37 = 1;
    int32_t m_bLOD = 0;
    cQLOfltarray* m_pLODRanges = nullptr; // owned
    cQLOfltarray* m_pLODLevels = nullptr; // owned
    RwlNodeRec* m_pSolidNode = nullptr;
    RwlMatrixRec* m_pSolidMatrix = nullptr;
    RwlNodeRec* m_pPartNode = nullptr;
};

// Reads an object that must be a cGroup (or null).
CArchive& operator>>(CArchive& ar, cGroup*& group);
