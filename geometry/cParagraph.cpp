// Paragraphs: the text property, settings handed down to the glyphs, the
// requests forwarded to the glyph group and the archive image.
#include "geometry/cParagraph.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/WriteVRMLLine.h"
#include "geometry/ExtrusionParts.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "scene/HQRenderTarget.h"
#include "scene/cGroup.h"

// Keeps a block of text bytes beside a group of glyph shapes and lets the group do the geometric
// work. The text and its size change together, through SetProperty or Serialize, while the host
// reaches the group and the plain values by address. Update pushes the bevel settings into the
// group, takes its box and, when due, gives it a texture space. Requests for drawing, picking and
// meshes are passed on and do nothing while there is no group, as after default construction.
IMPLEMENT_SERIAL(cParagraph, cBevelPart, 100)

namespace {
// A stored text is read in pieces, so a size that the archive does not hold
// fails at the end of the data instead of asking for the whole size first.
constexpr uint32_t kTextChunk = 64 * 1024;

// Changes of the text's length go through here, so that a failed allocation leaves as the class
// library's memory exception.
void Resize(std::vector<uint8_t>& text, size_t size) {
    try {
        text.resize(size);
    } catch (const std::bad_alloc&) {
        CMemoryException::Throw();
    }
}
} // namespace

// Construction
cParagraph::cParagraph() {
    m_nKind = kParagraphKind;
    m_mask.Fill(1);
}

cParagraph::cParagraph(int hostWord) : cBevelPart(1), m_nHost1(hostWord) {
    m_nKind = kParagraphKind;
    GetBevelParams()->depth = kParagraphDepth;
    GetBevelParams()->size = kParagraphBevelSize;
    m_mask.Fill(1);
    m_pGlyphs = new cGroup(1);
}

cParagraph::~cParagraph() {
    delete m_pGlyphs;
}

// Properties
void cParagraph::ResizeText(int32_t size) {
    // The buffer is resized first: if that throws, the old count still matches the old bytes.
    Resize(m_text, static_cast<size_t>(size));
    m_nTextSize = size;
}

int cParagraph::SetProperty(int id, const void* data, int size) {
    if (id == PROPERTY_PARAGRAPH_TEXT) {
        if (size < 0 || (size > 0 && !data)) return kPropertyUnknown;
        // The new text is built aside and swapped in, so a failed allocation leaves the old one
        // intact. This also works when data points into the current text.
        std::vector<uint8_t> text;
        Resize(text, static_cast<size_t>(size));
        if (size > 0) std::memcpy(text.data(), data, static_cast<size_t>(size));
        m_text.swap(text);
        m_nTextSize = size;
        return kPropertyOk;
    }
    // Handled here rather than by the base class because the buffer must follow the count. Setting
    // 8 on a 5-byte text adds three zero bytes; setting 3 cuts the last two.
    if (id == PROPERTY_PARAGRAPH_TEXT_SIZE && size == 4) {
        int32_t textSize = 0;
        std::memcpy(&textSize, data, sizeof textSize);
        if (textSize < 0) return kPropertyUnknown;
        ResizeText(textSize);
        return kPropertyOk;
    }
    return cBevelPart::SetProperty(id, data, size);
}

int cParagraph::GetProperty(int id, void* buffer, int size) {
    if (id == PROPERTY_PARAGRAPH_TEXT) {
        if (size < 0 || (size > 0 && !buffer)) return kPropertyUnknown;
        // A 5-byte text read into 8 bytes gives the text and three zeros; read into 2 bytes it is
        // cut, and the result is still kPropertyOk. GetPropertySize tells the full length.
        const int copied = std::min(size, m_nTextSize);
        if (copied > 0) CopyPropertyOut(buffer, m_text.data(), copied);
        if (size > copied) std::memset(static_cast<uint8_t*>(buffer) + copied, 0, size - copied);
        return kPropertyOk;
    }
    return cBevelPart::GetProperty(id, buffer, size);
}

