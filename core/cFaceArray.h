#pragma once

#include <cstdint>
#include <memory>

#include "core/FaceQuad.h"
#include "core/FaceTri.h"
#include "core/cQLOobj.h"
#include "core/cQLOwordarray.h"
#include "platform/classlib/CObArray.h"

constexpr int PROPERTY_FACE_FORMAT = 102; // 4 bytes
constexpr int kFaceComponentCount = 15;

// The component mask of each of the 15 components (components 5 to 9 have
// mask 0 and are never present).
const int32_t* GetFaceComponentMasks();

// Faces as up to 15 parallel 16-bit components, chosen by the format mask:
// 1 vertices per face; 2 triangles (indices A, B, C); 4 quads (A, B, C, D);
// 8 material id; 0x10000 to 0x80000 one user component each. Every present
// component holds the face count of values. Accessors check neither the face
// index nor the presence of a component.
class cFaceArray : public cQLOobj {
    DECLARE_SERIAL(cFaceArray)
  public:
    // Non-zero: an empty component table; 0, as dynamic creation passes it,
    // leaves the table to the archive.
    explicit cFaceArray(int create = 0);
    cFaceArray(int mask, int count);
    ~cFaceArray() override;

    void Serialize(CArchive& ar) override;
    // Writing the format (102) changes it as SetFormat does.
    int SetProperty(int id, const void* data, int size) override;
    void* GetPropertyAddress(int id, int size) override;

    // On a failed creation every component is deleted, the mask kept, and
    // the exception passes on.
    void CreateComponents(int mask, int count);
    void DeleteComponents(); // the mask is kept
    void SetFormat(int mask);

    int GetFormat() const { return m_nFormat; }
    cQLOwordarray* GetComponent(int i) const;
    int GetCount() const;
    int SetSize(int count);

    uint16_t GetValue(int component, int face) const;
    void SetValue(int component, int face, uint16_t value);
    void GetTri(int face, FaceTri& out) const;
    void SetTri(int face, const FaceTri& tri);
    void GetQuad(int face, FaceQuad& out) const;
    void SetQuad(int face, const FaceQuad& quad);

    // Raises the face count to the source's when it is smaller, then copies
    // the source's faces into every component this array holds; a component
    // the source lacks is left as it is.
    void CopyFrom(const cFaceArray& source);

  private:
    void RemoveComponent(int i);
    uint16_t* Component(int i) const { return GetComponent(i)->GetArray().GetData(); }

    CObArray m_components; // cQLOwordarray per component, owned; null when absent
    int32_t m_nFormat = 0;
};

// Reads an object that must be a cFaceArray (or null).
CArchive& operator>>(CArchive& ar, cFaceArray*& array);
