// Glyphs: outlines from the font engine, the archive image with the old
// 50-byte font form, and the VRML wrapper lines.
#include "geometry/cTrueType.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/WriteVRMLLine.h"
#include "core/cQLOobarray.h"
#include "geometry/GlyphOutline.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "platform/win32/win32_gdi.h"

// Turns one character of a font into contours that the extrusion makes solid. Update puts an empty
// contour array in place, ReadOutline fills it from the platform's glyph data, and
// cExtrusion::Update then builds from whatever is left. Contours are derived data: storing
// detaches them while the base class writes, and loading drops them, so a loaded glyph needs an
// Update. Only the character code and the font record are kept in the archive, and the record's
// layout depends on the version read before it.
IMPLEMENT_SERIAL(cTrueType, cExtrusion, 100)

namespace {
constexpr int kFontRecordBytes = 60;
constexpr int kOldFontRecordBytes = 50;

// GDI objects of one outline request, released in reverse order.
class OutlineContext {
  public:
    // The destructor does not run when a constructor throws, so a failed device context must
    // delete the font by hand before throwing.
    explicit OutlineContext(const LOGFONTA& font) {
        m_font = CreateFontIndirectA(&font);
        if (!m_font) CMemoryException::Throw();
        m_dc = CreateCompatibleDC(0);
        if (!m_dc) {
            DeleteObject(m_font);
            CMemoryException::Throw();
        }
        m_previous = SelectObject(m_dc, m_font);
    }
    // The previous object is selected back first, because GDI does not delete a font that is still
    // selected into a device context.
    ~OutlineContext() {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_font);
        DeleteDC(m_dc);
    }
    // A copy would release the same handles twice.
    OutlineContext(const OutlineContext&) = delete;
    OutlineContext& operator=(const OutlineContext&) = delete;
    HDC dc() const { return m_dc; }

  private:
    HFONT m_font = 0;
    HDC m_dc = 0;
    HGDIOBJ m_previous = 0;
};

template <class T> std::vector<T> Buffer(size_t n) {
    // Running out of memory leaves as the class library's exception, the same kind OutlineContext
    // throws.
    try {
        return std::vector<T>(n);
    } catch (const std::bad_alloc&) {
        CMemoryException::Throw();
    }
}

MAT2 Identity() {
    MAT2 m{};
    m.eM11.value = 1;
    m.eM22.value = 1;
    return m;
}

void WriteFont(CArchive& ar, const LOGFONTA& f) {
    // The casts fix each value at 32 bits whatever the width of LONG. The order of the fields is
    // the archive format and must match ReadFont.
    ar << static_cast<int32_t>(f.lfHeight) << static_cast<int32_t>(f.lfWidth)
       << static_cast<int32_t>(f.lfEscapement) << static_cast<int32_t>(f.lfOrientation)
       << static_cast<int32_t>(f.lfWeight);
    ar << f.lfItalic << f.lfUnderline << f.lfStrikeOut << f.lfCharSet << f.lfOutPrecision
       << f.lfClipPrecision << f.lfQuality << f.lfPitchAndFamily;
    ar.Write(f.lfFaceName, LF_FACESIZE);
}

// The five values as Int (32 bits now, 16 bits in the old form) widened
// with their sign, the eight bytes and the face name. The old form's name is
// taken up to and including its end.
template <class Int> LOGFONTA ReadFont(CArchive& ar) {
    // Starts zeroed, because the old form copies only part of the face name and relies on the rest
    // being 0.
    LOGFONTA f{};
    Int v[5];
    for (Int& value : v)
        ar >> value;
    f.lfHeight = v[0];
    f.lfWidth = v[1];
    f.lfEscapement = v[2];
    f.lfOrientation = v[3];
    f.lfWeight = v[4];
    ar >> f.lfItalic >> f.lfUnderline >> f.lfStrikeOut >> f.lfCharSet >> f.lfOutPrecision >>
        f.lfClipPrecision >> f.lfQuality >> f.lfPitchAndFamily;
    char face[LF_FACESIZE];
    // All 32 bytes are read in both forms, so the archive stands at the right place for what
    // follows. For an old record holding "Arial", 5 bytes are then copied and the remaining 27
    // stay 0.
    ar.ReadExact(face, LF_FACESIZE);
    const bool old = sizeof(Int) == 2;
    std::memcpy(f.lfFaceName, face, old ? strnlen(face, LF_FACESIZE) : LF_FACESIZE);
    return f;
}
static_assert(5 * 2 + 8 + LF_FACESIZE == kOldFontRecordBytes, "the old font form");
static_assert(5 * 4 + 8 + LF_FACESIZE == kFontRecordBytes, "the font form");
} // namespace

// Construction
cTrueType::cTrueType() {
    m_nKind = kTrueTypeKind;
}

