// Whole frames through the scanline renderer: a part that hands over a
// triangle-mesh square, seen through a view camera, rendered into output
// pixmaps in the modes a host uses.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BridgeFixture.h"
#include "core/cQLOobarray.h"
#include "image/cPixmap.h"
#include "image/cZEB_Exception.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/createRenderer.h"
#include "renderer/system/CountedMemoryTest.h"
#include "scene/HQRenderTarget.h"
#include "scene/HQVertexChannels.h"
#include "scene/ShaderNodeRecord.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cMaterial.h"
#include "scene/cScene.h"
#include "scene/cSimpleMaterial.h"

using namespace bridge_test;

namespace {
// A square of side 2h at z = 0 facing -z, as one triangle mesh wound the
// renderer's front-facing way as seen from -z.
class SquarePart : public TestPart {
  public:
    // The box gets a small thickness in z although the square is flat. The material number is the
    // position in the scene's material list.
    SquarePart(float h, int32_t material) : TestPart(Box(-h, -h, -0.1f, h, h, 0.1f)), m_h(h) {
        m_nMaterialId = material;
        // The callback keeps this pointer, so a copied part would still draw through the original.
        emit = [this](HQRenderTarget* render) { Emit(render); };
    }

  private:
    void Emit(HQRenderTarget* render) {
        int32_t map[30];
        int32_t format = 0;
        // The call fills map with the place of each channel inside a vertex: entries 0 to 2 are
        // the position and 4 to 6 the normal. The last two arguments ask for two triangles and
        // four vertices.
        MeshData* mesh = NewHQTriangleList(render, m_nMaterialId, map, format, 2, 4);
        // A failed ASSERT leaves Emit alone; the render that called it goes on.
        ASSERT_NE(mesh, nullptr);
        const float corners[4][2] = {{-m_h, -m_h}, {m_h, -m_h}, {m_h, m_h}, {-m_h, m_h}};
        for (int v = 0; v < 4; ++v) {
            // Vertices are floatsPerVertex apart, which may be more than the six floats written
            // here.
            float* p = mesh->vertices + v * mesh->floatsPerVertex;
            p[map[0]] = corners[v][0], p[map[1]] = corners[v][1], p[map[2]] = 0.0f;
            p[map[4]] = 0.0f, p[map[5]] = 0.0f, p[map[6]] = -1.0f;
        }
        // For the triangle 0, 2, 1 the edges (2h, 2h) and (2h, 0) have a cross product with z =
        // -4h², pointing to -z like the vertex normals. The order 0, 1, 2 would turn the face away
        // from the camera.
        const int32_t indices[6] = {0, 2, 1, 0, 3, 2};
        std::copy(indices, indices + 6, mesh->indices);
        Renderer* r = render->GetRenderer();
        LibContext* context = nullptr;
        ASSERT_EQ(getLibContext(r, &context), 0);
        Prim* prim = nullptr;
        ASSERT_EQ(createPrim(context, &prim, mesh, PRIM_TRIMESH), 0);
        // The shadow flags and the number are put on the primitive before addPrim hands it to the
        // renderer.
        SetPrimShadowFlags(this, prim);
        render->NumberPrim(prim);
        ThrowRenderError(r->addPrim(r, prim, nullptr));
    }
    float m_h;
};

// Whether a depth renderer of its own is registered: the base one carries
// no type data.
bool DepthRendererIsBuilt() {
    // A throwaway context and a 4 by 4 renderer are enough to find out. Failing to create either
    // counts as not built.
    LibContext* context = nullptr;
    if (createLibContext(&context, nullptr) != 0) return false;
    OutputSpec outSpec{};
    outSpec.width = outSpec.height = 4;
    outSpec.pixelAspectX = outSpec.pixelAspectY = 1.0f;
    Renderer* r = nullptr;
    bool built = false;
    if (createRenderer(context, RENDERER_DEPTH, &r, nullptr, &outSpec, nullptr, nullptr, "") == 0) {
        built = r->typeData != nullptr;
        // The renderer goes first, since it was created from the context destroyed below.
        r->header.destroy(&r->header);
    }
    destroyLibContext(context);
    return built;
}

cMaterial* NewFlat(float r, float g, float b) {
    ShaderNodeRecord record;
    record.SetInt(ShaderNodeRecord::kType, NODE_FLAT);
    // The offsets are in bytes, four apart, for red, green, blue and a last value of 1. The record
    // dies when the function returns, so the material has to take its values during construction.
    record.SetFloat(40, r);
    record.SetFloat(44, g);
    record.SetFloat(48, b);
    record.SetFloat(52, 1.0f);
    return new cMaterial(&record);
}

class RealFrame : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        scene_.reset(NewScene());
        // The order of adding fixes the ids the tests pass to SquarePart: 0 is flat red and 1 is
        // Phong green.
        for (cMaterial* m : {NewFlat(1, 0, 0), NewPhong(0, 0.8f, 0)}) {
            // Add wants the address of a CObject pointer, and the address of a cMaterial pointer
            // does not convert to that, hence the extra variable.
            CObject* o = m;
            scene_->GetMaterials()->Add(&o);
        }
        // The camera sits on the side the square faces. At distance 10 half the 40 degree view
        // spans about 3.6 units, so a square of half side 1 covers the centre and leaves the
        // corners to the background.
        const float eye[3] = {0, 0, -10}, target[3] = {0, 0, 0}, fov = 40.0f, nearDist = 1.0f;
        camera_.SetProperty(PROPERTY_CAMERA_NEAR, &nearDist, 4);
        camera_.SetProperty(PROPERTY_CAMERA_POSITION, eye, 12);
        camera_.SetProperty(PROPERTY_CAMERA_TARGET, target, 12);
        camera_.SetProperty(PROPERTY_CAMERA_FOV, &fov, 4);
    }
    void TearDown() override {
        // Left to the member destructors, the scene and the pixmap would outlive the base
        // TearDown.
        scene_.reset();
        out_.reset();
        CountedMemoryTest::TearDown();
    }
    void View(int32_t mode, int w, int h) {
        SetView(view_, mode, w, h);
        cCamera* c = &camera_;
        // The property takes the bytes of the pointer itself, so the address of a pointer variable
        // is passed with the size of a pointer.
        view_.SetProperty(PROPERTY_VIEW_CAMERA, &c, sizeof c);
        const float background[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        view_.SetProperty(PROPERTY_VIEW_BACKGROUND, background, 16);
        // Each call replaces the previous pixmap, so the output property has to be set again
        // before the next render.
        out_.reset(new cPixmap(1, 32, w, h, 0));
        cPixmap* p = out_.get();
        view_.SetProperty(PROPERTY_VIEW_OUTPUT1, &p, sizeof p);
        SetInt(view_, PROPERTY_VIEW_OUTPUT1_CONVERSION, 0);
    }
    std::vector<uint8_t> Pixel(int x, int y) {
        std::vector<uint8_t> row(size_t(out_->GetSize().width) * 4);
        // The whole row is converted to RGBA and four bytes are cut out. x is not checked, so it
        // must lie inside the pixmap.
        out_->GetRowRGBA(y, row.data(), 0);
        return {row.begin() + x * 4, row.begin() + x * 4 + 4};
    }
    int32_t Status() {
        int32_t s = 0;
        view_.GetProperty(PROPERTY_VIEW_RENDER_STATUS, &s, 4);
        return s;
    }

    std::unique_ptr<cScene> scene_;
    cCamera camera_{1};
    cFilmpack view_;
    std::unique_ptr<cPixmap> out_;
};
} // namespace

