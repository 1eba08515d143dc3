// Fonts: creation from a description, text metrics and character widths.
#include "platform/win32/font_match.h"
#include "platform/win32/gdi_font_face.h"
#include "platform/win32/gdi_objects.h"

#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <utility>

namespace qlowin {
namespace {

// The cell height of a description with height 0.
constexpr int kDefaultCellHeight = 16;

// Unicode of the code points 0x80 to 0x9F of the Western code page.
constexpr uint16_t kWesternHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Font units of the cell (ascent plus descent) and of the average width.
struct FaceUnits {
    double ascent, descent, averageWidth, lineGap;
};

FaceUnits unitsOf(FT_Face face) {
    FaceUnits u{};
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        u.ascent = os2->usWinAscent;
        u.descent = os2->usWinDescent;
    } else {
        u.ascent = face->ascender;
        u.descent = -face->descender;
    }
    u.averageWidth = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : face->units_per_EM / 2.0;
    if (hhea) {
        // The platform's external leading: the line gap beyond the cell.
        const double hheaLine = double(hhea->Ascender) - hhea->Descender + hhea->Line_Gap;
        u.lineGap = std::max(0.0, hheaLine - (u.ascent + u.descent));
    }
    return u;
}

bool selectCharmap(FT_Face face, FT_Encoding encoding) {
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->encoding == encoding)
            return FT_Set_Charmap(face, face->charmaps[i]) == 0;
    return false;
}

// Pixels per unit of the face at its current size.
double xScaleOf(FT_Face face) {
    return double(face->size->metrics.x_scale) / 65536.0 / 64.0;
}
double yScaleOf(FT_Face face) {
    return double(face->size->metrics.y_scale) / 65536.0 / 64.0;
}

std::shared_ptr<FontObject> selectedFont(HDC handle) {
    auto dc = lookupDC(handle);
    return dc && dc->state.fontObject && dc->state.fontObject->face ? dc->state.fontObject
                                                                    : nullptr;
}

// Sets up a font on the face FreeType opened for the matched file.
std::shared_ptr<FontObject> setUpFont(std::shared_ptr<FontObject> font, const LOGFONTA& lf,
                                      const FontMatch& match) {
    FT_Face face = font->face.get();
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;
    font->logfont = lf;
    font->family = face->family_name ? face->family_name : "";
    const char* format = FT_Get_Font_Format(face);
    font->trueType = format && std::strcmp(format, "TrueType") == 0;

    // A symbol map serves the symbol set, and any set of a font that has
    // nothing else.
    const bool hasSymbolMap = match.symbol || selectCharmap(face, FT_ENCODING_MS_SYMBOL);
    if (hasSymbolMap &&
        (lf.lfCharSet == SYMBOL_CHARSET || !selectCharmap(face, FT_ENCODING_UNICODE)))
        font->symbolMap = selectCharmap(face, FT_ENCODING_MS_SYMBOL);
    else
        selectCharmap(face, FT_ENCODING_UNICODE);

    // Pixels per em: a negative height is the em itself, a positive one the
    // cell; a width asks for that average character width.
    const FaceUnits units = unitsOf(face);
    const double em = face->units_per_EM;
    const double cell = units.ascent + units.descent;
    double ppemY;
    if (lf.lfHeight < 0)
        ppemY = -double(lf.lfHeight);
    else
        ppemY = (lf.lfHeight > 0 ? lf.lfHeight : kDefaultCellHeight) * em / cell;
    double ppemX = ppemY;
    if (lf.lfWidth != 0) ppemX = std::fabs(double(lf.lfWidth)) * em / units.averageWidth;
    ppemX = std::min(ppemX, 16384.0);
    ppemY = std::min(ppemY, 16384.0);
    if (FT_Set_Char_Size(face, FT_F26Dot6(std::lround(ppemX * 64)),
                         FT_F26Dot6(std::lround(ppemY * 64)), 72, 72) != 0)
        return nullptr;

    const int asked = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
    font->emboldened = asked >= FW_SEMIBOLD && match.weight < FW_SEMIBOLD;
    font->weight = font->emboldened ? FW_BOLD : match.weight;
    font->slanted = lf.lfItalic && !match.italic;
    return font;
}

