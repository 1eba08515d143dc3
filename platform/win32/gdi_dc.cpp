// Device contexts: creation, saved states and object selection.
#include <strings.h>

#include "platform/win32/gdi_objects.h"
#include "platform/win32/gdi_screen.h"

namespace qlowin {
namespace {

// A new DC holds the black pen, the white brush and the system font.
DCState defaultState() {
    // Each handle is stored with the object it names, because the object must stay usable after
    // its handle is deleted. The bitmap is left unset here; CreateCompatibleDC adds one, while a
    // display DC goes without.
    DCState s;
    s.pen = GetStockObject(BLACK_PEN);
    s.penObject = lookup<PenObject>(s.pen, HandleKind::Pen);
    s.brush = GetStockObject(WHITE_BRUSH);
    s.brushObject = lookup<BrushObject>(s.brush, HandleKind::Brush);
    s.font = GetStockObject(SYSTEM_FONT);
    s.fontObject = lookup<FontObject>(s.font, HandleKind::Font);
    return s;
}

HDC issueDC(std::shared_ptr<DeviceContext> dc) {
    return issueHandle(HandleKind::DeviceContext, std::move(dc));
}

// Moves a bitmap's selection into the DC; false when another DC holds it.
bool takeBitmap(DeviceContext& dc, HDC handle, HBITMAP bitmap,
                const std::shared_ptr<BitmapObject>& object) {
    const bool stock = isStockObject(bitmap);
    // The refusal comes before any change, so a failed call leaves both the DC and the bitmap as
    // they were. Selecting a bitmap again into the DC that already holds it passes.
    if (!stock && object->selectedInto != 0 && object->selectedInto != handle) return false;
    // The old bitmap is unmarked before the new one is marked. When both are the same bitmap, the
    // reverse order would leave it with no holder recorded, and DeleteObject would then accept it
    // while still selected.
    if (dc.state.bitmapObject && !isStockObject(dc.state.bitmap))
        dc.state.bitmapObject->selectedInto = 0;
    // Stock bitmaps carry no holder, which lets several DCs have the same one selected at once.
    if (!stock) object->selectedInto = handle;
    dc.state.bitmap = bitmap;
    dc.state.bitmapObject = object;
    return true;
}

} // namespace
} // namespace qlowin

using namespace qlowin;

// The reference DC is ignored: the new memory DC starts with the stock bitmap whatever is passed.
extern "C" HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_shared<DeviceContext>();
    dc->state = defaultState();
    dc->state.bitmap = stockBitmap();
    dc->state.bitmapObject = lookup<BitmapObject>(dc->state.bitmap, HandleKind::Bitmap);
    return issueDC(std::move(dc));
}

extern "C" HDC CreateDCA(const char* driver, const char*, const char*, const void*) {
    // The driver name is matched without regard to case; a null or different name yields 0.
    if (!driver || strcasecmp(driver, "DISPLAY") != 0) return 0;
    auto dc = std::make_shared<DeviceContext>();
    dc->display = true;
    dc->screen = headlessScreen();
    dc->state = defaultState();
    return issueDC(std::move(dc));
}

extern "C" BOOL DeleteDC(HDC handle) {
    auto dc = lookupDC(handle);
    if (!dc) return FALSE;
    // Unmarking the bitmap lets it be deleted or selected elsewhere once this DC is gone. The
    // comparison with the handle leaves alone a mark that belongs to another DC, and a stock
    // bitmap, which has none.
    if (dc->state.bitmapObject && dc->state.bitmapObject->selectedInto == handle)
        dc->state.bitmapObject->selectedInto = 0;
    releaseHandle(handle, HandleKind::DeviceContext);
    return TRUE;
}

// Saved states
extern "C" int SaveDC(HDC handle) {
    auto dc = lookupDC(handle);
    if (!dc) return 0;
    // The whole state is copied, and the new depth of the stack is the level RestoreDC accepts,
    // counting from 1.
    dc->saved.push_back(dc->state);
    return int(dc->saved.size());
}

