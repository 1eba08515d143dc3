// A scene of meshes as a host builds one: a floor and two spheres of their
// own materials, lit by two local lights, seen through a camera; the frame
// is checked where each sphere's centre projects, on the floor and where
// nothing is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BridgeFixture.h"
#include "core/cFaceArray.h"
#include "core/cQLOobarray.h"
#include "core/cVertArray.h"
#include "geometry/cMesh.h"
#include "image/cPixmap.h"
#include "renderer/system/CountedMemoryTest.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cMaterial.h"
#include "scene/cScene.h"

using namespace bridge_test;

namespace {
constexpr int kPositionNormal = 2 | 8;
constexpr int kQuadFaces = 1 | 4;
constexpr int kFaceNormals = 8;

// A latitude-longitude sphere of quads with vertex normals.
cMesh* Sphere(float cx, float cy, float cz, float r, int32_t material) {
    // The first column is repeated at the seam and each pole is a whole ring of equal points,
    // which gives 17 * 25 = 425 vertices for 16 * 24 = 384 quads. The indices are stored as
    // uint16_t, so finer spheres must stay below 65536 vertices.
    const int rings = 16, segments = 24;
    auto* mesh = new cMesh(kPositionNormal, kQuadFaces, kFaceNormals, (rings + 1) * (segments + 1),
                           rings * segments);
    const float pi = 3.14159265f;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j) {
            // t runs from the top pole to the bottom one and p once around the y axis, so n has
            // unit length and serves as both the normal and the offset scaled by r.
            const float t = pi * float(i) / rings, p = 2 * pi * float(j) / segments;
            const Vector3 n(std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p));
            const int v = i * (segments + 1) + j;
            mesh->GetVertices()->SetPoint(v, Vector3(cx + r * n.x, cy + r * n.y, cz + r * n.z));
            mesh->GetVertices()->SetNormal(v, n);
        }
    cFaceArray* f = mesh->GetFaces();
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            // a is a corner on ring i and b the one below it on the next ring: face 0 has a = 0
            // and b = 25, so its corners are 0, 1, 26, 25. That order turns counter-clockwise seen
            // from outside. In the first and last rings two corners coincide at the pole.
            const int face = i * segments + j, a = i * (segments + 1) + j, b = a + segments + 1;
            const int corners[4] = {a, a + 1, b + 1, b};
            // Value 0 of a face is its corner count; values 1 to 4 are the vertex indices.
            f->SetValue(0, face, 4);
            for (int k = 0; k < 4; ++k)
                f->SetValue(1 + k, face, uint16_t(corners[k]));
        }
    mesh->SetProperty(PROPERTY_PART_MATERIAL_ID, &material, 4);
    mesh->Update();
    return mesh;
}

// A square floor at height y facing up.
cMesh* Floor(float y, float half, int32_t material) {
    auto* mesh = new cMesh(kPositionNormal, kQuadFaces, kFaceNormals, 4, 1);
    // In this order the right-hand rule gives +y, the same side as the vertex normals.
    const float xz[4][2] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
    for (int v = 0; v < 4; ++v) {
        mesh->GetVertices()->SetPoint(v, Vector3(xz[v][0], y, xz[v][1]));
        mesh->GetVertices()->SetNormal(v, Vector3(0.0f, 1.0f, 0.0f));
    }
    cFaceArray* f = mesh->GetFaces();
    f->SetValue(0, 0, 4);
    for (int k = 0; k < 4; ++k)
        f->SetValue(1 + k, 0, uint16_t(k));
    mesh->SetProperty(PROPERTY_PART_MATERIAL_ID, &material, 4);
    mesh->Update();
    return mesh;
}

