// The engine's faster paths must draw what the plain ones do: nodes drawn by
// a pool of threads, each owning bands of rows, give the same picture bit for
// bit as one thread, and normals kept in a node's own space (carried to the camera
// by the transform's cofactor matrix) light and cull as camera-space normals
// of the same geometry would.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/rwl/camera.h"
#include "platform/rwl/render_pool.h"
#include "rwl_scene.h"

namespace {

std::vector<uint8_t> imageBytes(RwlCamera* camera) {
    const auto* p = static_cast<const uint8_t*>(rwlCameraGetImage(camera));
    return {p, p + rwlCameraGetImageSize(camera)};
}

// Pixels whose channels differ by more than one level.
int pixelsApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int apart = 0;
    for (size_t i = 40; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            if (std::abs(int(a[i + k]) - int(b[i + k])) > 1) {
                ++apart;
                break;
            }
    return apart;
}

RwlMaterial* material(float r, float g, float b, float specular = 0.3f) {
    RwlMaterial* m = rwlCreateMaterial();
    rwlMaterialSetColor(m, r, g, b);
    rwlMaterialSetFactors(m, 0.3f, 0.6f, specular);
    return m;
}

// A quad from (x0, y0) to (x1, y1) at depth z, facing the camera, made of
// steps x steps smaller quads (8 x 8: enough polygons for the node to go to
// the pool).
void addQuad(RwlNode* node, float x0, float y0, float x1, float y1, float z, RwlMaterial* m,
             bool smooth, int kSteps = 8) {
    int32_t first = 0;
    for (int i = 0; i <= kSteps; ++i)
        for (int j = 0; j <= kSteps; ++j) {
            const float u = float(j) / kSteps, v = float(i) / kSteps;
            const int32_t at = rwlNodeAddVertex(node, x0 + (x1 - x0) * u, y0 + (y1 - y0) * v, z);
            rwlNodeSetVertexUV(node, at, 2 * u, 2 * v);
            if (i == 0 && j == 0) first = at;
        }
    auto at = [&](int i, int j) { return first + i * (kSteps + 1) + j; };
    for (int i = 0; i < kSteps; ++i)
        for (int j = 0; j < kSteps; ++j) {
            const int32_t corners[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
            const int32_t p = rwlNodeAddPolygon(node, 4, corners);
            rwlNodeSetPolygonMaterial(node, p, m);
            if (smooth) rwlNodeSetPolygonOption(node, p, RWL_POLYGON_SMOOTH);
            rwlNodeClosePolygon(node, p);
        }
}

// Large overlapping quads, two of them at the same depth (the first drawn
// keeps its pixels), one textured and one crossing the eye plane, under a
// directional and a point light, in a viewport whose rows do not fall on
// band boundaries.
struct BandScene : ::testing::Test {
    static constexpr int kW = 203, kH = 157;
    void SetUp() override {
        texture = rwlReadTexture(textureFile.path());
        for (const auto& c : {std::vector<float>{0.9f, 0.2f, 0.2f},
                              {0.2f, 0.9f, 0.2f},
                              {0.2f, 0.2f, 0.9f},
                              {0.9f, 0.9f, 0.2f}})
            materials.push_back(material(c[0], c[1], c[2]));
        rwlMaterialAttachTexture(materials[3], texture);
        rwlMaterialSetTextureMode(materials[3], RWL_TEXTURE_MODULATE);
        world = rwlCreateWorld();
        node = rwlCreateNode(0, 0);
        addQuad(node, -2.0f, -1.5f, 1.0f, 1.2f, 1.0f, materials[0], true);
        addQuad(node, -1.0f, -1.0f, 2.0f, 1.5f, 1.0f, materials[1], false); // a tie with the first
        addQuad(node, -0.5f, -2.0f, 0.7f, 0.4f, 0.5f, materials[2], true);
        addQuad(node, 0.2f, -0.3f, 1.8f, 1.9f, -0.5f, materials[3], true);
        // A wall through the eye plane, clipped at the near plane.
        const int32_t a = rwlNodeAddVertex(node, -3, -0.8f, -6);
        rwlNodeAddVertex(node, -3, -0.8f, 3);
        rwlNodeAddVertex(node, 3, -0.8f, 3);
        const int32_t wall[3] = {a, a + 1, a + 2};
        const int32_t p = rwlNodeAddPolygon(node, 3, wall);
        rwlNodeSetPolygonMaterial(node, p, materials[2]);
        rwlNodeClosePolygon(node, p);
        rwlWorldAddNode(world, node);
        sun = rwlCreateLight(RWL_LIGHT_DIRECTIONAL, 0.3f, -0.5f, 1.0f, 0.0f);
        lamp = rwlCreateLight(RWL_LIGHT_POINT, -1.0f, 1.0f, -3.0f, 0.0f);
        rwlWorldAddLight(world, sun);
        rwlWorldAddLight(world, lamp);
        camera = rwltest::makeCamera(kW, kH);
        rwlCameraSetViewport(camera, 3, 5, kW - 10, kH - 13);
        rwlCameraSetBackground(camera, 0.1f, 0.1f, 0.2f);
    }
    void TearDown() override {
        rwlDestroyNode(node);
        rwlDestroyLight(sun);
        rwlDestroyLight(lamp);
        rwlDestroyWorld(world);
        for (RwlMaterial* m : materials)
            rwlDestroyMaterial(m);
        rwlDestroyCamera(camera);
    }
    rwltest::TempFile textureFile{
        rwltest::bmpBytes(2, 2, {0xff0000, 0x00ff00, 0x0000ff, 0xffffff})};
    RwlTexture* texture = nullptr; // owned by the material it is attached to
    std::vector<RwlMaterial*> materials;
    RwlWorld* world = nullptr;
    RwlNode* node = nullptr;
    RwlLight *sun = nullptr, *lamp = nullptr;
    RwlCamera* camera = nullptr;
};

TEST_F(BandScene, EveryThreadCountDrawsTheSamePicture) {
    ASSERT_EQ(rwlCameraSetRenderThreads(camera, 1), 1);
    rwltest::renderFrame(world, camera);
    const std::vector<uint8_t> one = imageBytes(camera);
    EXPECT_EQ(camera->pool, nullptr);
    for (const int32_t threads : {2, 3, 7, 16, 0}) {
        ASSERT_EQ(rwlCameraSetRenderThreads(camera, threads), 1);
        for (int frame = 0; frame < 2; ++frame) {
            rwltest::renderFrame(world, camera);
            EXPECT_EQ(imageBytes(camera), one) << threads << " threads, frame " << frame;
        }
        if (threads != 0) {
            ASSERT_NE(camera->pool, nullptr) << threads;
            EXPECT_EQ(camera->pool->threads(), threads);
        }
    }
}

// Nodes the pool draws in runs, nodes the render's own thread draws and
// nodes shared out in slices, all at one depth: whichever is drawn first
// keeps the pixels, so the picture shows the order is kept.
TEST(RenderPool, NodesOfEverySizeKeepTheirOrder) {
    std::vector<RwlMaterial*> materials;
    std::vector<RwlNode*> nodes;
    RwlWorld* world = rwlCreateWorld();
    RwlLight* sun = rwlCreateLight(RWL_LIGHT_DIRECTIONAL, 0.2f, -0.3f, 1.0f, 0.0f);
    rwlWorldAddLight(world, sun);
    struct Part {
        float x0, y0, x1, y1;
        int steps; // of the node's grid of quads
    };
    const Part parts[] = {{-2.0f, -1.5f, 0.5f, 1.0f, 8}, {-0.5f, -0.5f, 1.5f, 1.5f, 1},
                          {0.0f, -1.8f, 2.0f, 0.3f, 8},  {-1.2f, -1.0f, 1.0f, 0.8f, 100},
                          {-2.2f, 0.2f, 2.2f, 1.2f, 8},  {-0.8f, -1.6f, 0.2f, 1.6f, 2}};
    for (size_t k = 0; k < sizeof parts / sizeof *parts; ++k) {
        const Part& p = parts[k];
        materials.push_back(material(0.2f + 0.13f * float(k), 0.9f - 0.12f * float(k), 0.4f));
        RwlNode* node = rwlCreateNode(0, 0);
        for (int i = 0; i < p.steps; ++i)
            for (int j = 0; j < p.steps; ++j) {
                const float w = (p.x1 - p.x0) / float(p.steps), h = (p.y1 - p.y0) / float(p.steps);
                addQuad(node, p.x0 + w * float(j), p.y0 + h * float(i), p.x0 + w * float(j + 1),
                        p.y0 + h * float(i + 1), 1.0f, materials.back(), k % 2 == 0, 1);
            }
        rwlWorldAddNode(world, node);
        nodes.push_back(node);
    }
    RwlCamera* camera = rwltest::makeCamera(173, 131);
    rwlCameraSetRenderThreads(camera, 1);
    rwltest::renderFrame(world, camera);
    const std::vector<uint8_t> one = imageBytes(camera);
    for (const int32_t threads : {2, 3, 8}) {
        rwlCameraSetRenderThreads(camera, threads);
        rwltest::renderFrame(world, camera);
        EXPECT_EQ(imageBytes(camera), one) << threads << " threads";
    }
    for (RwlNode* node : nodes)
        rwlDestroyNode(node);
    rwlDestroyLight(sun);
    rwlDestroyWorld(world);
    for (RwlMaterial* m : materials)
        rwlDestroyMaterial(m);
    rwlDestroyCamera(camera);
}

TEST_F(BandScene, NegativeThreadCountsAreRefused) {
    EXPECT_EQ(rwlCameraSetRenderThreads(camera, -1), 0);
    EXPECT_EQ(rwlCameraSetRenderThreads(nullptr, 2), 0);
    EXPECT_EQ(camera->renderThreads, 0);
}

// Coordinates far off, infinite or NaN go through the pool's band sorting
// as through one thread: nothing read or written outside the image, the
// same picture.
TEST(RenderPool, WildCoordinatesDrawAsOnOneThread) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 1e-30f, 0.0f, 0.5f, -2.0f, 5.0f};
    RwlMaterial* m = material(0.6f, 0.5f, 0.4f);
    RwlNode* node = rwlCreateNode(0, 0);
    const int n = int(sizeof values / sizeof *values);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            rwlNodeAddVertex(node, values[i], values[j], values[(i + j) % n]);
    for (int32_t a = 1; a + 2 <= n * n; ++a) {
        const int32_t tri[3] = {a, a + 1, a + 2};
        const int32_t p = rwlNodeAddPolygon(node, 3, tri);
        rwlNodeSetPolygonMaterial(node, p, m);
        rwlNodeSetPolygonOption(node, p, a % 2 ? RWL_POLYGON_SMOOTH : 0);
    }
    RwlWorld* world = rwlCreateWorld();
    rwlWorldAddNode(world, node);
    RwlLight* light = rwlCreateLight(RWL_LIGHT_POINT, 0, 0, 0, 0);
    rwlWorldAddLight(world, light);
    RwlCamera* camera = rwltest::makeCamera(61, 45);
    rwlCameraSetRenderThreads(camera, 1);
    rwltest::renderFrame(world, camera);
    const std::vector<uint8_t> one = imageBytes(camera);
    rwlCameraSetRenderThreads(camera, 3);
    rwltest::renderFrame(world, camera);
    EXPECT_NE(camera->pool, nullptr);
    EXPECT_EQ(imageBytes(camera), one);
    rwlDestroyNode(node);
    rwlDestroyLight(light);
    rwlDestroyWorld(world);
    rwlDestroyMaterial(m);
    rwlDestroyCamera(camera);
}

