#include "geometry/MeshOperations.h"

#include <algorithm>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/FaceCorners.h"

namespace {
uint16_t* ComponentData(const cFaceArray& faces, int component) {
    cQLOwordarray* c = faces.GetComponent(component);
    return c ? c->GetArray().GetData() : nullptr;
}
float* ChannelData(const cVertArray& vertices, int channel) {
    cQLOfltarray* c = vertices.GetChannel(channel);
    return c ? c->GetArray().GetData() : nullptr;
}
} // namespace

FaceCorners::FaceCorners(const cFaceArray& faces, int vpf)
    : counts(ComponentData(faces, 0)), verticesPerFace(vpf), faceCount(faces.GetCount()) {
    for (int k = 0; k < 4; ++k)
        corner[k] = ComponentData(faces, k + 1);
}

void CheckMeshFaces(const cVertArray& vertices, const cFaceArray& faces, int verticesPerFace) {
    if (verticesPerFace != 0 && verticesPerFace != 3 && verticesPerFace != 4) ThrowException();
    const FaceCorners fc(faces, verticesPerFace);
    if (fc.faceCount == 0) return;
    if (verticesPerFace == 0 && !fc.counts) ThrowException();
    const int vertexCount = vertices.GetCount();
    for (int f = 0; f < fc.faceCount; ++f) {
        const int size = fc.Size(f);
        if (size != 3 && size != 4) ThrowException();
        for (int k = 0; k < size; ++k)
            if (!fc.corner[k] || fc.corner[k][f] >= vertexCount) ThrowException();
    }
}

std::unique_ptr<cVertArray> UnshareVertices(const cVertArray& vertices, cFaceArray& faces,
                                            int verticesPerFace) {
    CheckMeshFaces(vertices, faces, verticesPerFace);
    const FaceCorners fc(faces, verticesPerFace);
    long long corners = 0;
    for (int f = 0; f < fc.faceCount; ++f)
        corners += fc.Size(f);
    if (corners > kMaxMeshVertices) ThrowException();
    const int n = static_cast<int>(corners);
    auto out = std::make_unique<cVertArray>(vertices.GetFormat(), n);
    for (int c = 0; c < kVertChannelCount; ++c) {
        const float* from = ChannelData(vertices, c);
        float* to = ChannelData(*out, c);
        if (!from || !to) continue;
        int next = 0;
        for (int f = 0; f < fc.faceCount; ++f)
            for (int k = 0, size = fc.Size(f); k < size; ++k)
                to[next++] = from[fc.Corner(f, k)];
    }
    // Nothing above changed the mesh; from here on nothing fails.
    int next = 0;
    for (int f = 0; f < fc.faceCount; ++f)
        for (int k = 0, size = fc.Size(f); k < size; ++k)
            fc.Corner(f, k) = static_cast<uint16_t>(next++);
    return out;
}

void ReverseFaces(const cVertArray& vertices, cFaceArray& faces, int verticesPerFace) {
    CheckMeshFaces(vertices, faces, verticesPerFace);
    const FaceCorners fc(faces, verticesPerFace);
    for (int f = 0; f < fc.faceCount; ++f) {
        const int size = fc.Size(f);
        for (int k = 0; k < size / 2; ++k)
            std::swap(fc.Corner(f, k), fc.Corner(f, size - 1 - k));
    }
}

bool SplitFacesAtCentre(cVertArray& vertices, cFaceArray& faces, cVertArray* faceNormals,
                        int verticesPerFace) {
    CheckMeshFaces(vertices, faces, verticesPerFace);
    if (verticesPerFace == 4) return false;
    const int v = vertices.GetCount();
    const int f = faces.GetCount();
    if (static_cast<long long>(v) + f > kMaxMeshVertices) ThrowException();
    // Each face's corners, read before the arrays move.
    std::vector<uint16_t> corners(static_cast<size_t>(f) * 4);
    std::vector<uint8_t> sizes(static_cast<size_t>(f));
    long long written = 0;
    {
        const FaceCorners fc(faces, verticesPerFace);
        for (int i = 0; i < f; ++i) {
            sizes[i] = static_cast<uint8_t>(fc.Size(i));
            written += sizes[i];
            for (int k = 0; k < sizes[i]; ++k)
                corners[static_cast<size_t>(i) * 4 + k] = fc.Corner(i, k);
        }
    }
    vertices.SetSize(v + f);
    faces.SetSize(static_cast<int>(written));
    if (faceNormals) faceNormals->SetSize(static_cast<int>(written));

    float* pos[3] = {ChannelData(vertices, 0), ChannelData(vertices, 1), ChannelData(vertices, 2)};
    const FaceCorners fc(faces, verticesPerFace);
    std::vector<uint16_t*> extra; // face components 7 to 14 that the array has
    for (int c = 7; c < kFaceComponentCount; ++c)
        if (uint16_t* d = ComponentData(faces, c)) extra.push_back(d);
    int next = f;
    for (int i = 0; i < f; ++i) {
        const uint16_t* k = &corners[static_cast<size_t>(i) * 4];
        const int size = sizes[i];
        const uint16_t centre = static_cast<uint16_t>(v + i);
        for (int a = 0; a < 3; ++a) {
            if (!pos[a]) continue;
            float sum = 0.0f;
            for (int j = 0; j < size; ++j)
                sum += pos[a][k[j]];
            pos[a][centre] = sum / static_cast<float>(size);
        }
        for (int j = 0; j < size; ++j) {
            const int face = j == 0 ? i : next++;
            fc.Corner(face, 0) = k[j];
            fc.Corner(face, 1) = k[(j + 1) % size];
            fc.Corner(face, 2) = centre;
            if (verticesPerFace == 0) fc.counts[face] = 3;
            for (uint16_t* d : extra)
                d[face] = d[i];
        }
    }
    return true;
}
