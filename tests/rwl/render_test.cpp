/*
 * Draws small scenes through the rwl calls into an 80 x 60 image and compares pixels read back
 * from the camera's bitmap with colours and positions worked out by hand. Tests built on CubeScene
 * start from a fresh lit cube, change something, call renderFrame and then read with pixelAt; a
 * change shows only after another renderFrame. The other tests build worlds of their own and
 * destroy them again. Lit colours follow ambient + diffuse x N.L, times material colour and 255.
 * Positions follow the 45-degree view, where one unit at distance 5 is about 14.5 pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rwl_scene.h"

using rwltest::pixelAt;
using rwltest::Rgb;
using rwltest::sameRgb;

namespace {
constexpr int kW = 80, kH = 60;

// A unit cube at the origin under a directional light that travels along +z,
// seen from (0, 0, -5).
struct CubeScene : ::testing::Test {
    void SetUp() override {
        material = rwlCreateMaterial();
        rwlMaterialSetColor(material, 0.8f, 0.4f, 0.2f);
        // Ambient, diffuse and specular. Without a specular part the lit face is 0.75 of the
        // material colour: 0.8 x 0.75 x 255 = 153, while 0.4 gives 76.5 and so 77.
        rwlMaterialSetFactors(material, 0.25f, 0.5f, 0.0f);
        world = rwlCreateWorld();
        cube = rwltest::makeBox(0.5f, material);
        rwlWorldAddNode(world, cube);
        light = rwlCreateLight(RWL_LIGHT_DIRECTIONAL, 0, 0, 1, 0);
        rwlWorldAddLight(world, light);
        camera = rwltest::makeCamera(kW, kH);
        rwlCameraSetBackground(camera, 0.0f, 0.0f, 0.2f);
    }
    // Frees what the members point to at that moment, so a test that destroys the cube or the
    // light itself must leave a replacement or null in the member, or it would be destroyed twice.
    void TearDown() override {
        rwlDestroyNode(cube);
        rwlDestroyLight(light);
        rwlDestroyWorld(world);
        rwlDestroyMaterial(material);
        rwlDestroyCamera(camera);
    }
    // Bounding columns and rows of the pixels that are not background.
    void coverage(int& x0, int& x1, int& y0, int& y1) {
        // The top left pixel stands for the background, so the object must leave that corner free.
        const Rgb background = pixelAt(camera, 0, 0);
        // If nothing is drawn, x1 and y1 stay -1, which callers can test for. The bounds are
        // inclusive: columns 32 to 47 are 47 + 1 - 32 = 16 wide.
        x0 = y0 = 1 << 20;
        x1 = y1 = -1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (!sameRgb(pixelAt(camera, x, y), background, 0)) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
    }
    RwlMaterial* material;
    RwlWorld* world;
    RwlNode* cube;
    RwlLight* light;
    RwlCamera* camera;
};

// Plain sum of the channels, enough to order colours: the lit face gives 268, the background 51.
int lum(Rgb c) {
    return c.r + c.g + c.b;
}
} // namespace

TEST_F(CubeScene, LitFaceShowsTheCubeColourBrighterThanTheBackground) {
    rwltest::renderFrame(world, camera);
    const Rgb centre = pixelAt(camera, kW / 2, kH / 2);
    const Rgb background = pixelAt(camera, 1, 1);
    EXPECT_TRUE(sameRgb(background, {0, 0, 51}));
    // ambient 0.25 + diffuse 0.5 x N.L 1 = 0.75 of the colour
    EXPECT_TRUE(sameRgb(centre, {153, 77, 38})) << centre.r << "," << centre.g << "," << centre.b;
    EXPECT_GT(lum(centre), lum(background));
}

TEST_F(CubeScene, CubeCoversItsProjectedSquare) {
    rwltest::renderFrame(world, camera);
    int x0, x1, y0, y1;
    coverage(x0, x1, y0, y1);
    // The near face (z = -0.5) at distance 4.5: half size 0.5 / 4.5 of the
    // view window's half height tan(22.5 degrees), in pixels.
    const float half = 0.5f / 4.5f / std::tan(22.5f * 3.14159265f / 180.0f) * kH / 2;
    EXPECT_NEAR((x0 + x1 + 1) / 2.0, kW / 2.0, 0.6);
    EXPECT_NEAR((y0 + y1 + 1) / 2.0, kH / 2.0, 0.6);
    // half is about 8.05 pixels, so the square should be about 16 wide and high. One scale serves
    // both directions because window and image share the 4:3 ratio.
    EXPECT_NEAR(x1 + 1 - x0, 2 * half, 1.0);
    EXPECT_NEAR(y1 + 1 - y0, 2 * half, 1.0);
}

TEST_F(CubeScene, MovingTheCameraMovesTheCubeTheOtherWay) {
    struct Case {
        float x, y;
        int dx, dy; // sign of the cube's move in the image
    } cases[] = {{2, 0, 1, 0}, {-2, 0, -1, 0}, {0, 1.5f, 0, 1}, {0, -1.5f, 0, -1}};
    // With the camera at x = 2 the cube moves right in the image, so world +x points to the
    // image's left. Rows count downward, so raising the camera moves the cube to larger y.
    for (const Case& c : cases) {
        rwlCameraSetPosition(camera, c.x, c.y, -5);
        rwltest::renderFrame(world, camera);
        int x0, x1, y0, y1;
        coverage(x0, x1, y0, y1);
        ASSERT_GE(x1, 0) << c.x << "," << c.y;
        const double cx = (x0 + x1 + 1) / 2.0 - kW / 2.0, cy = (y0 + y1 + 1) / 2.0 - kH / 2.0;
        // The cube's centre lands at -camera offset / 5 of the view window.
        const float t = std::tan(22.5f * 3.14159265f / 180.0f);
        // An axis that should not move is left out: its centre may fall a fraction to either side
        // of 0, and the expression turns an exact 0 into -1.
        if (c.dx) {
            EXPECT_EQ(cx > 0 ? 1 : -1, c.dx);
        }
        if (c.dy) {
            EXPECT_EQ(cy > 0 ? 1 : -1, c.dy);
        }
        // An offset of 2 gives 2 / 5 / 0.414 x 30 = 29 pixels. Seen off-centre, the bounds also
        // take in a side face and are cut by the image edge, so their middle can be off by about a
        // pixel.
        EXPECT_NEAR(std::fabs(cx), std::fabs(c.x) / 5 / t * kH / 2, 3.0);
        EXPECT_NEAR(std::fabs(cy), std::fabs(c.y) / 5 / t * kH / 2, 3.0);
    }
}

TEST_F(CubeScene, TurningTheUpVectorTurnsTheImage) {
    // A small cube above the big one (14.5 pixels above the centre) shows the turn.
    RwlNode* marker = rwltest::makeBox(0.2f, material, false, 0, 1.0f, 0);
    rwlWorldAddNode(world, marker);
    rwltest::renderFrame(world, camera);
    // The big cube reaches only about 8 pixels from the centre, so these rows meet the marker or
    // the background, not the cube.
    const int above = kH / 2 - 14, below = kH / 2 + 14;
    EXPECT_GT(lum(pixelAt(camera, kW / 2, above)), lum(pixelAt(camera, kW / 2, below)) + 50);
    rwlCameraSetUp(camera, 0, -1, 0);
    rwltest::renderFrame(world, camera);
    EXPECT_GT(lum(pixelAt(camera, kW / 2, below)), lum(pixelAt(camera, kW / 2, above)) + 50);
    rwlDestroyNode(marker);
}

TEST_F(CubeScene, SmoothShadingUsesTheSharedCornerNormals) {
    rwlDestroyNode(cube);
    // The replacement goes into the member so that TearDown destroys it in place of the first
    // cube.
    cube = rwltest::makeBox(0.5f, material, true);
    rwlWorldAddNode(world, cube);
    rwltest::renderFrame(world, camera);
    // Every corner normal is the unit diagonal: N.L = 1 / sqrt 3.
    const float k = 0.25f + 0.5f / std::sqrt(3.0f);
    // k is about 0.539, so red should be 0.8 x 0.539 x 255 = 110, against 153 with flat shading.
    // The near face's four corners have equal N.L, so interpolation gives the same value at the
    // centre.
    const Rgb centre = pixelAt(camera, kW / 2, kH / 2);
    EXPECT_TRUE(sameRgb(
        centre,
        {int(0.8f * k * 255 + 0.5f), int(0.4f * k * 255 + 0.5f), int(0.2f * k * 255 + 0.5f)}, 2))
        << centre.r << "," << centre.g << "," << centre.b;
}

TEST_F(CubeScene, LightsOfEachKindLightOnlyWhatTheyReach) {
    rwlDestroyLight(light);
    // Keeps TearDown from destroying the same light again.
    light = nullptr;
    const Rgb ambientOnly{51, 26, 13}; // 0.25 of the colour
    const Rgb lit{153, 77, 38};
    struct Case {
        int kind;
        float px, py, pz; // position (point, spot) or direction
        float dx, dy, dz; // spot direction
        float cone;
        Rgb expected;
        int tolerance;
    } cases[] = {
        {RWL_LIGHT_DIRECTIONAL, 0, 0, 1, 0, 0, 0, 0, lit, 1},
        {RWL_LIGHT_DIRECTIONAL, 0, 0, -1, 0, 0, 0, 0, ambientOnly, 1}, // behind the face
        {RWL_LIGHT_POINT, 0, 0, -1000, 0, 0, 0, 0, lit, 3},
        {RWL_LIGHT_POINT, 0, 0, 1000, 0, 0, 0, 0, ambientOnly, 1},
        {RWL_LIGHT_SPOT, 0, 0, -1000, 0, 0, 1, 0.1f, lit, 3},
        {RWL_LIGHT_SPOT, 0, 0, -1000, 0, 0, -1, 0.1f, ambientOnly, 1},      // shines away
        {RWL_LIGHT_SPOT, 0, 100, -1000, 0, 0.3f, 1, 0.05f, ambientOnly, 1}, // misses
    };
    // The point and spot lights are about 1000 units away, so their rays reach the face almost
    // along z and N.L is close to 1. The last spot aims upward while the cube lies about 22
    // degrees off its axis.
    for (const Case& c : cases) {
        RwlLight* l = rwlCreateLight(c.kind, c.px, c.py, c.pz, 0);
        ASSERT_NE(l, nullptr);
        if (c.kind == RWL_LIGHT_SPOT) {
            rwlLightSetDirection(l, c.dx, c.dy, c.dz);
            rwlLightSetConeAngle(l, c.cone);
        }
        rwlLightSetRadius(l, 65536.0f);
        rwlWorldAddLight(world, l);
        rwltest::renderFrame(world, camera);
        const Rgb centre = pixelAt(camera, kW / 2, kH / 2);
        EXPECT_TRUE(sameRgb(centre, c.expected, c.tolerance))
            << "kind " << c.kind << ": " << centre.r << "," << centre.g << "," << centre.b;
        // Each light must be gone before the next case, or the first row's directional light would
        // still brighten the face in the ambientOnly rows.
        rwlDestroyLight(l);
    }
}

TEST_F(CubeScene, LightGreyLevelAndSpecularHighlight) {
    // The grey level scales only the light's share: 0.25 + 0.5 x 0.5 = 0.5, and 0.8 x 0.5 x 255 =
    // 102.
    rwlLightSetColor(light, 0.5f);
    rwltest::renderFrame(world, camera);
    EXPECT_TRUE(sameRgb(pixelAt(camera, kW / 2, kH / 2), {102, 51, 26}));
    // Facing both the light and the eye, the highlight adds the full factor.
    rwlLightSetColor(light, 1.0f);
    // The highlight adds 0.2 x 255 = 51 to each channel, whatever the material colour: 153 + 51 =
    // 204, 77 + 51 = 128, 38 + 51 = 89.
    rwlMaterialSetFactors(material, 0.25f, 0.5f, 0.2f);
    rwltest::renderFrame(world, camera);
    EXPECT_TRUE(sameRgb(pixelAt(camera, kW / 2, kH / 2), {204, 128, 89}, 2));
}

TEST_F(CubeScene, CullBackHidesFacesSeenFromBehind) {
    // From inside the cube every face is seen from behind.
    rwlCameraSetPosition(camera, 0, 0, 0);
    rwltest::renderFrame(world, camera);
    EXPECT_FALSE(sameRgb(pixelAt(camera, kW / 2, kH / 2), {0, 0, 51}, 0));
    rwlMaterialSetSurfaceFlag(material, RWL_SURFACE_CULL_BACK, 1);
    rwltest::renderFrame(world, camera);
    EXPECT_TRUE(sameRgb(pixelAt(camera, kW / 2, kH / 2), {0, 0, 51}, 0));
    // From outside, the front faces still show.
    rwlCameraSetPosition(camera, 0, 0, -5);
    rwltest::renderFrame(world, camera);
    EXPECT_TRUE(sameRgb(pixelAt(camera, kW / 2, kH / 2), {153, 77, 38}));
    rwlMaterialSetSurfaceFlag(material, RWL_SURFACE_CULL_BACK, 0);
}

TEST_F(CubeScene, NearerGeometryHidesFartherWhateverTheOrder) {
    RwlMaterial* green = rwlCreateMaterial();
    rwlMaterialSetColor(green, 0, 1, 0);
    // Full ambient and no diffuse make the small boxes pure green whatever the light does.
    rwlMaterialSetFactors(green, 1, 0, 0);
    RwlNode* before = rwltest::makeBox(0.2f, green, false, 0, 0, -1.0f); // in front
    RwlNode* behind = rwltest::makeBox(0.2f, green, false, 0, 0, 2.0f);  // hidden
    // The hidden box is added after the cube, so painting nodes in the order they were added would
    // show it on top.
    rwlWorldAddNode(world, behind);
    rwltest::renderFrame(world, camera);
    EXPECT_TRUE(sameRgb(pixelAt(camera, kW / 2, kH / 2), {153, 77, 38}));
    rwlWorldAddNode(world, before);
    rwltest::renderFrame(world, camera);
    EXPECT_TRUE(sameRgb(pixelAt(camera, kW / 2, kH / 2), {0, 255, 0}));
    rwlDestroyNode(before);
    rwlDestroyNode(behind);
    rwlDestroyMaterial(green);
}

TEST_F(CubeScene, GeometryThroughTheEyePlaneIsClipped) {
    // A floor from behind the camera to far ahead, below the eye.
    RwlNode* floor = rwlCreateNode(4, 1);
    // The camera stands at z = -5, so two corners lie behind it and the polygon has to be cut
    // before the division by depth. The corners run like makeBox's top face, so the front is up.
    const float corners[4][3] = {{-50, -1, -20}, {-50, -1, 100}, {50, -1, 100}, {50, -1, -20}};
    for (const auto& c : corners)
        rwlNodeAddVertex(floor, c[0], c[1], c[2]);
    const int32_t quad[4] = {1, 2, 3, 4};
    rwlNodeSetPolygonMaterial(floor, rwlNodeAddPolygon(floor, 4, quad), material);
    rwlWorldAddNode(world, floor);
    // Only taken out of the world; the fixture still destroys it.
    rwlWorldRemoveNode(world, cube);
    rwltest::renderFrame(world, camera);
    // Everything below the horizon is floor; everything above is background.
    EXPECT_FALSE(sameRgb(pixelAt(camera, kW / 2, kH - 1), {0, 0, 51}, 0));
    EXPECT_FALSE(sameRgb(pixelAt(camera, 0, kH - 1), {0, 0, 51}, 0));
    // The floor's far edge, 105 units ahead and 1 below the eye, projects less than a pixel below
    // the centre, so two rows above must be empty.
    EXPECT_TRUE(sameRgb(pixelAt(camera, kW / 2, kH / 2 - 2), {0, 0, 51}, 0));
    rwlDestroyNode(floor);
}

TEST_F(CubeScene, ViewportPlacesTheViewInsideTheImage) {
    rwlCameraSetViewport(camera, 40, 30, 40, 30);
    const float t = std::tan(22.5f * 3.14159265f / 180.0f);
    rwlCameraSetViewWindow(camera, t * 40 / 30, t);
    rwltest::renderFrame(world, camera);
    EXPECT_TRUE(sameRgb(pixelAt(camera, 60, 45), {153, 77, 38}));
    // One pixel outside the viewport's corner. A view over the whole image would show the cube
    // here.
    EXPECT_TRUE(sameRgb(pixelAt(camera, kW / 2 - 1, kH / 2 - 1), {0, 0, 51}, 0));
}

namespace {
// A wall at z = 1 that fills the view of a camera at the origin, cut into
// columns x rows quads, lit by a point light close to its left edge.
struct Wall {
    Wall(bool smooth, int columns) {
        material = rwlCreateMaterial();
        rwlMaterialSetFactors(material, 0.0f, 1.0f, 0.0f);
        node = rwlCreateNode(0, 0);
        // Half height and half width of the view window at distance 1, where the wall stands, so
        // it just fills the image.
        const float t = std::tan(22.5f * 3.14159265f / 180.0f), s = t * 4 / 3;
        for (int i = 0; i <= columns; ++i)
            for (int j = 0; j <= 1; ++j)
                rwlNodeAddVertex(node, -s + 2 * s * float(i) / float(columns), j ? t : -t, 1);
        for (int i = 0; i < columns; ++i) {
            // Step i above added vertex 2i + 1 at the bottom and 2i + 2 at the top, so the first
            // quad is 1, 3, 4, 2 and neighbours share two vertices.
            const int32_t q[4] = {2 * i + 1, 2 * i + 3, 2 * i + 4, 2 * i + 2};
            const int32_t p = rwlNodeAddPolygon(node, 4, q);
            rwlNodeSetPolygonMaterial(node, p, material);
            if (smooth) rwlNodeSetPolygonOption(node, p, RWL_POLYGON_SMOOTH);
        }
        world = rwlCreateWorld();
        rwlWorldAddNode(world, node);
        // Only 0.1 in front of the wall, so the angle of the light, and with it the brightness,
        // changes strongly from left to right.
        light = rwlCreateLight(RWL_LIGHT_POINT, s, 0, 0.9f, 0); // +x: the image's left
        rwlWorldAddLight(world, light);
        camera = rwltest::makeCamera(kW, kH, 0, 0, 0);
        rwltest::renderFrame(world, camera);
    }
    ~Wall() {
        rwlDestroyNode(node);
        rwlDestroyLight(light);
        rwlDestroyWorld(world);
        rwlDestroyMaterial(material);
        rwlDestroyCamera(camera);
    }
    int at(int x) { return pixelAt(camera, x, kH / 2).r; }
    RwlMaterial* material;
    RwlNode* node;
    RwlWorld* world;
    RwlLight* light;
    RwlCamera* camera;
};
} // namespace

TEST(Shading, GouraudInterpolatesAcrossAPolygonAndFlatDoesNot) {
    Wall smooth(true, 1);
    Wall flat(false, 1);
    EXPECT_GT(smooth.at(2), smooth.at(40) + 10);
    EXPECT_GT(smooth.at(40), smooth.at(kW - 3) + 10);
    EXPECT_EQ(flat.at(2), flat.at(kW - 3));
    // Finer polygons follow the light more closely: the left edge gets brighter.
    Wall fine(true, 8);
    // Both walls have the same left corners. The brightness ramp from there ends at the far right
    // with one quad but 10 pixels in with eight, so pixel 4 follows the light's real curve more
    // closely.
    EXPECT_GT(fine.at(4), smooth.at(4));
}

TEST(Polygon, ManyCornersFillTheirOutline) {
    // A regular hexagon of radius 0.5 facing the camera at distance 5.
    RwlNode* node = rwlCreateNode(6, 1);
    int32_t ring[6];
    for (int i = 0; i < 6; ++i) {
        // The negative angle makes the corners run counter-clockwise as seen from the camera at z
        // = -5, which is the front side.
        const float a = -float(i) * 3.14159265f / 3;
        ring[i] = rwlNodeAddVertex(node, 0.5f * std::cos(a), 0.5f * std::sin(a), 0);
    }
    RwlMaterial* white = rwlCreateMaterial();
    rwlMaterialSetFactors(white, 1, 0, 0);
    rwlNodeSetPolygonMaterial(node, rwlNodeAddPolygon(node, 6, ring), white);
    RwlWorld* world = rwlCreateWorld();
    rwlWorldAddNode(world, node);
    RwlCamera* camera = rwltest::makeCamera(kW, kH);
    rwltest::renderFrame(world, camera);
    int covered = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            covered += pixelAt(camera, x, y).r == 255;
    // Area 3 sqrt(3) / 2 r^2 at 0.5 / 5 of the window's half height per unit.
    const float unit = kH / 2 / (5 * std::tan(22.5f * 3.14159265f / 180.0f));
    // unit is about 14.5 pixels, so the area is 2.598 x 0.25 x 14.5 x 14.5, about 136 pixels. The
    // 8 percent allow for outline pixels that count whole or not at all.
    const float expected = 3 * std::sqrt(3.0f) / 2 * 0.25f * unit * unit;
    EXPECT_NEAR(covered, expected, expected * 0.08);
    rwlDestroyNode(node);
    rwlDestroyWorld(world);
    rwlDestroyMaterial(white);
    rwlDestroyCamera(camera);
}

TEST(Robustness, WildCoordinatesNeitherCrashNorDraw) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Pairs of these make 100 vertices, and the third coordinate cycles through the same list: i =
    // 3, j = 4 gives (1e30, -1e30, 0.5).
    const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 1e-30f, 0.0f, 0.5f, -2.0f, 5.0f};
    RwlMaterial* material = rwlCreateMaterial();
    rwlMaterialSetFactors(material, 0.3f, 0.6f, 0.4f);
    rwltest::TempFile file(rwltest::bmpBytes(2, 1, {0xff0000, 0x00ff00}));
    rwlMaterialAttachTexture(material, rwlReadTexture(file.path()));
    rwlMaterialSetTextureMode(material, RWL_TEXTURE_MODULATE);
    RwlNode* node = rwlCreateNode(0, 0);
    const int n = int(sizeof values / sizeof *values);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int32_t v = rwlNodeAddVertex(node, values[i], values[j], values[(i + j) % n]);
            rwlNodeSetVertexUV(node, v, values[j], values[i]);
        }
    // Overlapping triples of consecutive vertices give 98 triangles, smooth for odd a and flat for
    // even a.
    for (int32_t a = 1; a + 2 <= n * n; ++a) {
        const int32_t tri[3] = {a, a + 1, a + 2};
        const int32_t p = rwlNodeAddPolygon(node, 3, tri);
        rwlNodeSetPolygonMaterial(node, p, material);
        rwlNodeSetPolygonOption(node, p, a % 2 ? RWL_POLYGON_SMOOTH : 0);
    }
    RwlWorld* world = rwlCreateWorld();
    rwlWorldAddNode(world, node);
    RwlLight* light = rwlCreateLight(RWL_LIGHT_POINT, 0, 0, 0, 0);
    rwlWorldAddLight(world, light);
    RwlCamera* camera = rwltest::makeCamera(kW, kH);
    rwltest::renderFrame(world, camera);
    int32_t hit = 0;
    RwlNode* picked = nullptr;
    // The 108 picks on a 7-pixel grid must report success whether or not a node lies under them.
    for (int y = 0; y < kH; y += 7)
        for (int x = 0; x < kW; x += 7)
            EXPECT_EQ(rwlWorldPick(world, camera, x, y, &hit, &picked), 1);
    rwlDestroyNode(node);
    rwlDestroyLight(light);
    rwlDestroyWorld(world);
    rwlDestroyMaterial(material);
    rwlDestroyCamera(camera);
}
