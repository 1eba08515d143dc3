// Matching a font description to an installed font file through fontconfig.
// Internal to the layer.
#pragma once

#include <string>

#include "platform/win32/win32_font.h"

namespace qlowin {

struct FontMatch {
    std::string file;
    int index = 0;
    bool symbol = false; // the font has a symbol character map
    bool italic = false;
    int weight = FW_NORMAL;
};

// The best installed outline font: by face name (or the family the pitch and
// family byte names), weight and slant; TrueType only for OUT_TT_ONLY_PRECIS;
// the symbol character set prefers a font with a symbol map and any other
// set prefers one without, falling back to the best font when none fits.
bool matchFont(const LOGFONTA& description, FontMatch& match);

// Adds a font file to the fonts matched; answers whether it was taken.
bool addFontFile(const char* fileName);

} // namespace qlowin
