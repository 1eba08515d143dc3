// The FreeType library of the process.
#include "platform/win32/gdi_font_face.h"

namespace qlowin {
namespace {
// Starts FreeType on first use and shares the one library, which is shut down when its last owner
// lets go.
struct FontEngine {
    std::shared_ptr<FT_LibraryRec_> library;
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

std::shared_ptr<FT_LibraryRec_> fontLibrary() {
    FontEngine& e = fontEngine();
    if (!e.tried) {
        // Set before the attempt, so a failed start is not repeated and later callers get null
        // too.
        e.tried = true;
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) == 0)
            e.library.reset(library, [](FT_Library l) { FT_Done_FreeType(l); });
    }
    return e.library;
}

} // namespace qlowin
