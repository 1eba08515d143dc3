// Font matching through fontconfig.
#include "platform/win32/font_match.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>

namespace qlowin {
namespace {

// Turns a LOGFONTA into a fontconfig pattern, has fontconfig sort the installed fonts by closeness
// to it, and picks the first that passes the layer's own tests. Files added through addFontFile
// join the same current configuration, so later matches can find them. Both entry points load the
// configuration first and fail if that fails. The closers free the pattern and the font set on
// every return.
struct PatternCloser {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetCloser {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

// A name that fills the whole array has no terminator, so the length is bounded.
std::string faceNameOf(const LOGFONTA& lf) {
    return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
}

// The family asked for: the face name, else the generic family of the pitch
// and family byte.
std::string familyOf(const LOGFONTA& lf) {
    const std::string face = faceNameOf(lf);
    if (!face.empty()) return face;
    // The high four bits hold the family and the low two the pitch. Roman is tested first, so a
    // fixed-pitch roman request still gives serif.
    const int family = lf.lfPitchAndFamily & 0xF0;
    if (family == FF_ROMAN) return "serif";
    if (family == FF_MODERN || (lf.lfPitchAndFamily & 0x03) == FIXED_PITCH) return "monospace";
    return "sans-serif";
}

// fontconfig's configuration, loaded on first use and released at exit.
struct FontConfiguration {
    bool loaded = false;
    ~FontConfiguration() {
        if (loaded) FcFini();
    }
};
// Only success is remembered, so a failed load is tried again on the next call.
bool loadConfiguration() {
    static FontConfiguration c;
    if (!c.loaded) c.loaded = FcInit() != FcFalse;
    return c.loaded;
}

bool boolOf(FcPattern* p, const char* object, bool fallback) {
    FcBool b;
    return FcPatternGetBool(p, object, 0, &b) == FcResultMatch ? b != FcFalse : fallback;
}

} // namespace

// Writes to match only once a font is chosen; on false it is unchanged.
bool matchFont(const LOGFONTA& lf, FontMatch& match) {
    if (!loadConfiguration()) return false;
    std::unique_ptr<FcPattern, PatternCloser> pattern(FcPatternCreate());
    if (!pattern) return false;
    const std::string family = familyOf(lf);
    // Zero or less means no preference and becomes normal weight; values above 1000 are cut to
    // 1000, the top of the OpenType scale.
    const int weight = lf.lfWeight <= 0 ? FW_NORMAL : (lf.lfWeight > 1000 ? 1000 : lf.lfWeight);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    if (lf.lfCharSet == SYMBOL_CHARSET) FcPatternAddBool(pattern.get(), FC_SYMBOL, FcTrue);
    // fontconfig expects both substitutions before sorting: the first applies the configured
    // aliases and rules, the second fills in what is still unset.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());

    FcResult result;
    std::unique_ptr<FcFontSet, FontSetCloser> fonts(
        FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (!fonts) return false;

    // The sorted list is best first: take the first usable font whose symbol
    // map agrees with the character set, else the first usable font.
    const bool wantSymbol = lf.lfCharSet == SYMBOL_CHARSET;
    const bool trueTypeOnly = lf.lfOutPrecision == OUT_TT_ONLY_PRECIS;
    FcPattern* chosen = nullptr;
    FcPattern* firstUsable = nullptr;
    for (int i = 0; i < fonts->nfont && !chosen; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        // The pattern's outline entry only influences the order, so bitmap fonts can still be
        // listed and are skipped here. A font that does not state the property is skipped too.
        if (!boolOf(font, FC_OUTLINE, false)) continue;
        if (trueTypeOnly) {
            FcChar8* format = nullptr;
            if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
                std::strcmp(reinterpret_cast<const char*>(format), "TrueType") != 0)
                continue;
        }
        if (!firstUsable) firstUsable = font;
        if (boolOf(font, FC_SYMBOL, false) == wantSymbol) chosen = font;
    }
    if (!chosen) chosen = firstUsable;
    if (!chosen) return false;

    // chosen points into the font set, so the path is copied while fonts still owns it. The loop
    // has already made sure that there is one.
    FcChar8* file = nullptr;
    FcPatternGetString(chosen, FC_FILE, 0, &file);
    match.file = reinterpret_cast<const char*>(file);
    // These defaults stand where the font lacks the property.
    int index = 0, fontWeight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(chosen, FC_INDEX, 0, &index);
    FcPatternGetInteger(chosen, FC_WEIGHT, 0, &fontWeight);
    FcPatternGetInteger(chosen, FC_SLANT, 0, &slant);
    match.index = index;
    match.symbol = boolOf(chosen, FC_SYMBOL, false);
    match.italic = slant != FC_SLANT_ROMAN;
    match.weight = FcWeightToOpenType(fontWeight);
    return true;
}

bool addFontFile(const char* fileName) {
    if (!fileName || !loadConfiguration()) return false;
    return FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(fileName)) != FcFalse;
}

} // namespace qlowin
