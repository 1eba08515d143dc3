// The FreeType library of the process.
#include "platform/win32/gdi_font_face.h"

namespace qlowin {
namespace {
struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FontEngine {
    std::unique_ptr<FT_LibraryRec_, LibraryCloser> library;
    bool tried = false;
};
FontEngine& fontEngine() {
    static FontEngine e;
    return e;
}
} // namespace

void FaceCloser::operator()(FT_Face face) const {
    FT_Done_Face(face);
}

FT_Library fontLibrary() {
    FontEngine& e = fontEngine();
    if (!e.tried) {
        e.tried = true;
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) == 0) e.library.reset(library);
    }
    return e.library.get();
}

} // namespace qlowin
