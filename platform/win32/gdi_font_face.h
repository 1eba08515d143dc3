// Font objects: a matched font file opened with FreeType at the size the
// description asks for. Internal to the layer.
// Defined in font_engine.cpp and gdi_font.cpp.
#pragma once

#include <ft2build.h>

#include "platform/win32/win32_font.h"
#include FT_FREETYPE_H

#include <memory>
#include <string>
#include <vector>

namespace qlowin {

struct FaceCloser {
    void operator()(FT_Face face) const;
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceCloser>;

// The process's FreeType library, opened on first use; null when it fails.
// Every face keeps it open, so that faces that outlive the library's own
// record at exit close before it.
std::shared_ptr<FT_LibraryRec_> fontLibrary();

struct FontObject {
    LOGFONTA logfont{};
    bool outlines = true; // false for the stock system font, a raster font
    std::shared_ptr<FT_LibraryRec_> library;
    std::vector<FT_Byte> fileBytes; // a font read from memory: its file, kept while the face is
    FacePtr face;
    bool symbolMap = false; // characters are looked up in a symbol map
    bool trueType = false;
    bool emboldened = false; // bold asked of a font that is not
    bool slanted = false;    // italic asked of a font that is not
    int weight = FW_NORMAL;
    std::string family;
};

// A font for the description, or null when no installed font can be opened.
std::shared_ptr<FontObject> makeFont(const LOGFONTA& description);
// A font for the description from the bytes of a font file (face 0), as if
// matching had chosen that file; null when FreeType refuses it.
std::shared_ptr<FontObject> makeFontFromMemory(std::vector<FT_Byte> fileBytes,
                                               const LOGFONTA& description);
// The stock system font (a raster font: metrics but no outlines) or the
// default GUI font.
std::shared_ptr<FontObject> makeStockFont(bool system);
// The glyph of a character code in the font (0, the missing glyph, if none).
FT_UInt glyphOf(const FontObject& font, UINT character);

} // namespace qlowin