// Fonts made from descriptions, kept per description: matching sorts the
// installed fonts, which costs far more than a glyph, and a text asks for one
// description again and again. Fonts are not changed once set up, so handles
// of one description share one. A font file added later may change what a
// description matches, so adding one empties the cache.
//
// Invariant: every entry's font was set up from its key, and keys are
// normalised (the face name's bytes after its end are zero).
class FontCache {
  public:
    std::shared_ptr<FontObject> find(const LOGFONTA& key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_entries)
            if (std::memcmp(&entry.first, &key, sizeof key) == 0) return entry.second;
        return nullptr;
    }
    void add(const LOGFONTA& key, std::shared_ptr<FontObject> font) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_entries.size() >= kCapacity) m_entries.erase(m_entries.begin());
        m_entries.emplace_back(key, std::move(font));
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

  private:
    static constexpr size_t kCapacity = 64;
    std::mutex m_mutex;
    std::vector<std::pair<LOGFONTA, std::shared_ptr<FontObject>>> m_entries;
};

FontCache& fontCache() {
    static FontCache cache;
    return cache;
}

LOGFONTA normalisedKey(const LOGFONTA& lf) {
    LOGFONTA key;
    std::memset(&key, 0, sizeof key);
    std::memcpy(&key, &lf, offsetof(LOGFONTA, lfFaceName));
    std::memcpy(key.lfFaceName, lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    return key;
}

// A new font for the description, matched and opened.
std::shared_ptr<FontObject> openFont(const LOGFONTA& lf) {
    std::shared_ptr<FT_LibraryRec_> library = fontLibrary();
    FontMatch match;
    if (!library || !matchFont(lf, match)) return nullptr;
    FT_Face raw = nullptr;
    if (FT_New_Face(library.get(), match.file.c_str(), match.index, &raw) != 0) return nullptr;
    auto font = std::make_shared<FontObject>();
    font->library = library;
    font->face.reset(raw);
    return setUpFont(std::move(font), lf, match);
}

} // namespace

std::shared_ptr<FontObject> makeFont(const LOGFONTA& lf) {
    const LOGFONTA key = normalisedKey(lf);
    if (std::shared_ptr<FontObject> kept = fontCache().find(key)) return kept;
    std::shared_ptr<FontObject> font = openFont(key);
    if (font) fontCache().add(key, font);
    return font;
}