class MeshFrame : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        scene_.reset(NewScene());
        // The order matters, since the meshes below name their material by its place here: 0 is
        // the grey floor, 1 the red sphere, 2 the blue one.
        for (cMaterial* m :
             {NewPhong(0.8f, 0.8f, 0.8f), NewPhong(0.9f, 0.1f, 0.1f), NewPhong(0.1f, 0.2f, 0.9f)}) {
            // Add takes the address of a CObject pointer, so the converted pointer needs a
            // variable of its own.
            CObject* o = m;
            scene_->GetMaterials()->Add(&o);
        }
        cGroup* root = scene_->GetRootGroup();
        AddGroup(root, Floor(-1.0f, 6.0f, 0));
        AddGroup(root, Sphere(-1.5f, 0.0f, 0.0f, 1.0f, 1));
        AddGroup(root, Sphere(1.5f, 0.0f, 0.0f, 1.0f, 2));
        root->AddLight(NewLocalLight(-3, 6, -6, true));
        root->AddLight(NewLocalLight(4, 5, -4, true));
        root->UpdateBBox();
        const float eye[3] = {0, 1.5f, -9}, target[3] = {0, 0, 0}, fov = 40.0f, nearDist = 1.0f;
        camera_.SetProperty(PROPERTY_CAMERA_POSITION, eye, 12);
        camera_.SetProperty(PROPERTY_CAMERA_TARGET, target, 12);
        camera_.SetProperty(PROPERTY_CAMERA_FOV, &fov, 4);
        camera_.SetProperty(PROPERTY_CAMERA_NEAR, &nearDist, 4);
    }
    void TearDown() override {
        // Released before the base class tears down; left to the destructor, both would still be
        // alive during it.
        scene_.reset();
        out_.reset();
        CountedMemoryTest::TearDown();
    }
    // Where a world point lands in the image (the camera looks along +z
    // from the eye, up +y; the field of view spans the image height).
    static void Project(const Vector3& p, int w, int h, int& x, int& y) {
        // Repeats the eye and target from SetUp, and the 20 degrees below are half its field of
        // view. Change them together, or the checks read the wrong pixels.
        const Vector3 eye(0, 1.5f, -9), target(0.0f, 0.0f, 0.0f);
        Vector3 d = target - eye;
        d = d / d.Length();
        Vector3 up(0.0f, 1.0f, 0.0f);
        up = up - d * up.Dot(d);
        up = up / up.Length();
        Vector3 right;
        up.Cross(d, right);
        const Vector3 q = p - eye;
        // For a height of 120, s is 60 / tan 20 degrees, about 164.85. The red centre at (-1.5, 0,
        // 0) has depth 9.12, so x is 80 - 164.85 * 1.5 / 9.12, rounded to 53, and y is 60.
        const float z = q.Dot(d), s = float(h) / 2 / std::tan(20.0f * 3.14159265f / 180);
        x = int(std::lround(w / 2.0f + s * q.Dot(right) / z));
        y = int(std::lround(h / 2.0f - s * q.Dot(up) / z));
    }
    std::vector<uint8_t> Pixel(int x, int y) {
        std::vector<uint8_t> row(size_t(out_->GetSize().width) * 4);
        out_->GetRowRGBA(y, row.data(), 255);
        // Four bytes are stored per pixel; the first three are returned and alpha is left out.
        return {row.begin() + x * 4, row.begin() + x * 4 + 3};
    }

    std::unique_ptr<cScene> scene_;
    cCamera camera_{1};
    cFilmpack view_;
    std::unique_ptr<cPixmap> out_;
};
} // namespace

TEST_F(MeshFrame, SpheresShowTheirColoursOverTheFloorAndTheBackground) {
    const int w = 160, h = 120;
    SetView(view_, 10, w, h);
    // The renderer spreads the field of view over each axis; an aspect of
    // w : h keeps the pixels square, the field of view spanning the height.
    const float aspect[2] = {float(w), float(h)};
    view_.SetProperty(PROPERTY_VIEW_ASPECT_X, &aspect[0], 4);
    view_.SetProperty(PROPERTY_VIEW_ASPECT_Y, &aspect[1], 4);
    cCamera* c = &camera_;
    view_.SetProperty(PROPERTY_VIEW_CAMERA, &c, sizeof c);
    const float background[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    view_.SetProperty(PROPERTY_VIEW_BACKGROUND, background, 16);
    out_.reset(new cPixmap(1, 24, w, h, 0));
    cPixmap* p = out_.get();
    view_.SetProperty(PROPERTY_VIEW_OUTPUT1, &p, sizeof p);
    SetInt(view_, PROPERTY_VIEW_OUTPUT1_CONVERSION, 3);
    ASSERT_EQ(RenderScene(*scene_, view_), 0);
    // The variable holds the file name to save the frame to; when it is unset nothing is written.
    if (const char* keep = std::getenv("QUILO_KEEP_PICTURES")) out_->Save(keep, 2);
    int x = 0, y = 0;
    Project(Vector3(-1.5f, 0.0f, 0.0f), w, h, x, y);
    const std::vector<uint8_t> red = Pixel(x, y);
    // Comparing channels with one another, not with fixed values, keeps the check independent of
    // how brightly the point is lit.
    EXPECT_GT(red[0], 2 * red[1]) << x << "," << y;
    EXPECT_GT(red[0], 2 * red[2]);
    Project(Vector3(1.5f, 0.0f, 0.0f), w, h, x, y);
    const std::vector<uint8_t> blue = Pixel(x, y);
    EXPECT_GT(blue[2], 2 * blue[0]) << x << "," << y;
    Project(Vector3(0.0f, -1.0f, -3.0f), w, h, x, y);
    const std::vector<uint8_t> floor = Pixel(x, y);
    EXPECT_GT(floor[0], 20) << x << "," << y;
    // The floor's material is grey, so red and blue should nearly agree; a sphere's colour here
    // would split them.
    EXPECT_NEAR(floor[0], floor[2], 8);
    // Row 2 looks about 10 degrees upwards from an eye at height 1.5, while the spheres end at
    // height 1, so the ray meets nothing and the background shows.
    EXPECT_EQ(Pixel(w / 2, 2), (std::vector<uint8_t>{0, 0, 0})) << "nothing above the spheres";
}
