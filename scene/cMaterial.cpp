// Materials: properties, pen, engine material, node descriptions, VRML with
// the texture inline or in a file of its own, and archive images.
#include "scene/cMaterial.h"

#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "core/DeleteAllObjects.h"
#include "core/VRMLKeywordTable.h"
#include "core/Vector3.h"
#include "core/WriteVRMLLine.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/cQLOstringarray.h"
#include "image/cPixmap.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/CStdioFile.h"
#include "platform/classlib/TryScope.h"
#include "platform/rwl/rwl20.h"
#include "scene/HasNoRepeats.h"
#include "scene/VRMLStrings.h"
#include "scene/cSimpleMaterial.h"

// Keeps one material's colour, pen, surface and shader nodes, and turns them into what drawing,
// export and storage need. Fields are changed through property addresses or by loading; Update
// then remakes the pen and clears m_bFilled, and GetSolidMaterial refills the engine material from
// the surface when it is next asked for. VRML output works straight from the surface and flags and
// needs no engine material, while GetTextureScale answers 1 until that material exists. The node
// array and its nodes belong to the material, and loading and destruction both release them
// through DeleteNodes.
IMPLEMENT_SERIAL(cMaterial, cQLOobj, 100)

namespace {
// Positions in VRMLKeywordTable. OutputVRML takes its words from the table by these numbers, so a
// change in the table's order must be matched here.
constexpr int kKeyHeader = 0, kKeyMaterial = 14, kKeyTexture2 = 18, kKeyOpen = 38, kKeyClose = 39,
              kKeyAmbient = 54, kKeyDiffuse = 55, kKeySpecular = 56, kKeyTransparency = 59,
              kKeyFileName = 99;

// The node at an index when it is a shader node, else null.
const cSimpleMaterial* NodeAt(const cQLOobarray* nodes, int index) {
    // The index must lie inside the array; both callers loop over its size. Null entries and
    // objects of another class come back alike as null, so callers need one test.
    CObject* element = nodes->GetArray().GetAt(index);
    if (!element || !element->IsKindOf(RUNTIME_CLASS(cSimpleMaterial))) return nullptr;
    return static_cast<const cSimpleMaterial*>(element);
}

// The nodes of a loaded array must be shader nodes (or null), each once.
bool HoldsNodesOnce(const cQLOobarray& nodes) {
    const CObArray& array = nodes.GetArray();
    for (int i = 0; i < array.GetSize(); ++i) {
        CObject* element = array.GetAt(i);
        if (element && !element->IsKindOf(RUNTIME_CLASS(cSimpleMaterial))) return false;
    }
    // A node listed twice would be deleted twice by DeleteNodes, so a repeat makes the array
    // unacceptable.
    return HasNoRepeats(array);
}
} // namespace

// Construction and destruction
cMaterial::cMaterial() : cQLOobj(0) {
    m_nKind = kMaterialKind;
    m_colour.Set(1.0f, 1.0f, 1.0f, 1.0f);
}

// Delegating to the default constructor makes the object complete before this body runs, so if the
// body throws, the destructor still runs and releases what was set up. Without a record the node
// array exists but is empty.
cMaterial::cMaterial(const ShaderNodeRecord* record) : cMaterial() {
    try {
        auto nodes = std::make_unique<cQLOobarray>(0);
        if (record) {
            std::unique_ptr<CObject> node(new cSimpleMaterial(*record));
            CObject* element = node.get();
            // Add may throw, so the unique_ptr keeps the node until the array has taken it;
            // releasing earlier would leak the node on failure.
            nodes->Add(&element);
            node.release();
        }
        m_pNodes = nodes.release();
    } catch (const std::bad_alloc&) {
        ThrowException();
    } catch (CException* e) {
        // A CException is a heap object that the catcher must delete before the model's own
        // exception replaces it.
        e->Delete();
        ThrowException();
    }
    Update();
}

void cMaterial::DeleteNodes() {
    // The member is cleared before anything is deleted, so it does not point at a dying array
    // while the nodes' destructors run.
    std::unique_ptr<cQLOobarray> nodes(m_pNodes);
    m_pNodes = nullptr;
    // Emptied first, so that an array that owns its elements does not delete them again.
    if (nodes) DeleteAllObjects(nodes->GetArray());
}

cMaterial::~cMaterial() {
    DeleteNodes();
    // The engine material is made on demand, so it may still be null here.
    if (m_pSolid) rwlDestroyMaterial(m_pSolid);
}

