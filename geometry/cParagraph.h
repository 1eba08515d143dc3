// A block of extruded text: the host's text, a few host values, the bevel
// settings with a copy mask, and an internal group whose subtree holds the
// glyphs, placed by the host through their group matrices. Every Update hands
// the masked settings down to the bevelled parts of the subtree, updates it
// and takes its box; every drawing, picking, mesh, real-time, high-quality
// and VRML request goes to the group. Simplify turns the paragraph into its
// group.
//
// Invariant: the text buffer always holds exactly the text size's bytes
// (property 155 resizes it, property 156 replaces it); the paragraph owns
// the internal group, whose owner link points back at it after an Update.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/cBevelPart.h"

constexpr int PROPERTY_PARAGRAPH_GROUP = 153;        // sizeof(void*)
constexpr int PROPERTY_PARAGRAPH_HOST1 = 154;        // 4
constexpr int PROPERTY_PARAGRAPH_TEXT_SIZE = 155;    // 4
constexpr int PROPERTY_PARAGRAPH_TEXT = 156;         // variable
constexpr int PROPERTY_PARAGRAPH_HOST2 = 157;        // 4
constexpr int PROPERTY_PARAGRAPH_MASK = 158;         // 36
constexpr int PROPERTY_PARAGRAPH_TEXSPACE_DUE = 159; // 4
constexpr int PROPERTY_PARAGRAPH_HOST3 = 160;        // 4

constexpr int32_t kParagraphKind = 26;
constexpr int32_t kParagraphVersion = 2;
constexpr float kParagraphDepth = 75.0f;
constexpr float kParagraphBevelSize = 20.0f;

class cParagraph : public cBevelPart {
    DECLARE_SERIAL(cParagraph)
  public:
    cParagraph(); // for creation by name and loading: no group until loaded
    explicit cParagraph(int hostWord);
    cParagraph(const cParagraph&) = delete;
    cParagraph& operator=(const cParagraph&) = delete;
    ~cParagraph() override;

    void Serialize(CArchive& ar) override;
    // 156 replaces the text (size 0 leaves none); 155 resizes it, new bytes
    // zero. A negative size is refused.
    int SetProperty(int id, const void* data, int size) override;
    // 156 copies at most the text and zero-fills the rest of the buffer.
    int GetProperty(int id, void* buffer, int size) override;
    int GetPropertySize(int id) override;
    // The settings handed down, the subtree updated and its undeformed box
    // taken; the first Update (or the next after 159 is set) gives the
    // glyphs their texture space. The paragraph's own profile is not rebuilt.
    void Update() override;
    cQLOobj* Duplicate() override { return nullptr; }
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    void* GetPropertyAddress(int id, int size) override;

    void DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4& normalMatrix) override;
    int HitTest(cFilmpack* view, const POINT& point, const Matrix4& matrix,
                const Matrix4& normalMatrix, cQLOobarray* results) override;
    bool HasOwnHitTest() const override { return true; }
    void DrawBounds(cFilmpack* view, const Matrix4& matrix, const Matrix4* normalMatrix,
                    int recurse, int top) override;
    void DrawBoundsCulled(cFilmpack* view, const Matrix4& matrix, const Matrix4* normalMatrix,
                          int recurse, int top) override;
    // Takes the group out, unlinks it and the holding group from this
    // paragraph, deletes the paragraph and answers the group.
    cQLOobj* Simplify() override;
    void ChangeMaterial(const MaterialChange& request, cMaterialRecord* record) override;
    BoundingBox* GetBBox() override;
    void SetLOD(int level) override;
    cPart* CreateMesh() override;
    RwlNodeRec* BuildSolid(cScene* scene, cGroup* latticeGroup) override;
    void ReleaseSolid() override;
    void UpdateSolid(RwlNodeRec* node, cScene* scene, int keep, cGroup* latticeGroup) override;
    void SubmitHQ(cScene* scene, cGroup* group, HQRenderTarget* render,
                  cGroup* latticeGroup) override;

    cGroup* GetInternalGroup() const { return m_pGlyphs; }
    BevelParams& GetCopyMask() { return m_mask; }
    const std::vector<uint8_t>& GetText() const { return m_text; }

  private:
    void ResizeText(int32_t size);

    cGroup* m_pGlyphs = nullptr; // owned: the glyph subtree
    int32_t m_nHost1 = 0;
    int32_t m_nTextSize = 0;
    int32_t m_nHost2 = 0;
    int32_t m_bTextureSpaceDue = 1;
    std::vector<uint8_t> m_text;
    int32_t m_nHost3 = 0;
    BevelParams m_mask;
};
