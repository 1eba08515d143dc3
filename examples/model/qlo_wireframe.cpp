// A sample host of the object model: it builds a standard scene with a
// camera, a white material 0, a light and three cubes, draws the wireframe
// into a memory bitmap through a view with a window and writes the bitmap as
// a 24-bit BMP file; then it renders the same scene in real time into memory
// (render mode 5) and writes the packed bitmap the view hands over as a
// second BMP file.
//   qlo_wireframe [wireframe.bmp [solid.bmp]]   (default: solid.bmp beside the first)
// It prints, for each cube, where the projection puts its centre.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/cQLOobarray.h"
#include "platform/classlib/CException.h"
#include "platform/win32/qlowin.h"
#include "quilo20.h"
#include "scene/SolidBoxNode.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cLight.h"
#include "scene/cMaterial.h"
#include "scene/cPart.h"
#include "scene/cScene.h"

namespace {
constexpr int kWidth = 320, kHeight = 240;
constexpr int32_t kDeviceMode = 16; // of the session: 1 hands real-time images over in memory

// A cube the size of its box: its edges in wireframes, its faces in real time
// (a mesh builds its faces the same way).
class BoxPart : public cPart {
  public:
    BoxPart() : cPart(1) {}
    RwlNodeRec* BuildSolid(cScene* scene, cGroup*) override {
        cMaterial* material = scene->GetMaterial(m_nMaterialId);
        return CreateSolidBoxNode(m_bbox, material ? material->GetSolidMaterial() : nullptr);
    }
};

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

// A packed bitmap (information header, colour table, rows) as a BMP file.
bool WritePackedBmp(const char* path, const uint8_t* packed, size_t size) {
    uint32_t header = 0, colours = 0;
    for (int i = 3; i >= 0; --i) {
        header = header << 8 | packed[i];
        colours = colours << 8 | packed[32 + i];
    }
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fputc('B', f);
    std::fputc('M', f);
    Put32(f, static_cast<uint32_t>(14 + size));
    Put32(f, 0);
    Put32(f, 14 + header + 4 * colours);
    std::fwrite(packed, 1, size, f);
    return std::fclose(f) == 0;
}

// The three cubes, lit from behind the eye, in a standard scene.
void BuildScene(cScene& scene, const float (&offsets)[3]) {
    scene.InitStandard();
    auto* white = new cMaterial(nullptr);
    SurfaceRecord surface = white->GetSurface();
    surface.red = surface.green = surface.blue = 1.0f;
    surface.ambient = 0.25f;
    surface.diffuse = 0.75f;
    surface.specular = 0.0f;
    white->SetSurface(surface);
    CObject* material = white;
    scene.GetMaterials()->Add(&material);
    for (float x : offsets) {
        auto* group = new cGroup(1);
        auto* part = new BoxPart;
        BoundingBox& box = *part->GetBBox();
        box.min = Vector3(x - 0.5f, -0.5f, -0.5f);
        box.max = Vector3(x + 0.5f, 0.5f, 0.5f);
        group->SetPart(part);
        scene.GetRootGroup()->AddChild(group);
    }
    LightRecord sun{};
    sun.SetInt(light_field::kType, LIGHT_INFINITE);
    const float direction[3] = {0.3f, -0.5f, -1.0f};
    for (unsigned i = 0; i < 3; ++i) {
        sun.SetFloat(light_field::kColour + 4 * i, 1.0f);
        sun.SetFloat(light_field::kInfiniteDirection + 4 * i, direction[i]);
    }
    scene.GetRootGroup()->AddLight(new cLight(sun));
    scene.Update();
    scene.GetRootGroup()->UpdateBBox();
}

int Draw(const char* wirePath, const char* solidPath) {
    cScene scene(1);
    const float offsets[3] = {-2.5f, 0.0f, 2.5f};
    BuildScene(scene, offsets);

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
    const int32_t width = kWidth, height = kHeight, wire = 3, solid = 5;
    view.SetProperty(PROPERTY_VIEW_CAMERA, &held, static_cast<int>(sizeof held));
    view.SetProperty(PROPERTY_VIEW_WIDTH, &width, 4);
    view.SetProperty(PROPERTY_VIEW_HEIGHT, &height, 4);
    view.SetProperty(PROPERTY_VIEW_RENDER_MODE, &wire, 4);
    view.SetProperty(PROPERTY_VIEW_WINDOW, &window, 4);
    view.SetProperty(PROPERTY_VIEW_DC, &dc, 4);
    // Square pixels: the field of view spans the height, as in real time.
    const float aspect[2] = {float(kWidth), float(kHeight)};
    view.SetProperty(PROPERTY_VIEW_ASPECT_X, &aspect[0], 4);
    view.SetProperty(PROPERTY_VIEW_ASPECT_Y, &aspect[1], 4);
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
    const bool wireWritten = WriteBmp(wirePath, surface);

    // The same scene in real time: the packed bitmap is left in the view,
    // and is the host's to free.
    view.SetProperty(PROPERTY_VIEW_RENDER_MODE, &solid, 4);
    scene.Render(scene.GetRootGroup(), &view, 0);
    bool solidWritten = false;
    if (const HGLOBAL block = view.GetMemoryBlock()) {
        solidWritten = WritePackedBmp(solidPath, static_cast<const uint8_t*>(GlobalLock(block)),
                                      GlobalSize(block));
        GlobalUnlock(block);
        GlobalFree(block);
    }

    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DestroyWindow(window);
    for (const auto& [written, path] :
         {std::pair{wireWritten, wirePath}, {solidWritten, solidPath}}) {
        if (!written) {
            std::fprintf(stderr, "cannot write %s\n", path);
            return 1;
        }
        std::printf("wrote %s (%d x %d)\n", path, kWidth, kHeight);
    }
    return 0;
}

// The real-time camera is as large as the screen: this headless screen is
// made the picture's size. A session opens the real-time engine, asked to
// hand its images over in memory; the scene's objects go before it finishes.
int Run(const char* wirePath, const char* solidPath) {
    qlowinSetScreenSize(kWidth, kHeight);
    QLOSESSION session = nullptr;
    if (QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0) != QLO_OK) {
        std::fprintf(stderr, "no session\n");
        return 1;
    }
    const int32_t inMemory = 1;
    QLO_ObjectSetProperty(session, session, kDeviceMode, &inMemory, 4);
    int status = 1;
    try {
        status = Draw(wirePath, solidPath);
    } catch (CException* e) {
        std::fprintf(stderr, "the sample failed: %s\n", e->GetRuntimeClass()->m_lpszClassName);
        e->Delete();
    }
    QLO_CameraDestroySolid(session);
    QLO_SessionFinish(session);
    return status;
}
} // namespace

int main(int argc, char** argv) {
    const std::string wirePath = argc > 1 ? argv[1] : "wireframe.bmp";
    std::string solidPath = argc > 2 ? argv[2] : "";
    if (solidPath.empty()) {
        const size_t slash = wirePath.rfind('/');
        solidPath = (slash == std::string::npos ? std::string() : wirePath.substr(0, slash + 1)) +
                    "solid.bmp";
    }
    return Run(wirePath.c_str(), solidPath.c_str());
}
