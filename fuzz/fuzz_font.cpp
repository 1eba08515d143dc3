// A font file from arbitrary bytes, opened by FreeType through the GDI
// layer as if font matching had chosen it, selected into a memory device
// context and asked for its metrics, character widths and the native
// outlines of some characters and glyphs, each walked polygon by polygon
// within the bytes the layer answered. The first byte picks the height and
// the weight and slant asked for (so that made-up bold and italic run too).
// The seeds are a two-glyph TrueType font written table by table by hand (a
// triangle for 'A', two contours with control points for 'g'), after that
// first byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/gdi_font_face.h"
#include "platform/win32/handle_table.h"
#include "platform/win32/qlowin.h"

using namespace qlowin;

namespace {

// Walks a native outline: every polygon and curve record inside the bytes.
void walkOutline(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < sizeof(TTPOLYGONHEADER)) std::abort();
        TTPOLYGONHEADER header;
        std::memcpy(&header, bytes.data() + at, sizeof header);
        if (header.cb < sizeof header || header.cb > bytes.size() - at) std::abort();
        size_t curve = at + sizeof header;
        const size_t end = at + header.cb;
        while (curve < end) {
            if (end - curve < 4) std::abort();
            uint16_t count;
            std::memcpy(&count, bytes.data() + curve + 2, 2);
            if (count == 0 || (end - curve - 4) / sizeof(POINTFX) < count) std::abort();
            curve += 4 + size_t(count) * sizeof(POINTFX);
        }
        at = end;
    }
}

void outline(HDC dc, UINT code, UINT format, const MAT2& transform) {
    GLYPHMETRICS metrics;
    if ((format & 3) == GGO_METRICS) {
        GetGlyphOutlineA(dc, code, format, &metrics, 0, nullptr, &transform);
        return;
    }
    const DWORD size = GetGlyphOutlineA(dc, code, format, &metrics, 0, nullptr, &transform);
    if (size == GDI_ERROR || size == 0 || size > (1u << 24)) return;
    std::vector<uint8_t> bytes(size);
    if (GetGlyphOutlineA(dc, code, format, &metrics, size, bytes.data(), &transform) != size)
        std::abort();
    walkOutline(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    LOGFONTA description{};
    description.lfHeight = (data[0] & 0x40) ? -int(data[0] & 0x3F) - 1 : int(data[0] & 0x3F) * 3;
    description.lfWeight = (data[0] & 0x80) ? FW_BOLD : FW_NORMAL;
    description.lfItalic = (data[0] & 0x01) ? 1 : 0;
    std::shared_ptr<FontObject> font =
        makeFontFromMemory(std::vector<FT_Byte>(data + 1, data + size), description);
    if (!font) return 0;
    const HFONT handle = issueHandle(HandleKind::Font, font);
    font.reset();
    const HDC dc = CreateCompatibleDC(0);
    const HGDIOBJ previous = SelectObject(dc, handle);

    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    INT widths[96];
    GetCharWidth32A(dc, 32, 127, widths);
    char face[64];
    GetTextFaceA(dc, sizeof face, face);
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    const MAT2 skewed = {{0, 2}, {0x8000, 0}, {0, -1}, {0x4000, 1}};
    for (UINT code : {UINT('A'), UINT('g'), UINT(' '), UINT(0x20AC), UINT(0xF041)}) {
        outline(dc, code, GGO_NATIVE, identity);
        outline(dc, code, GGO_METRICS, skewed);
    }
    for (UINT glyph = 0; glyph < 8; ++glyph)
        outline(dc, glyph, GGO_NATIVE | GGO_GLYPH_INDEX, skewed);

    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(handle);
    return 0;
}
