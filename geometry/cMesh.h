// The indexed polygon mesh and the base of every generated surface: vertices
// in a vertex array, faces of 3 or 4 corners in a face array, one normal per
// face in a second vertex array, and every geometric job of a part over them
// (box and normals, wireframe and picking, the real-time node, the
// high-quality primitives, VRML and the archive image).
//
// Invariants: the mesh owns its three arrays and the saved vertex copy; after
// construction with arrays, loading, or a property write, all three arrays
// exist. The vertex count is the vertex array's count and never exceeds
// kMaxMeshVertices. A mesh is well formed when every face has 3 or 4 corners,
// every corner index lies below the vertex count and the vertex array holds
// positions; the operations that rely on it check it once per call
// (CheckFaces) and raise cQLOException, while drawing and picking skip faces
// that break it. The saved vertex copy exists only inside one hand-over to a
// renderer.
#pragma once

#include <cstdint>

#include "core/Vector3.h"
#include "geometry/MeshOperations.h"
#include "scene/cPart.h"

class cFaceArray;
class cShaper;
class cVertArray;

constexpr int32_t kMeshKind = 19;
constexpr int32_t kMeshVersion = 3;
// kMaxMeshVertices, the most vertices a mesh holds, comes with the topology operations.

// Property identifiers of cMesh, with their byte sizes.
constexpr int PROPERTY_MESH_VERTICES = 176;     // sizeof(void*): the cVertArray
constexpr int PROPERTY_MESH_FACES = 177;        // sizeof(void*): the cFaceArray
constexpr int PROPERTY_MESH_FACE_NORMALS = 178; // sizeof(void*): the face-normal cVertArray
constexpr int PROPERTY_MESH_FLAGS = 179;        // 4

// Vertex-array channels the mesh reads.
constexpr int kMeshChannelNormal = 4;  // 4-6
constexpr int kMeshChannelU = 7;       // 7, 8
constexpr int kMeshChannelNormPos = 9; // 9-11: the position normalised into the box
constexpr int kMeshChannelColour = 18; // 18-21
// Face-array components the mesh reads.
constexpr int kMeshComponentCount = 0;     // corners of the face (format bit 1)
constexpr int kMeshComponentMaterial = 10; // per-face material id (format bit 8)

// The request of cMesh::Operation: the first word chooses the operation.
struct MeshOperationRecord {
    int32_t code = 0;
};

enum MeshOperationCode : int32_t {
    MESH_OP_WELD = 0,
    MESH_OP_UNSHARE = 1,
    MESH_OP_ORIENT = 2,
    MESH_OP_REVERSE = 3,
    MESH_OP_SPLIT = 4,
    MESH_OP_VERTEX_NORMALS = 7,
};

class cMesh : public cPart {
    DECLARE_SERIAL(cMesh)
  public:
    cMesh(); // for creation by name and loading: no arrays until Serialize
    // The part defaults, then the three arrays: vertices (vertex format,
    // vertex count), faces and face normals (their formats, face count).
    // Triangle faces (format bit 2) set 3 vertices per face; texture
    // coordinates (vertex format bit 0x10) set the generator's own mapping.
    cMesh(int vertexFormat, int faceFormat, int faceNormalFormat, int vertexCount, int faceCount);
    cMesh(const cMesh&) = delete;
    cMesh& operator=(const cMesh&) = delete;
    ~cMesh() override; // the arrays and the saved copy, then the part