cTrueType::cTrueType(int code) : cExtrusion(0), m_nCode(code) {
    m_nKind = kTrueTypeKind;
    m_bTexBoxFollows = 0;
}

void* cTrueType::GetPropertyAddress(int id, int size) {
    // The base class has the first say on an id; the code and font are offered only when it
    // returns null.
    if (void* field = cExtrusion::GetPropertyAddress(id, size)) return field;
    if (id == PROPERTY_TRUETYPE_CODE) return size == 4 ? &m_nCode : nullptr;
    if (id == PROPERTY_TRUETYPE_FONT) return size == kFontRecordBytes ? &m_font : nullptr;
    return nullptr;
}

// Outline
bool cTrueType::ReadOutline() {
    // The em is asked at 72 units; only the height goes back afterwards.
    const LONG height = m_font.lfHeight;
    // A negative height asks GDI for the em height; a positive one would mean the cell height,
    // which includes internal leading.
    m_font.lfHeight = -kGlyphEmHeight;
    if (m_font.lfCharSet == SYMBOL_CHARSET) {
        m_font.lfItalic = 0;
        m_font.lfUnderline = 0;
        m_font.lfStrikeOut = 0;
        m_font.lfWeight = FW_NORMAL;
    }
    m_font.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    // The copy is taken between setting the em height and putting the host's height back, so it
    // alone carries the 72 units. The precision and symbol set changes stay in m_font.
    const LOGFONTA asked = m_font;
    m_font.lfHeight = height;

    OutlineContext context(asked);
    const MAT2 identity = Identity();
    GLYPHMETRICS metrics{};
    // The first call passes no buffer and returns only the byte count. A blank gives 0 and a
    // failure GDI_ERROR; both end here as "no outline".
    const DWORD size = GetGlyphOutlineA(context.dc(), static_cast<UINT>(m_nCode), GGO_NATIVE,
                                        &metrics, 0, nullptr, &identity);
    if (size == 0 || size == GDI_ERROR || static_cast<int32_t>(size) < 0) return false;
    std::vector<uint8_t> outline = Buffer<uint8_t>(size);
    if (GetGlyphOutlineA(context.dc(), static_cast<UINT>(m_nCode), GGO_NATIVE, &metrics, size,
                         outline.data(), &identity) != size)
        return false;
    // The buffers are sized from the byte count before parsing, one entry per point in each of the
    // three parallel arrays.
    const size_t capacity = static_cast<size_t>(GlyphOutlineCapacity(size));
    std::vector<float> x = Buffer<float>(capacity), y = Buffer<float>(capacity);
    std::vector<int32_t> kinds = Buffer<int32_t>(capacity);
    int points = 0, contours = 0;
    if (!ParseGlyphOutline(outline.data(), size, x.data(), y.data(), kinds.data(), points,
                           contours))
        return false;
    // The contour array is touched only once the parse has succeeded, so a refused outline leaves
    // no partial contours.
    BuildGlyphContours(*GetContours(), x.data(), y.data(), kinds.data(), points, contours);
    return true;
}

void cTrueType::Update() {
    // The array must be in place before ReadOutline, which writes into it through GetContours.
    SetContours(new cQLOobarray(1));
    bool read = false;
    try {
        read = ReadOutline();
    } catch (...) {
        // An exception must not leave an empty or half-filled array behind; the extrusion's update
        // is skipped in that case.
        DeleteContours();
        throw;
    }
    if (!read) DeleteContours();
    cExtrusion::Update();
}

void cTrueType::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    std::string line;
    WriteVRMLLine(file, indent, line, "# true type begin \n");
    cExtrusion::OutputVRML(file, indent, context);
    WriteVRMLLine(file, indent, line, "# true type end\n");
}

// Archive image: the extrusion's image without contours, version 2, the
// code and the 60-byte font. Version 1 held the 50-byte 16-bit form.
void cTrueType::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The contours are taken off the object so that the base class writes none, and both the
        // normal and the throwing path put them back. Without that, saving would strip the glyph
        // on screen.
        cQLOobarray* contours = ReleaseContours();
        try {
            cExtrusion::Serialize(ar);
        } catch (...) {
            SetContours(contours);
            throw;
        }
        SetContours(contours);
        ar << kTrueTypeVersion << m_nCode;
        WriteFont(ar, m_font);
        return;
    }
    cExtrusion::Serialize(ar);
    // Contours the base class may have read are discarded; the next Update makes them from the
    // font.
    DeleteContours();
    int32_t version = 0, code = 0;
    ar >> version >> code;
    // Version 1 selects the 16-bit form and any other number the 32-bit one. Code and font go into
    // locals first, so a read that throws here leaves both members as they were.
    const LOGFONTA font = version == 1 ? ReadFont<int16_t>(ar) : ReadFont<int32_t>(ar);
    m_nCode = code;
    m_font = font;
}