// A box whose corners are numbered as in rwltest::makeBox, moved by a matrix
// given as rows, either through the node's transform or with the corners
// moved beforehand; the two must light and cull alike.
struct Transformed {
    const char* what;
    float rows[4][3];
};

RwlNode* box(RwlMaterial* m, bool smooth, const float (*moved)[3] = nullptr) {
    RwlNode* node = rwltest::makeBox(0.6f, m, smooth);
    if (!moved) return node;
    RwlNode* copy = rwlCreateNode(8, 6);
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {(i & 1) ? 0.6f : -0.6f, (i & 2) ? 0.6f : -0.6f, (i & 4) ? 0.6f : -0.6f};
        float q[3];
        for (int c = 0; c < 3; ++c)
            q[c] = p[0] * moved[0][c] + p[1] * moved[1][c] + p[2] * moved[2][c] + moved[3][c];
        rwlNodeAddVertex(copy, q[0], q[1], q[2]);
    }
    rwlDestroyNode(node);
    // The faces of rwltest::makeBox, each counter-clockwise seen from outside.
    const int32_t faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 5, 7, 3},
                                 {2, 4, 8, 6}, {1, 2, 6, 5}, {3, 7, 8, 4}};
    for (const auto& face : faces) {
        const int32_t p = rwlNodeAddPolygon(copy, 4, face);
        rwlNodeSetPolygonMaterial(copy, p, m);
        if (smooth) rwlNodeSetPolygonOption(copy, p, RWL_POLYGON_SMOOTH);
        rwlNodeClosePolygon(copy, p);
    }
    return copy;
}

