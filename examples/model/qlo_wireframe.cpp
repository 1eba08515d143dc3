// A sample host of the object model: it builds a standard scene with a
// camera, a white material 0 and three cubes, draws the wireframe into a
// memory bitmap through a view with a window, and writes the bitmap as a
// 24-bit BMP file.
//   qlo_wireframe [output.bmp]      (default: wireframe.bmp)
// It prints, for each cube, where the projection puts its centre.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/cQLOobarray.h"
#include "platform/classlib/CException.h"
#include "platform/win32/qlowin.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cMaterial.h"
#include "scene/cPart.h"
#include "scene/cScene.h"

namespace {
constexpr int kWidth = 320, kHeight = 240;

void Put16(std::FILE* f, uint32_t v) {
    std::fputc(static_cast<int>(v & 0xFF), f);
    std::fputc(static_cast<int>((v >> 8) & 0xFF), f);
}
void Put32(std::FILE* f, uint32_t v) {
    Put16(f, v & 0xFFFF);
    Put16(f, v >> 16);
}

// The surface as a bottom-up 24-bit BMP, field by field.
bool WriteBmp(const char* path, const QLOWIN_SURFACE& s) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const uint32_t rowBytes = (static_cast<uint32_t>(s.width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(s.height);
    std::fputc('B', f);
    std::fputc('M', f);
    Put32(f, 54 + imageBytes);
    Put32(f, 0);
    Put32(f, 54);
    Put32(f, 40);
    Put32(f, static_cast<uint32_t>(s.width));
    Put32(f, static_cast<uint32_t>(s.height));
    Put16(f, 1);
    Put16(f, 24);
    Put32(f, 0);
    Put32(f, imageBytes);
    Put32(f, 2835);
    Put32(f, 2835);
    Put32(f, 0);
    Put32(f, 0);
    std::vector<uint8_t> row(rowBytes, 0);
    for (int y = s.height - 1; y >= 0; --y) {
        const uint32_t* src = s.pixels + static_cast<size_t>(y) * static_cast<size_t>(s.stride / 4);
        for (int x = 0; x < s.width; ++x) {
            row[3 * x] = static_cast<uint8_t>(src[x] & 0xFF); // blue
            row[3 * x + 1] = static_cast<uint8_t>((src[x] >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<uint8_t>((src[x] >> 16) & 0xFF);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

int Run(const char* path) {
    cScene scene(1);
    scene.InitStandard();
    CObject* white = new cMaterial(nullptr);
    scene.GetMaterials()->Add(&white);
    const float offsets[3] = {-2.5f, 0.0f, 2.5f};
    for (float x : offsets) {
        auto* group = new cGroup(1);
        auto* part = new cPart(1);
        BoundingBox& box = *part->GetBBox();
        box.min = Vector3(x - 0.5f, -0.5f, -0.5f);
        box.max = Vector3(x + 0.5f, 0.5f, 0.5f);
        group->SetPart(part);
        scene.GetRootGroup()->AddChild(group);
    }
    scene.Update();
    scene.GetRootGroup()->UpdateBBox();

    cCamera camera(1);
    const Vector3 eye(1.0f, 1.5f, -8.0f);
    const float nearD = 1.0f;
    camera.SetProperty(PROPERTY_CAMERA_POSITION, &eye, 12);
    camera.SetProperty(PROPERTY_CAMERA_NEAR, &nearD, 4);

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "QuiloWireframeSample";
    RegisterClassA(&windowClass);
    const HWND window = CreateWindowExA(0, windowClass.lpszClassName, "wireframe", 0, 0, 0, kWidth,
                                        kHeight, 0, 0, 0, nullptr);
    const HDC dc = CreateCompatibleDC(0);
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
    const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);

    cFilmpack view;
    cCamera* held = &camera;
    const int32_t width = kWidth, height = kHeight, mode = 3;
    view.SetProperty(PROPERTY_VIEW_CAMERA, &held, static_cast<int>(sizeof held));
    view.SetProperty(PROPERTY_VIEW_WIDTH, &width, 4);
    view.SetProperty(PROPERTY_VIEW_HEIGHT, &height, 4);
    view.SetProperty(PROPERTY_VIEW_RENDER_MODE, &mode, 4);
    view.SetProperty(PROPERTY_VIEW_WINDOW, &window, 4);
    view.SetProperty(PROPERTY_VIEW_DC, &dc, 4);
    scene.Render(scene.GetRootGroup(), &view, 1);

    Matrix4 m, n;
    view.SetupProjection(m, n);
    for (float x : offsets) {
        Vector3 seen, screen;
        m.TransformPoint(Vector3(x, 0.0f, 0.0f), seen);
        view.ProjectPoint(seen, screen);
        std::printf("cube centre %.1f at pixel %d %d\n", static_cast<double>(x),
                    static_cast<int>(screen.x), static_cast<int>(screen.y));
    }
    // The near face's left edge of the middle cube, half-way up.
    Vector3 seen, screen;
    m.TransformPoint(Vector3(-0.5f, 0.0f, -0.5f), seen);
    view.ProjectPoint(seen, screen);
    std::printf("edge point at pixel %d %d\n", static_cast<int>(screen.x),
                static_cast<int>(screen.y));

    QLOWIN_SURFACE surface{};
    qlowinGetDCSurface(dc, &surface);
    const bool written = WriteBmp(path, surface);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DestroyWindow(window);
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    std::printf("wrote %s (%d x %d)\n", path, kWidth, kHeight);
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc > 1 ? argv[1] : "wireframe.bmp");
    } catch (CException* e) {
        std::fprintf(stderr, "the wireframe failed: %s\n", e->GetRuntimeClass()->m_lpszClassName);
        e->Delete();
        return 1;
    }
}