// Properties
void* cMaterial::GetPropertyAddress(int id, int size) {
    // The base answers its own ids first. For the rest the size must match the field exactly,
    // because the caller gets a raw address to read or write through; a wrong size or unknown id
    // gives null.
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    switch (id) {
    case PROPERTY_MATERIAL_COLOUR:
        return size == 16 ? &m_colour : nullptr;
    case PROPERTY_MATERIAL_PEN_STYLE:
        return size == 4 ? &m_nPenStyle : nullptr;
    case PROPERTY_MATERIAL_FLAGS:
        return size == 4 ? &m_nFlags : nullptr;
    case PROPERTY_MATERIAL_NODES:
        return size == static_cast<int>(sizeof m_pNodes) ? &m_pNodes : nullptr;
    case PROPERTY_MATERIAL_SURFACE:
        return size == static_cast<int>(sizeof m_surface) ? &m_surface : nullptr;
    default:
        return nullptr;
    }
}

void cMaterial::Update() {
    // Marks the engine material as out of date without touching it, so the cost of refilling falls
    // on the next GetSolidMaterial.
    m_bFilled = 0;
    // A CPen holds one handle, so the old pen goes before the new one is created. The pen takes
    // red, green and blue; the fourth colour component plays no part.
    m_pen.DeleteObject();
    m_pen.CreatePen(m_nPenStyle, 1, Vector3(m_colour.r, m_colour.g, m_colour.b).ToColorRef());
    if (m_pNodes) m_pNodes->Update();
}

// The engine material
RwlMaterialRec* cMaterial::GetSolidMaterial() {
    // The handle is created once and then reused, so a refill changes the same engine material
    // that earlier callers were given.
    if (!m_pSolid) {
        m_pSolid = rwlCreateMaterial();
        if (!m_pSolid) ThrowException();
    }
    if (!m_bFilled) {
        const SurfaceRecord& s = m_surface;
        rwlMaterialSetColor(m_pSolid, s.red, s.green, s.blue);
        rwlMaterialSetOpacity(m_pSolid, s.opacity);
        rwlMaterialSetFactors(m_pSolid, s.ambient, s.diffuse, s.specular);
        rwlMaterialSetSurfaceFlag(m_pSolid, RWL_SURFACE_CULL_BACK, s.surfaceFlag != 0);
        const std::string name = s.GetTextureName();
        if (!name.empty()) {
            // A texture that cannot be read is passed over and the material still counts as
            // filled, so the read is not tried again until Update or a load clears m_bFilled.
            if (RwlTexture* texture = rwlReadTexture(name.c_str())) {
                rwlMaterialAttachTexture(m_pSolid, texture);
                if (s.textureMode) rwlMaterialSetTextureMode(m_pSolid, RWL_TEXTURE_MODULATE);
            }
        }
        m_bFilled = 1;
    }
    return m_pSolid;
}

void cMaterial::GetTextureScale(float& u, float& v) const {
    u = v = 1.0f;
    if (!m_pSolid || m_surface.GetTextureName().empty() || !m_pNodes) return;
    for (int i = 0; i < m_pNodes->GetArray().GetSize(); ++i) {
        const cSimpleMaterial* node = NodeAt(m_pNodes, i);
        // The first texture node decides and later ones are ignored. Null entries and other node
        // types are skipped.
        if (!node || node->GetRecord().GetInt(ShaderNodeRecord::kType) != NODE_TEXTURE) continue;
        u = node->GetRecord().GetFloat(32);
        v = node->GetRecord().GetFloat(36);
        // The factor is the reciprocal of the node's value: 0.25 gives 4, so the texture repeats
        // four times. A value within 1e-6 of zero is kept as it is, to avoid dividing by it.
        if (std::fabs(u) > 1e-6f) u = 1.0f / u;
        if (std::fabs(v) > 1e-6f) v = 1.0f / v;
        return;
    }
}

cQLOstringarray* cMaterial::BuildNodeDescriptions() const {
    auto texts = std::make_unique<cQLOstringarray>(0);
    const int count = m_pNodes ? m_pNodes->GetArray().GetSize() : 0;
    for (int i = 0; i < count; ++i) {
        const cSimpleMaterial* node = NodeAt(m_pNodes, i);
        // An entry without a shader node still adds an empty string, so text i belongs to node i.
        // Without a node array the result is an empty list, not null.
        const std::string text = node ? node->BuildDescription() : std::string();
        texts->Add(text.c_str());
    }
    return texts.release();
}

