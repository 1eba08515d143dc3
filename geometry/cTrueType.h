// An extrusion of one character of a font: it keeps the character code and
// the font description, and every Update asks the platform's font engine for
// the character's native outline at an em of 72 units, turns its quadratic
// splines into cubic contours and lets the extrusion build the solid.
//
// Invariant: the contours always come from the last Update (none before the
// first and after a load); the font record is the host's description except
// that Update has set its output precision to TrueType only and, for the
// symbol set, upright normal weight without underline or strike-out.
#pragma once

#include <cstdint>

#include "geometry/cExtrusion.h"
#include "platform/win32/win32_font.h"

constexpr int PROPERTY_TRUETYPE_CODE = 169; // 4
constexpr int PROPERTY_TRUETYPE_FONT = 170; // 60: a LOGFONTA

constexpr int32_t kTrueTypeKind = 25;
constexpr int32_t kTrueTypeVersion = 2;
// The em height the outlines are taken at.
constexpr int32_t kGlyphEmHeight = 72;

static_assert(sizeof(LOGFONTA) == 60, "the font record is stored as 60 bytes");

class cTrueType : public cExtrusion {
    DECLARE_SERIAL(cTrueType)
  public:
    cTrueType(); // for creation by name and loading
    // No contours yet, the code kept and a zero font; the texture box does
    // not follow the bounds, so the glyph keeps what its container gives it.
    explicit cTrueType(int code);
    cTrueType(const cTrueType&) = delete;
    cTrueType& operator=(const cTrueType&) = delete;
    ~cTrueType() override = default;

    void Serialize(CArchive& ar) override;
    // The outline of the code from the font, then the extrusion's update. A
    // character without outline (a blank) or an outline refused by the parse
    // leaves no contour array; the update then leaves an empty box.
    void Update() override;
    cQLOobj* Duplicate() override { return nullptr; }
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    void* GetPropertyAddress(int id, int size) override;
    cPart* CreateMesh() override { return cExtrusion::CreateMesh(); }

    int32_t GetCode() const { return m_nCode; }
    const LOGFONTA& GetFont() const { return m_font; }
    void SetFont(const LOGFONTA& font) { m_font = font; }

  private:
    // Reads the outline into a new contour array; false when there is none.
    bool ReadOutline();

    int32_t m_nCode = 0;
    LOGFONTA m_font{};
};