    void Serialize(CArchive& ar) override;
    // 176-178 take a non-null array of the right class that is not another of
    // this mesh's arrays; the replaced array goes back to the caller.
    int SetProperty(int id, const void* data, int size) override;
    // The box from the positions ((-1,-1,-1)-(1,1,1) without vertices), the
    // face-normal array sized to the faces and refilled when it has normals,
    // then the part's update. A malformed mesh raises cQLOException.
    void Update() override;
    // A plain mesh with copies of the three arrays and the mesh settings; its
    // part fields are those of a new part. The copy stores its geometry.
    cQLOobj* Duplicate() override;
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    void* GetPropertyAddress(int id, int size) override;
    void DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4& normalMatrix) override;
    // 1 when the screen point lies near an edge of a drawn face, else 0.
    int HitTest(cFilmpack* view, const POINT& point, const Matrix4& matrix,
                const Matrix4& normalMatrix, cQLOobarray* results) override;
    bool HasOwnHitTest() const override { return true; }
    // With per-face material ids the faces' ids change, else the part's.
    void ChangeMaterial(const MaterialChange& request, cMaterialRecord* record) override;
    // Duplicate, then Triangulate on the copy; owned by the caller.
    cPart* CreateMesh() override;
    // The real-time object node of the mesh; owned by the caller.
    RwlNodeRec* BuildSolid(cScene* scene, cGroup* latticeGroup) override;
    // One triangle list in a spatial-subdivision grid, or one polygon per
    // face when the faces carry different material ids.
    void EmitHQ(HQRenderTarget* render) override;

    // The arrays, owned by the mesh.
    cVertArray* GetVertices() const { return m_pVertices; }
    cFaceArray* GetFaces() const { return m_pFaces; }
    cVertArray* GetFaceNormals() const { return m_pFaceNormals; }
    int GetVertexCount() const;
    int GetFaceCount() const;

    // Resizes the vertex array and the face and face-normal arrays (new
    // elements are zero). More than kMaxMeshVertices vertices raise
    // cQLOException before anything changes.
    void SetCounts(int vertexCount, int faceCount);
    void SetVerticesPerFace(int count) { m_nVertsPerFace = count; }
    int GetVerticesPerFace() const { return m_nVertsPerFace; }
    // The corners of the face: vertices per face, or the face's component 0.
    int GetFaceSize(int face) const;
    // Whether the face has 3 or 4 corners, all below the vertex count.
    bool IsFaceValid(int face) const;
    // Raises cQLOException unless the arrays exist, the vertex array holds
    // positions, the face-normal array is at least as long as the face
    // array, and every face is valid.
    void CheckFaces() const;

    // Appends the source's vertices (every channel this array has) from
    // vertexBase on and its faces as triangles, indices offset by vertexBase,
    // from faceBase on; the arrays grow as needed. More than kMaxMeshVertices
    // vertices raise cQLOException before anything changes.
    void AppendMesh(const cMesh& source, int vertexBase, int faceBase, int vertexCount,
                    int faceCount);
    // Every position through the affine part of the matrix.
    void TransformVertices(const Matrix4& matrix);
    // Quads (A, B, C, D) become (A, B, C) in place and (A, C, D) appended;
    // the appended faces copy the quad's components 10 to 14.
    void Triangulate();
    Vector3 FaceCentre(int face) const;
    // normalize((P1 - P0) x (P2 - P1)) over the first three corners, stored in
    // the face-normal array (when it has normals) and returned.
    Vector3 ComputeFaceNormal(int face);
    // Averages the face normals into the vertex normals (channels 4-6);
    // nothing without those channels, vertices or faces. A vertex no face
    // uses gets (0, 0, 0).
    void ComputeVertexNormals();
    int GetTriangleCount() const;

    // Deformation for the time of a hand-over: the saved copy keeps the
    // positions and, when present, the vertex normals.
    void SaveVertices();
    void RestoreVertices();
    bool IsDeformed() const { return m_pSaved != nullptr; }
    // Every position through the lattice over the reference box.
    void ApplyShaper(const cShaper& lattice, const BoundingBox& box);
    // Composes the lattices from the remembered lattice group down to the
    // holding group, saves the vertices and deforms them.
    void DeformByShaperChain();
    // The reference box of a lattice: the holding group's undeformed box, or
    // the mesh's own box without a holding group.
    BoundingBox LatticeReferenceBox() const;

    // Texture coordinates of a vertex by the mapping rule, through the
    // texture matrix; false when the vertex has none.
    bool GetVertexTexCoord(int vertex, float& u, float& v) const;
    // The normal a vertex carries: the single normal or its vertex normal.
    Vector3 GetVertexNormal(int vertex) const;
    // One vertex record of a high-quality primitive for the vertex format
    // (floats placed by the channel map).
    void FillHQVertex(int vertex, float* record, int32_t format, const int32_t (&map)[30]) const;

    // The topology operations, chosen by the request's code; other codes
    // change nothing.
    void Operation(const MeshOperationRecord& request);
    void WeldVertices();
    void UnshareVertices();
    void OrientFaces();
    void ReverseFaces();
    void SplitFacesAtCentre();

    int32_t GetMeshFlags() const { return m_nMeshFlags; }
    void SetMeshFlags(int32_t flags) { m_nMeshFlags = flags; }
    // Every vertex uses the single normal; wireframes and picking keep back faces.
    void SetSingleNormal(const Vector3& normal) {
        m_singleNormal = normal;
        m_bOneNormal = 1;
    }
    void ClearSingleNormal() { m_bOneNormal = 0; }
    bool HasSingleNormal() const { return m_bOneNormal != 0; }
    const Vector3& GetSingleNormal() const { return m_singleNormal; }
    bool IsGeometryStored() const { return m_bGeometryStored != 0; }
    // Generated surfaces clear it: their archive keeps only the formats.
    void SetGeometryStored(bool stored) { m_bGeometryStored = stored ? 1 : 0; }

  protected:
    // Replaces an owned array, deleting the one held.
    void SetVertices(cVertArray* vertices);
    void SetFaces(cFaceArray* faces);
    void SetFaceNormals(cVertArray* normals);
    // The mesh settings that Duplicate copies, into another mesh.
    void CopyMeshSettingsTo(cMesh& other) const;

    cVertArray* m_pVertices = nullptr;
    cVertArray* m_pFaceNormals = nullptr;
    cFaceArray* m_pFaces = nullptr;
    int32_t m_nMeshFlags = 0;
    Vector3 m_singleNormal{0.0f, 0.0f, 1.0f};
    int32_t m_bOneNormal = 0;
    int32_t m_nVertsPerFace = 0;
    int32_t m_bGeometryStored = 1;
    int32_t m_nReserved = 0;
    cVertArray* m_pSaved = nullptr; // undeformed positions (and normals)

  private:
    void InitDefaults();
    void DeleteArrays();
    // The emission steps.
    void EmitHQTriangleList(HQRenderTarget* render, int32_t materialId);
    void EmitHQPolygons(HQRenderTarget* render);
    void WriteVRMLGeometry(CStdioFile* file, int indent, cQLOobj* context);
};

// x' = m00 x + m01 y + m02 z + m03, and likewise with the second and third
// rows: the affine part of the matrix, no division.
void TransformAffine(const Matrix4& matrix, const Vector3& point, Vector3& out);

// Reads an object that must be a cMesh (or null).
CArchive& operator>>(CArchive& ar, cMesh*& mesh);