int cParagraph::GetPropertySize(int id) {
    return id == PROPERTY_PARAGRAPH_TEXT ? m_nTextSize : cBevelPart::GetPropertySize(id);
}

void* cParagraph::GetPropertyAddress(int id, int size) {
    if (void* field = cBevelPart::GetPropertyAddress(id, size)) return field;
    if (id == PROPERTY_PARAGRAPH_GROUP)
        return size == static_cast<int>(sizeof m_pGlyphs) ? &m_pGlyphs : nullptr;
    if (id == PROPERTY_PARAGRAPH_MASK)
        return size == static_cast<int>(sizeof m_mask) ? &m_mask : nullptr;
    // The group pointer and the mask have sizes of their own and are settled above; the remaining
    // fields are four bytes each.
    if (size != 4) return nullptr;
    switch (id) {
    case PROPERTY_PARAGRAPH_HOST1:
        return &m_nHost1;
    case PROPERTY_PARAGRAPH_TEXT_SIZE:
        return &m_nTextSize;
    case PROPERTY_PARAGRAPH_HOST2:
        return &m_nHost2;
    case PROPERTY_PARAGRAPH_TEXSPACE_DUE:
        return &m_bTextureSpaceDue;
    case PROPERTY_PARAGRAPH_HOST3:
        return &m_nHost3;
    default:
        return nullptr;
    }
}

// Update
void cParagraph::Update() {
    if (!m_pGlyphs) return;
    // The settings go down before the group updates, so the glyphs are updated with the new
    // values, and the box is taken only after that.
    m_pGlyphs->SetOwner(this);
    PropagateBevel(m_pGlyphs, m_mask);
    m_pGlyphs->Update();
    m_pGlyphs->UpdateBBox();
    m_bbox = m_pGlyphs->GetUndeformedBox();
    cPart::Update();
    // The flag starts at 1 and is cleared only after the push, so a throw leaves it due. The box
    // covers the whole block, so the glyphs share one texture space instead of each having its
    // own. A newly created paragraph that is then loaded gets it again at its first Update.
    if (m_bTextureSpaceDue) {
        Matrix4 identity;
        identity.SetIdentity();
        m_pGlyphs->PushTextureSpace(m_bbox, identity);
        m_bTextureSpaceDue = 0;
    }
}

BoundingBox* cParagraph::GetBBox() {
    if (m_pGlyphs) {
        m_pGlyphs->UpdateBBox();
        m_bbox = m_pGlyphs->GetUndeformedBox();
    } else {
        m_bbox.SetEmpty();
    }
    return &m_bbox;
}

// Requests forwarded to the group
void cParagraph::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    if (!m_pGlyphs) return;
    std::string line;
    WriteVRMLLine(file, indent, line, "# paragraph begin\n");
    m_pGlyphs->OutputVRML(file, indent, context);
    WriteVRMLLine(file, indent, line, "# paragraph end\n");
}

void cParagraph::DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4& normalMatrix) {
    if (m_pGlyphs) m_pGlyphs->DrawWire(view, matrix, normalMatrix, 1);
}

int cParagraph::HitTest(cFilmpack* view, const POINT& point, const Matrix4& matrix,
                        const Matrix4& normalMatrix, cQLOobarray* results) {
    return m_pGlyphs ? m_pGlyphs->HitTest(view, point, matrix, normalMatrix, results) : 0;
}

void cParagraph::DrawBounds(cFilmpack* view, const Matrix4& matrix, const Matrix4* normalMatrix,
                            int recurse, int top) {
    if (m_pGlyphs) m_pGlyphs->DrawBounds(view, matrix, normalMatrix, recurse, top);
}

void cParagraph::DrawBoundsCulled(cFilmpack* view, const Matrix4& matrix,
                                  const Matrix4* normalMatrix, int recurse, int top) {
    if (m_pGlyphs) m_pGlyphs->DrawBoundsCulled(view, matrix, normalMatrix, recurse, top);
}