// VRML: the Material node, then the texture inline, or in an inline file of
// its own that a Texture2 node names.
void cMaterial::OutputVRML(CStdioFile* file, int indent, cQLOobj*) {
    const std::string texture = m_surface.GetTextureName();
    const bool textured = (m_nFlags & kMaterialTextured) && !texture.empty();
    const std::string inlineName = m_strVRMLInlineFile.GetString();
    // Checked before the first write, so a refused file name raises the exception with nothing of
    // this material in the output.
    if (textured && m_bVRMLInline && !inlineName.empty() && !IsPlainFileName(inlineName))
        ThrowException();
    const char* const* k = VRMLKeywordTable;
    const SurfaceRecord& s = m_surface;
    std::string line;
    WriteVRMLLine(file, indent, line, "%s %s\n", k[kKeyMaterial], k[kKeyOpen]);
    const std::pair<int, float> factors[] = {
        {kKeyAmbient, s.ambient}, {kKeyDiffuse, s.diffuse}, {kKeySpecular, s.specular}};
    // Each factor scales the surface colour: a diffuse factor of 0.5 with red 0.8 writes 0.400 as
    // the red of the diffuse line.
    for (const auto& f : factors)
        WriteVRMLLine(file, indent + 1, line, "%s %1.3f %1.3f %1.3f\n", k[f.first],
                      f.second * s.red, f.second * s.green, f.second * s.blue);
    // VRML states transparency, the complement of opacity: an opacity of 0.75 is written as 0.250.
    WriteVRMLLine(file, indent + 1, line, "%s %1.3f\n", k[kKeyTransparency], 1.0f - s.opacity);
    WriteVRMLLine(file, indent, line, "%s\n", k[kKeyClose]);
    if (!textured) return;
    if (!m_bVRMLInline) {
        cPixmap image(texture.c_str(), 1);
        image.OutputVRML(file, indent, nullptr);
        return;
    }
    // Inline output without a file name leaves just the Material node.
    if (inlineName.empty()) return;
    cPixmap image(texture.c_str(), 1);
    WriteVRMLLine(file, indent, line, "%s %s\n", k[kKeyTexture2], k[kKeyOpen]);
    WriteVRMLLine(file, indent + 1, line, "%s %s\n", k[kKeyFileName],
                  QuotedVRML(inlineName).c_str());
    WriteVRMLLine(file, indent, line, "%s\n", k[kKeyClose]);
    // modeCreate empties a file of that name that already exists. The header line must come first
    // for the result to be a VRML file in its own right.
    CStdioFile out(inlineName.c_str(), CFile::modeCreate | CFile::modeWrite);
    WriteVRMLLine(&out, 0, line, "%s\n", k[kKeyHeader]);
    image.OutputVRML(&out, 0, nullptr);
    out.Close();
}

// Archive image after the base's: version 3, colour, pen style, flags, the
// node array as an object and the surface. Versions 1 and 2 hold shorter
// surfaces: the seven floats, (version 2) the texture mode, and a 100-byte name.
void cMaterial::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kMaterialVersion << m_colour << m_nPenStyle << m_nFlags;
        ar.WriteObject(m_pNodes);
        ar << m_surface;
        return;
    }
    int32_t version = 0;
    ColorRGBA colour;
    int32_t penStyle = 0, flags = 0;
    // Read into locals, in the order they were stored. The members are assigned after the last
    // read, so an exception on the way leaves colour, pen style, flags and surface as they were.
    ar >> version >> colour >> penStyle >> flags;
    std::unique_ptr<cQLOobarray> nodes(
        static_cast<cQLOobarray*>(ar.ReadOwnedObject(RUNTIME_CLASS(cQLOobarray))));
    // Checked before DeleteNodes, so a bad array is refused while the material still has its old
    // nodes.
    if (nodes && !HoldsNodesOnce(*nodes)) CArchiveException::Throw(CArchiveException::badClass);
    DeleteNodes();
    m_pNodes = nodes.release();
    // The material deletes its nodes whatever the array's flag says.
    if (m_pNodes && !m_pNodes->OwnsElements()) m_pNodes->TakeElements(ar);
    SurfaceRecord surface;
    if (version >= 3) {
        ar >> surface;
    } else {
        ar >> surface.red >> surface.green >> surface.blue >> surface.opacity >> surface.ambient >>
            surface.diffuse >> surface.specular;
        // Version 1 has no texture mode in the stream, so the value SurfaceRecord starts with
        // stays.
        if (version == 2) ar >> surface.textureMode;
        constexpr unsigned kOldName = 100;
        if (ar.Read(surface.textureName, kOldName) != kOldName)
            CArchiveException::Throw(CArchiveException::endOfFile);
    }
    m_colour = colour;
    m_nPenStyle = penStyle;
    m_nFlags = flags;
    m_surface = surface;
    // Forces a refill from the loaded surface. The pen is not remade here; that is left to Update.
    m_bFilled = 0;
}