TEST_F(RealFrame, FlatSquareOverTheBackgroundInModesSixAndTen) {
    AddGroup(scene_->GetRootGroup(), new SquarePart(1.0f, 0));
    // The box is updated after the part was added, so that the root group's box takes in the new
    // part.
    scene_->GetRootGroup()->UpdateBBox();
    for (int32_t mode : {6, 10}) {
        SCOPED_TRACE(mode);
        View(mode, 64, 48);
        ASSERT_EQ(RenderScene(*scene_, view_), 0);
        EXPECT_EQ(Status(), 0);
        EXPECT_EQ(Pixel(32, 24), (std::vector<uint8_t>{255, 0, 0, 255}));
        EXPECT_EQ(Pixel(2, 2), (std::vector<uint8_t>{0, 0, 255, 255}));
        EXPECT_EQ(Pixel(61, 45), (std::vector<uint8_t>{0, 0, 255, 255}));
    }
}

TEST_F(RealFrame, LitPhongSquareAndAHiddenGroup) {
    cGroup* lit = AddGroup(scene_->GetRootGroup(), new SquarePart(1.0f, 1));
    // The light stands behind the camera on the same axis and shines straight onto the front of
    // the square.
    lit->AddLight(NewLocalLight(0, 0, -20, false));
    // This larger red square lies in the same plane as the green one. If it were drawn, red could
    // show at the centre and break the comparisons below.
    cGroup* hidden = AddGroup(scene_->GetRootGroup(), new SquarePart(3.0f, 0));
    hidden->SetHidden(true);
    scene_->GetRootGroup()->UpdateBBox();
    View(6, 64, 48);
    ASSERT_EQ(RenderScene(*scene_, view_), 0);
    const std::vector<uint8_t> centre = Pixel(32, 24);
    // Green, lit head-on, with a white highlight.
    EXPECT_GT(centre[1], 100);
    EXPECT_LT(centre[0], centre[1] / 2);
    // The material has no red or blue of its own, so both come from the white highlight alone and
    // must be equal.
    EXPECT_EQ(centre[0], centre[2]);
    EXPECT_EQ(Pixel(2, 2), (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST_F(RealFrame, TheDefaultRectangleIsRefusedByTheRenderer) {
    View(6, 32, 32);
    // The empty rectangle overrides the one View has just set. Even a refused render must end the
    // conversion of its output.
    SetRectangle(view_, 0, 0, 0, 0);
    EXPECT_EQ(RenderScene(*scene_, view_), -10000);
    EXPECT_FALSE(out_->IsConverting());
}

// Depth-map shadows need the depth renderer; without it the pre-pass is
// refused and the render answers the error.
TEST_F(RealFrame, ShadowMapsRunAPrePassBeforeTheMainPass) {
    if (!DepthRendererIsBuilt()) GTEST_SKIP() << "the depth renderer is not built";
    cGroup* lit = AddGroup(scene_->GetRootGroup(), new SquarePart(1.0f, 1));
    lit->AddLight(NewLocalLight(0, 0, -20, true));
    scene_->GetRootGroup()->UpdateBBox();
    View(6, 32, 24);
    // Option 1 switches on the pre-pass; the light's last argument makes it ask for a shadow map.
    SetInt(view_, PROPERTY_VIEW_RENDER_OPTIONS, 1);
    HostWindow host;
    SetInt(view_, PROPERTY_VIEW_WINDOW, static_cast<int32_t>(host.Handle()));
    ASSERT_EQ(RenderScene(*scene_, view_), 0);
    // Message 0x0400 + 4 reports the pre-pass and 0x0400 + 2 one finished row of the main pass, so
    // 24 rows give 24 messages.
    EXPECT_FALSE(host.Of(0x0400 + 4).empty());
    EXPECT_EQ(host.Of(0x0400 + 2).size(), 24u);
}