cQLOobj* cParagraph::Simplify() {
    cGroup* group = m_pGlyphs;
    // Cleared before the delete below, because the destructor would otherwise delete the group
    // that is about to be returned.
    m_pGlyphs = nullptr;
    if (group) group->SetOwner(nullptr);
    // The holding group is unlinked only if it still holds this paragraph, so a part set since
    // then stays.
    if (m_pGroup && m_pGroup->GetPart() == this) m_pGroup->SetPart(nullptr);
    // The paragraph must come from new, and no member may be touched after this line; the answer
    // is a local. Without a glyph group the paragraph is still deleted and the answer is null.
    delete this;
    return group;
}

void cParagraph::ChangeMaterial(const MaterialChange& request, cMaterialRecord* record) {
    cBevelPart::ChangeMaterial(request, record);
    if (m_pGlyphs) m_pGlyphs->ChangeMaterial(request, record);
}

void cParagraph::SetLOD(int level) {
    cPart::SetLOD(level);
    if (m_pGlyphs) m_pGlyphs->SetLOD(level);
}

cPart* cParagraph::CreateMesh() {
    return m_pGlyphs ? m_pGlyphs->CreateMesh() : nullptr;
}

RwlNodeRec* cParagraph::BuildSolid(cScene* scene, cGroup* latticeGroup) {
    return m_pGlyphs ? BuildGroupSolid(*m_pGlyphs, scene, latticeGroup, 1) : nullptr;
}

void cParagraph::ReleaseSolid() {
    if (m_pGlyphs) m_pGlyphs->ReleaseSolid();
}

void cParagraph::UpdateSolid(RwlNodeRec* node, cScene* scene, int, cGroup* latticeGroup) {
    if (m_pGlyphs && node) UpdateGroupSolid(*m_pGlyphs, node, scene, latticeGroup);
}

void cParagraph::SubmitHQ(cScene*, cGroup*, HQRenderTarget* render, cGroup* latticeGroup) {
    if (m_pGlyphs) render->SubmitGroup(m_pGlyphs, latticeGroup);
}

// Archive image: after the bevelled part, version 2, the group as an object,
// host words 2 and 1, the text size, the copy mask's image, host word 3
// (from version 2 on) and the text. The texture-space flag is not stored.
void cParagraph::Serialize(CArchive& ar) {
    cBevelPart::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kParagraphVersion;
        ar.WriteObject(m_pGlyphs);
        // Host word 2 goes before host word 1, and the reading side below must keep the same
        // order.
        ar << m_nHost2 << m_nHost1 << m_nTextSize << m_mask << m_nHost3;
        if (m_nTextSize > 0) ar.Write(m_text.data(), static_cast<unsigned>(m_nTextSize));
        return;
    }
    // Locals hold the whole image until it has been read, so a throw keeps the old group and text.
    // For version 1, host3 stays 0.
    int32_t version = 0, host1 = 0, host2 = 0, host3 = 0, textSize = 0;
    ar >> version;
    std::unique_ptr<cGroup> group(static_cast<cGroup*>(ar.ReadOwnedObject(RUNTIME_CLASS(cGroup))));
    BevelParams mask;
    ar >> host2 >> host1 >> textSize >> mask;
    if (version >= 2) ar >> host3;
    if (textSize < 0) CArchiveException::Throw(CArchiveException::badSchema);
    std::vector<uint8_t> text;
    // A text of 70000 bytes arrives as 65536 and then 4464 bytes.
    for (uint32_t at = 0; at < static_cast<uint32_t>(textSize);) {
        const uint32_t piece = std::min(kTextChunk, static_cast<uint32_t>(textSize) - at);
        Resize(text, at + piece);
        ar.ReadExact(text.data() + at, piece);
        at += piece;
    }
    delete m_pGlyphs;
    m_pGlyphs = group.release();
    m_nHost1 = host1;
    m_nHost2 = host2;
    m_nHost3 = host3;
    m_mask = mask;
    m_text.swap(text);
    m_nTextSize = textSize;
}