TEST(ObjectSpaceNormals, TransformedNodesLightAndCullAsTheirMovedGeometry) {
    const float c = std::cos(0.6f), s = std::sin(0.6f);
    const Transformed cases[] = {
        {"turned and moved", {{c, 0, -s}, {0, 1, 0}, {s, 0, c}, {0.3f, -0.2f, 0.5f}}},
        {"stretched unevenly", {{1.8f, 0, 0}, {0, 0.5f, 0.3f}, {0, 0, 1.2f}, {-0.4f, 0.1f, 0}}},
        {"mirrored", {{-1, 0, 0}, {0, c, s}, {0, -s, c}, {0.2f, 0.3f, 0.4f}}},
        {"seen from inside", {{4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {0, 0, -3}}},
    };
    RwlMaterial* m = material(0.8f, 0.5f, 0.3f, 0.5f);
    RwlLight* sun = rwlCreateLight(RWL_LIGHT_DIRECTIONAL, 0.4f, -0.6f, 1.0f, 0.0f);
    RwlLight* lamp = rwlCreateLight(RWL_LIGHT_POINT, -1.5f, 1.5f, -3.0f, 0.0f);
    RwlCamera* camera = rwltest::makeCamera(96, 72);
    for (const Transformed& t : cases)
        for (const bool smooth : {false, true})
            for (const bool cull : {false, true}) {
                rwlMaterialSetSurfaceFlag(m, RWL_SURFACE_CULL_BACK, cull ? 1 : 0);
                std::vector<uint8_t> pictures[2];
                for (int k = 0; k < 2; ++k) {
                    RwlWorld* world = rwlCreateWorld();
                    rwlWorldAddLight(world, sun);
                    rwlWorldAddLight(world, lamp);
                    RwlNode* node = box(m, smooth, k == 0 ? nullptr : t.rows);
                    if (k == 0) {
                        RwlMatrix* matrix = rwlCreateMatrix();
                        for (int r = 0; r < 4; ++r)
                            for (int col = 0; col < 3; ++col)
                                rwlMatrixSetElement(matrix, r, col, t.rows[r][col]);
                        rwlNodeApplyMatrix(node, matrix, RWL_MATRIX_REPLACE);
                        rwlDestroyMatrix(matrix);
                    }
                    rwlWorldAddNode(world, node);
                    rwltest::renderFrame(world, camera);
                    pictures[k] = imageBytes(camera);
                    rwlDestroyNode(node);
                    rwlDestroyWorld(world);
                }
                // Edges may move by a pixel where the corners round apart.
                EXPECT_LE(pixelsApart(pictures[0], pictures[1]), 40)
                    << t.what << (smooth ? ", smooth" : ", flat") << (cull ? ", culled" : "");
            }
    rwlDestroyCamera(camera);
    rwlDestroyLight(sun);
    rwlDestroyLight(lamp);
    rwlDestroyMaterial(m);
}

// Normals follow geometry added or made smooth after a render.
TEST(ObjectSpaceNormals, GeometryChangedAfterARenderIsLitAnew) {
    RwlMaterial* m = material(0.7f, 0.6f, 0.4f, 0.4f);
    RwlLight* sun = rwlCreateLight(RWL_LIGHT_DIRECTIONAL, 0.5f, -0.4f, 1.0f, 0.0f);
    RwlCamera* camera = rwltest::makeCamera(64, 48);
    // A roof of two faces sharing a ridge: the first smooth, the second flat
    // or smooth.
    auto addFace = [&](RwlNode* node, int face, bool smooth) {
        if (face == 0) {
            rwlNodeAddVertex(node, -1, -0.6f, 0.4f);
            rwlNodeAddVertex(node, 0, 0.6f, 0);
            rwlNodeAddVertex(node, 1, -0.6f, 0.4f);
            rwlNodeAddVertex(node, 0, -0.6f, -0.8f);
        }
        const int32_t corners[2][3] = {{1, 2, 4}, {4, 2, 3}};
        const int32_t p = rwlNodeAddPolygon(node, 3, corners[face]);
        rwlNodeSetPolygonMaterial(node, p, m);
        if (smooth) rwlNodeSetPolygonOption(node, p, RWL_POLYGON_SMOOTH);
        rwlNodeClosePolygon(node, p);
    };
    auto render = [&](RwlNode* node) {
        RwlWorld* world = rwlCreateWorld();
        rwlWorldAddLight(world, sun);
        rwlWorldAddNode(world, node);
        rwltest::renderFrame(world, camera);
        rwlDestroyWorld(world);
        return imageBytes(camera);
    };
    auto fresh = [&](bool secondFace, bool secondSmooth) {
        RwlNode* node = rwlCreateNode(4, 2);
        addFace(node, 0, true);
        if (secondFace) addFace(node, 1, secondSmooth);
        std::vector<uint8_t> picture = render(node);
        rwlDestroyNode(node);
        return picture;
    };
    RwlNode* grown = rwlCreateNode(4, 2);
    addFace(grown, 0, true);
    EXPECT_EQ(render(grown), fresh(false, false));
    addFace(grown, 1, false);
    EXPECT_EQ(render(grown), fresh(true, false)) << "a flat face added";
    rwlNodeSetPolygonOption(grown, 2, RWL_POLYGON_SMOOTH);
    const std::vector<uint8_t> smooth = fresh(true, true);
    EXPECT_NE(smooth, fresh(true, false));
    EXPECT_EQ(render(grown), smooth) << "the face made smooth";
    rwlDestroyNode(grown);
    rwlDestroyCamera(camera);
    rwlDestroyLight(sun);
    rwlDestroyMaterial(m);
}

} // namespace
