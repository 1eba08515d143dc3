// Direct access to the corner indices of a face array, for the passes of the
// mesh operations. Valid while the face array keeps its size and format;
// corner k of a face is component k + 1, absent components are null.
#pragma once

#include <cstdint>

class cFaceArray;

struct FaceCorners {
    FaceCorners(const cFaceArray& faces, int verticesPerFace);

    int Size(int face) const { return verticesPerFace ? verticesPerFace : counts[face]; }
    uint16_t& Corner(int face, int k) const { return corner[k][face]; }

    uint16_t* corner[4] = {nullptr, nullptr, nullptr, nullptr};
    uint16_t* counts = nullptr;
    int verticesPerFace = 0;
    int faceCount = 0;
};
