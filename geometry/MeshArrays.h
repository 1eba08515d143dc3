// Direct views of a mesh's channel and component storage, for the passes
// that walk every face or vertex once, and the checks that make such walks
// safe.
#pragma once

#include <cstdint>

class cMesh;
class cVertArray;

// The x, y and z channels of a vertex array; null where a channel is absent.
struct PositionChannels {
    explicit PositionChannels(const cVertArray& vertices);
    float* x = nullptr;
    float* y = nullptr;
    float* z = nullptr;
};

// The corner storage of a mesh's faces. usable is false unless the three
// arrays exist, every present channel and component holds its array's
// count, and the vertex array has positions whenever it has vertices.
struct MeshView {
    explicit MeshView(const cMesh& mesh);
    int Size(int face) const {
        return perFace ? perFace : counts ? static_cast<int>(counts[face]) : 0;
    }
    // 3 or 4 corners, their components present, every index below the vertex count.
    bool IsValid(int face) const;
    // IsValid of every face (true for a usable view without faces).
    bool AllValid() const;

    bool usable = false;
    int vertexCount = 0;
    int faceCount = 0;
    int perFace = 0;
    const uint16_t* counts = nullptr;
    const uint16_t* corner[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Every face normal of a mesh that CheckFaces accepted, straight from the
// channels; false (nothing written) when the face normals lack a normal
// channel.
bool ComputeFaceNormalsChecked(cMesh& mesh);

// Vertex normals of a mesh that CheckFaces accepted and whose vertex array
// has normal channels; refreshes the face normals on the way.
void ComputeVertexNormalsChecked(cMesh& mesh);

// A texture coordinate as the real-time engine takes it: clamped to [0, 1],
// times the absolute texture scale, at most 32.
float SolidTexCoord(float value, float scale);

// Vertex-normal channels for the time of one operation: made when the vertex
// format lacks normals (bit 8) and the mesh has no single normal, removed
// again when the scope ends.
class TemporaryNormals {
  public:
    explicit TemporaryNormals(cMesh& mesh);
    ~TemporaryNormals();
    TemporaryNormals(const TemporaryNormals&) = delete;
    TemporaryNormals& operator=(const TemporaryNormals&) = delete;
    bool Made() const { return m_made; }

  private:
    cVertArray* m_vertices;
    bool m_made = false;
};

// Puts a deformed mesh's saved positions back when the scope ends, on every path.
class RestoreOnExit {
  public:
    explicit RestoreOnExit(cMesh& mesh) : m_mesh(mesh) {}
    ~RestoreOnExit();
    RestoreOnExit(const RestoreOnExit&) = delete;
    RestoreOnExit& operator=(const RestoreOnExit&) = delete;

  private:
    cMesh& m_mesh;
};
