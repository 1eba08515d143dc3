#include <gtest/gtest.h>

#include "rwl_scene.h"

namespace {
// Row-vector matrices: p' = p M, translation in elements 12-14.
std::vector<float> translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}
std::vector<float> scaling(float s) {
    return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
}

std::vector<float> nodeMatrix(RwlNode* node) {
    std::vector<float> m(16);
    rwlNodeGetMatrix(node, m.data());
    return m;
}

void apply(RwlNode* node, const std::vector<float>& elements, int32_t mode) {
    RwlMatrix* m = rwlCreateMatrix();
    ASSERT_EQ(rwlMatrixLoad(m, elements.data()), 1);
    ASSERT_EQ(rwlNodeApplyMatrix(node, m, mode), 1);
    rwlDestroyMatrix(m);
}

void expectMatrix(const std::vector<float>& got, const std::vector<float>& want) {
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(got[size_t(i)], want[size_t(i)]) << "element " << i;
}
} // namespace

TEST(Matrix, ReplaceAndCombineCompose) {
    RwlNode* node = rwlCreateNode(0, 0);
    expectMatrix(nodeMatrix(node), scaling(1));
    apply(node, translation(1, 2, 3), RWL_MATRIX_REPLACE);
    expectMatrix(nodeMatrix(node), translation(1, 2, 3));
    // Combining: the matrix follows the transform, so the translation is scaled.
    apply(node, scaling(2), RWL_MATRIX_COMBINE);
    expectMatrix(nodeMatrix(node), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1});
    apply(node, translation(1, 0, 0), RWL_MATRIX_COMBINE);
    expectMatrix(nodeMatrix(node), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 3, 4, 6, 1});
    // Replacing forgets everything before.
    apply(node, scaling(3), RWL_MATRIX_REPLACE);
    expectMatrix(nodeMatrix(node), scaling(3));
    // Other modes are refused and change nothing.
    RwlMatrix* m = rwlCreateMatrix();
    EXPECT_EQ(rwlNodeApplyMatrix(node, m, 2), 0);
    EXPECT_EQ(rwlNodeApplyMatrix(node, m, 0), 0);
    expectMatrix(nodeMatrix(node), scaling(3));
    rwlDestroyMatrix(m);
    rwlDestroyNode(node);
}

TEST(Matrix, ElementSetterWritesRowAndColumn) {
    RwlMatrix* m = rwlCreateMatrix();
    std::vector<float> e(16);
    rwlMatrixGet(m, e.data());
    expectMatrix(e, scaling(1)); // a new matrix object is the identity
    EXPECT_EQ(rwlMatrixSetElement(m, 0, 0, -1.0f), 1);
    EXPECT_EQ(rwlMatrixSetElement(m, 3, 1, 5.0f), 1);
    EXPECT_EQ(rwlMatrixSetElement(m, 4, 0, 1.0f), 0);
    EXPECT_EQ(rwlMatrixSetElement(m, 0, -1, 1.0f), 0);
    rwlMatrixGet(m, e.data());
    expectMatrix(e, {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1});
    rwlDestroyMatrix(m);
}

TEST(Matrix, TransformsPlaceNodesUnderTheirParents) {
    // A root that mirrors x (as the library's root node does) over a child
    // moved to x = +1: the cube shows at world x = -1, left of the centre.
    RwlWorld* world = rwlCreateWorld();
    RwlNode* root = rwlCreateNode(0, 0);
    rwlWorldAddNode(world, root);
    RwlMatrix* mirror = rwlCreateMatrix();
    rwlMatrixSetElement(mirror, 0, 0, -1.0f);
    rwlNodeApplyMatrix(root, mirror, RWL_MATRIX_COMBINE);
    rwlDestroyMatrix(mirror);
    RwlNode* group = rwlCreateNode(0, 0);
    rwlNodeAddChild(root, group);
    apply(group, translation(1, 0, 0), RWL_MATRIX_REPLACE);
    RwlNode* cube = rwltest::makeBox(0.25f, nullptr);
    rwlNodeAddChild(group, cube);
    RwlCamera* camera = rwltest::makeCamera(80, 60);
    rwltest::renderFrame(world, camera);
    // x = -1 at distance 5 with half width tan(22.5) x 4/3: 18.1 pixels to
    // the right, the engine's x running to the left of the image.
    int32_t hit = 0;
    RwlNode* node = nullptr;
    rwlWorldPick(world, camera, 40 + 18, 30, &hit, &node);
    EXPECT_EQ(node, cube);
    rwlWorldPick(world, camera, 40 - 18, 30, &hit, &node);
    EXPECT_EQ(hit, 0);
    EXPECT_NE(rwltest::pixelAt(camera, 40 + 18, 30).r, 0);
    EXPECT_EQ(rwltest::pixelAt(camera, 40 - 18, 30).r, 0);
    // The mirror turns the cube's faces over; they still show, lit from their side.
    rwlDestroyNode(root);
    rwlDestroyWorld(world);
    rwlDestroyCamera(camera);
}
