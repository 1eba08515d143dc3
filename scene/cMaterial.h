// A material: the colour and pen of wireframes, the surface of real-time
// rendering and VRML, and the ordered shader nodes whose descriptions the
// high-quality renderer reads. Scenes index their materials by the id parts carry.
#pragma once

#include <cstdint>

#include "core/ColorRGBA.h"
#include "core/cQLOobj.h"
#include "platform/classlib/CPen.h"
#include "scene/SurfaceRecord.h"

class cQLOobarray;
class cQLOstringarray;
struct RwlMaterialRec;
struct ShaderNodeRecord;

constexpr int PROPERTY_MATERIAL_COLOUR = 103;    // 16 bytes
constexpr int PROPERTY_MATERIAL_PEN_STYLE = 104; // 4
constexpr int PROPERTY_MATERIAL_FLAGS = 105;     // 4
constexpr int PROPERTY_MATERIAL_NODES = 106;     // sizeof(void*): the owned node array
constexpr int PROPERTY_MATERIAL_SURFACE = 107;   // 336

constexpr int32_t kMaterialKind = 8;
constexpr int32_t kMaterialVersion = 3;
constexpr int32_t kMaterialTextured = 0x10;

class cMaterial : public cQLOobj {
    DECLARE_SERIAL(cMaterial)
  public:
    // The defaults without a node array (creation by name; loading supplies it).
    cMaterial();
    // The defaults, a new node array holding a node made from the record when
    // one is given, then Update. A node array or node that cannot be made
    // raises the model's exception.
    explicit cMaterial(const ShaderNodeRecord* record);
    cMaterial(const cMaterial&) = delete;
    cMaterial& operator=(const cMaterial&) = delete;
    // Deletes the pen, every node and the array, and the engine material.
    ~cMaterial() override;

    void Serialize(CArchive& ar) override;
    // A new pen from the style and colour; the engine material is filled again on next use.
    void Update() override;
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    void* GetPropertyAddress(int id, int size) override;

    CPen& GetPen() { return m_pen; }
    int32_t GetFlags() const { return m_nFlags; }
    const SurfaceRecord& GetSurface() const { return m_surface; }
    void SetSurface(const SurfaceRecord& surface) { m_surface = surface; }
    cQLOobarray* GetNodes() const { return m_pNodes; }

    // The engine material, made and filled on demand.
    RwlMaterialRec* GetSolidMaterial();
    // What real-time texture coordinates are multiplied by.
    void GetTextureScale(float& u, float& v) const;
    // One description per node, in order (empty for a null entry); the caller
    // owns the array.
    cQLOstringarray* BuildNodeDescriptions() const;

  private:
    void DeleteNodes();

    ColorRGBA m_colour;
    int32_t m_nPenStyle = 0;
    int32_t m_nFlags = 0;
    cQLOobarray* m_pNodes = nullptr; // owned, with its nodes
    SurfaceRecord m_surface;
    CPen m_pen;
    RwlMaterialRec* m_pSolid = nullptr;
    int32_t m_bFilled = 0;
};
