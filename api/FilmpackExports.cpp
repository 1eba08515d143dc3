// The film-pack (view) exports. A view is made by the export itself and is
// never recorded.
#include <new>

#include "api/ExportFrame.h"
#include "api/Handles.h"
#include "quilo20.h"
#include "scene/cFilmpack.h"

extern "C" {

// Null when no memory was obtained.
int32_t QLO_FilmpackCreate(QLOSESSION, QLOOBJECT* view) {
    return ExportFrame([&] { *view = ToHandle(new (std::nothrow) cFilmpack); });
}

// Draws nothing and fails at once.
int32_t QLO_FilmpackDrawSelectionHandles(QLOSESSION, QLOOBJECT, QLOOBJECT, QLOOBJECT) {
    return QLO_ERR_FAILED;
}

// The view forgets its shared real-time camera without giving the reference
// back; its next real-time render takes the camera again.
int32_t QLO_FilmpackCleanSolidCamera(QLOSESSION, QLOOBJECT view) {
    return ExportFrame([&] { FromHandle<cFilmpack>(view)->CleanSolidCamera(); });
}

} // extern "C"