std::shared_ptr<FontObject> makeFontFromMemory(std::vector<FT_Byte> fileBytes, const LOGFONTA& lf) {
    std::shared_ptr<FT_LibraryRec_> library = fontLibrary();
    if (!library) return nullptr;
    auto font = std::make_shared<FontObject>();
    font->library = library;
    font->fileBytes = std::move(fileBytes);
    FT_Face raw = nullptr;
    if (FT_New_Memory_Face(library.get(), font->fileBytes.data(), FT_Long(font->fileBytes.size()),
                           0, &raw) != 0)
        return nullptr;
    font->face.reset(raw);
    FontMatch match;
    match.italic = (raw->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    match.weight = (raw->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? FW_BOLD : FW_NORMAL;
    return setUpFont(std::move(font), lf, match);
}

std::shared_ptr<FontObject> makeStockFont(bool system) {
    LOGFONTA lf{};
    if (system) {
        lf.lfHeight = 16;
        lf.lfWeight = FW_BOLD;
    } else {
        lf.lfHeight = -11;
        lf.lfWeight = FW_NORMAL;
    }
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // Not from the cache: the stock font is marked as a raster font.
    auto font = openFont(normalisedKey(lf));
    if (font) font->outlines = !system;
    return font;
}

FT_UInt glyphOf(const FontObject& font, UINT character) {
    FT_Face face = font.face.get();
    if (font.symbolMap) {
        // Symbol maps put their characters at 0xF000 and up, or at the codes.
        const FT_UInt glyph = FT_Get_Char_Index(face, character);
        if (glyph != 0 || character > 0xFF) return glyph;
        return FT_Get_Char_Index(face, 0xF000 + character);
    }
    FT_ULong code = character;
    if (character >= 0x80 && character <= 0x9F) code = kWesternHigh[character - 0x80];
    return FT_Get_Char_Index(face, code);
}

} // namespace qlowin

using namespace qlowin;

extern "C" HFONT CreateFontIndirectA(const LOGFONTA* description) {
    if (!description) return 0;
    auto font = makeFont(*description);
    return font ? issueHandle(HandleKind::Font, font) : 0;
}

extern "C" BOOL GetTextMetricsA(HDC handle, TEXTMETRICA* tm) {
    auto font = selectedFont(handle);
    if (!font || !tm) return FALSE;
    FT_Face face = font->face.get();
    const FaceUnits units = unitsOf(face);
    const double sx = xScaleOf(face), sy = yScaleOf(face);
    std::memset(tm, 0, sizeof *tm);
    tm->tmAscent = LONG(std::lround(units.ascent * sy));
    tm->tmDescent = LONG(std::lround(units.descent * sy));
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    tm->tmInternalLeading = tm->tmHeight - LONG(std::lround(face->units_per_EM * sy));
    tm->tmExternalLeading = LONG(std::lround(units.lineGap * sy));
    tm->tmAveCharWidth = LONG(std::lround(units.averageWidth * sx));
    tm->tmMaxCharWidth = LONG(std::lround(face->max_advance_width * sx));
    tm->tmWeight = font->weight;
    tm->tmOverhang = 0;
    tm->tmDigitizedAspectX = GetDeviceCaps(handle, LOGPIXELSX);
    tm->tmDigitizedAspectY = GetDeviceCaps(handle, LOGPIXELSY);
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = font->logfont.lfItalic ? 255 : 0;
    tm->tmUnderlined = font->logfont.lfUnderline ? 255 : 0;
    tm->tmStruckOut = font->logfont.lfStrikeOut ? 255 : 0;
    BYTE pitch = FT_IS_FIXED_WIDTH(face) ? FF_MODERN : TMPF_FIXED_PITCH;
    if (!FT_IS_FIXED_WIDTH(face))
        pitch |= font->family.find("Serif") != std::string::npos &&
                         font->family.find("Sans") == std::string::npos
                     ? FF_ROMAN
                     : FF_SWISS;
    if (font->outlines) pitch |= TMPF_VECTOR | (font->trueType ? TMPF_TRUETYPE : 0);
    tm->tmPitchAndFamily = pitch;
    const BYTE asked = font->logfont.lfCharSet;
    tm->tmCharSet =
        font->symbolMap
            ? BYTE(SYMBOL_CHARSET)
            : (asked == SYMBOL_CHARSET || asked == DEFAULT_CHARSET ? BYTE(ANSI_CHARSET) : asked);
    return TRUE;
}

extern "C" BOOL GetCharWidth32A(HDC handle, UINT first, UINT last, INT* widths) {
    auto font = selectedFont(handle);
    if (!font || !widths || last < first) return FALSE;
    FT_Face face = font->face.get();
    for (UINT c = first;; ++c) {
        FT_Fixed advance = 0;
        if (FT_Get_Advance(face, glyphOf(*font, c), FT_LOAD_NO_HINTING, &advance) != 0)
            return FALSE;
        // Advances are 16.16 pixels; an emboldened font is a pixel wider.
        widths[c - first] = INT((advance + 0x8000) >> 16) + (font->emboldened ? 1 : 0);
        if (c == last) break;
    }
    return TRUE;
}

extern "C" int GetTextFaceA(HDC handle, int count, char* name) {
    auto font = selectedFont(handle);
    if (!font) return 0;
    const int length = int(font->family.size());
    if (!name) return length + 1;
    if (count <= 0) return 0;
    const int copied = std::min(length, count - 1);
    std::memcpy(name, font->family.data(), size_t(copied));
    name[copied] = '\0';
    return copied + 1;
}

extern "C" int AddFontResourceA(const char* fileName) {
    if (!addFontFile(fileName)) return 0;
    fontCache().clear();
    return 1;
}