extern "C" BOOL RestoreDC(HDC handle, int savedDC) {
    auto dc = lookupDC(handle);
    if (!dc) return FALSE;
    const int count = int(dc->saved.size());
    // Negative values count back from the newest state: with 3 saved, -1 gives level 3 and -3
    // gives level 1. Both 0 and -4 end up as level 0 and are rejected below.
    const int level = savedDC < 0 ? count + 1 + savedDC : savedDC;
    if (level < 1 || level > count) return FALSE;
    // Copied out first, because the resize drops this level along with every later one.
    DCState restored = dc->saved[size_t(level - 1)];
    dc->saved.resize(size_t(level - 1));
    // The saved bitmap comes back only when no other DC has taken it since.
    const HBITMAP currentBitmap = dc->state.bitmap;
    // The current bitmap is put into the restored state for now, so that takeBitmap sees the real
    // selection and can clear its mark. Assigning the saved bitmap directly would leave the
    // current one marked as selected.
    const auto currentBitmapObject = dc->state.bitmapObject;
    const HBITMAP savedBitmap = restored.bitmap;
    const auto savedBitmapObject = restored.bitmapObject;
    restored.bitmap = currentBitmap;
    restored.bitmapObject = currentBitmapObject;
    dc->state = restored;
    // If another DC holds the saved bitmap, takeBitmap refuses and the current one stays; the rest
    // of the state is still restored and the call succeeds.
    if (!dc->display && savedBitmapObject && savedBitmap != currentBitmap)
        takeBitmap(*dc, handle, savedBitmap, savedBitmapObject);
    return TRUE;
}

// Selection
extern "C" HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    auto dc = lookupDC(handle);
    if (!dc) return 0;
    DCState& s = dc->state;
    // The kind of the handle alone decides which slot is replaced. The previous handle is returned
    // so that the caller can select it back.
    switch (handleKind(object)) {
    case HandleKind::Pen: {
        const HGDIOBJ previous = s.pen;
        s.penObject = lookup<PenObject>(object, HandleKind::Pen);
        s.pen = object;
        return previous;
    }
    case HandleKind::Brush: {
        const HGDIOBJ previous = s.brush;
        s.brushObject = lookup<BrushObject>(object, HandleKind::Brush);
        s.brush = object;
        return previous;
    }
    case HandleKind::Font: {
        const HGDIOBJ previous = s.font;
        s.fontObject = lookup<FontObject>(object, HandleKind::Font);
        s.font = object;
        return previous;
    }
    case HandleKind::Bitmap: {
        // A display DC draws on its screen surface, so it takes no bitmap.
        if (dc->display) return 0;
        const HGDIOBJ previous = s.bitmap;
        if (!takeBitmap(*dc, handle, object, lookup<BitmapObject>(object, HandleKind::Bitmap)))
            return 0;
        return previous;
    }
    default:
        return 0;
    }
}

extern "C" HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
    auto dc = lookupDC(handle);
    if (!dc) return 0;
    switch (type) {
    case OBJ_PEN:
        return dc->state.pen;
    case OBJ_BRUSH:
        return dc->state.brush;
    case OBJ_FONT:
        return dc->state.font;
    case OBJ_BITMAP:
        return dc->state.bitmap;
    default:
        return 0;
    }
}

// Deleting pens, brushes, fonts and bitmaps. A DC that still holds a deleted
// pen, brush or font keeps drawing with it; a bitmap selected into a DC
// cannot be deleted.
extern "C" BOOL DeleteObject(HGDIOBJ object) {
    const HandleKind kind = handleKind(object);
    switch (kind) {
    case HandleKind::Pen:
    case HandleKind::Brush:
    case HandleKind::Font:
        break;
    case HandleKind::Bitmap: {
        auto bitmap = lookup<BitmapObject>(object, kind);
        // The mark set by takeBitmap is what blocks the deletion; the caller has to select another
        // bitmap or delete the DC first.
        if (bitmap->selectedInto != 0 && !isStockObject(object)) return FALSE;
        break;
    }
    default:
        return FALSE;
    }
    // Stock objects report success but are kept, since every new DC selects them.
    if (isStockObject(object)) return TRUE;
    return releaseHandle(object, kind) ? TRUE : FALSE;
}

extern "C" DWORD GetObjectType(HGDIOBJ object) {
    switch (handleKind(object)) {
    case HandleKind::Pen:
        return OBJ_PEN;
    case HandleKind::Brush:
        return OBJ_BRUSH;
    case HandleKind::Font:
        return OBJ_FONT;
    case HandleKind::Bitmap:
        return OBJ_BITMAP;
    case HandleKind::EnhMetaFile:
        return OBJ_ENHMETAFILE;
    case HandleKind::DeviceContext:
        // The lookup needs no null check because handleKind has just identified the handle as a
        // DC.
        return lookupDC(object)->display ? OBJ_DC : OBJ_MEMDC;
    default:
        return 0;
    }
}

extern "C" BOOL qlowinGetDCSurface(HDC handle, QLOWIN_SURFACE* out) {
    auto dc = lookupDC(handle);
    Surface* surface = dc ? dc->surface() : nullptr;
    if (!surface || !out) return FALSE;
    // This points into the surface's own storage rather than a copy, so writes through it change
    // the surface.
    out->pixels = surface->pixels.data();
    out->width = surface->width;
    out->height = surface->height;
    // The stride is in bytes at 4 per pixel, so a 640-pixel row takes 2560.
    out->stride = surface->width * 4;
    return TRUE;
}
