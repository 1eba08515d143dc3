// Cameras: defaults, view axes and matrix, the VRML camera node, archive
// images and duplication.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/core_fixture.h"
#include "scene/cCamera.h"
#include "scene_fixture.h"

using core_test::Load;
using core_test::PutF32;
using core_test::PutU32;
using core_test::Store;
using Bytes = std::vector<uint8_t>;

namespace {

// Plain triples for the case tables.
struct P {
    float x, y, z;
};

// 12 bytes are three floats. The check is EXPECT because ASSERT cannot be used in a function that
// returns a value.
Vector3 Get3(cCamera& c, int id) {
    Vector3 v;
    EXPECT_EQ(c.GetProperty(id, &v, 12), kPropertyOk) << id;
    return v;
}

// A failed ASSERT leaves only this helper; the calling test goes on.
void Set3(cCamera& c, int id, float x, float y, float z) {
    const Vector3 v(x, y, z);
    ASSERT_EQ(c.SetProperty(id, &v, 12), kPropertyOk) << id;
}

// Around 16384 neighbouring floats are about 0.001 or more apart, so there the tolerance demands
// the exact value.
void ExpectNear(const Vector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

} // namespace

TEST(Camera, NewCameraDefaults) {
    cCamera camera(1);
    EXPECT_EQ(camera.GetKind(), 34);
    ExpectNear(Get3(camera, PROPERTY_CAMERA_POSITION), 0, 0, -16384);
    ExpectNear(Get3(camera, PROPERTY_CAMERA_UP), 0, 1, 0);
    float f = 0;
    // Starts off the expected 0, so that value must have been written by the call.
    int32_t i = -1;
    EXPECT_EQ(camera.GetProperty(PROPERTY_CAMERA_FOV, &f, 4), kPropertyOk);
    EXPECT_FLOAT_EQ(f, 53.13f);
    EXPECT_EQ(camera.GetProperty(PROPERTY_CAMERA_NEAR, &f, 4), kPropertyOk);
    EXPECT_FLOAT_EQ(f, 384.0f);
    EXPECT_EQ(camera.GetProperty(PROPERTY_CAMERA_FAR, &f, 4), kPropertyOk);
    EXPECT_FLOAT_EQ(f, 100000.0f);
    EXPECT_EQ(camera.GetProperty(PROPERTY_CAMERA_FIXED_FAR, &i, 4), kPropertyOk);
    EXPECT_EQ(i, 0);
    // Sizes other than the field's are not answered; the part's ids still are.
    EXPECT_EQ(camera.GetProperty(PROPERTY_CAMERA_POSITION, &f, 4), kPropertyUnknown);
    EXPECT_EQ(camera.GetProperty(PROPERTY_CAMERA_FOV, &i, 12), kPropertyUnknown);
    EXPECT_EQ(camera.GetProperty(PROPERTY_PART_RENDER_FLAGS, &i, 4), kPropertyOk);
    EXPECT_EQ(i, 255);
}

TEST(Camera, ViewAxes) {
    struct Case {
        const char* name;
        P position, target, up;
        P direction, upOut;
    } const cases[] = {
        {"target at the position looks along +z",
         {1, 2, 3},
         {1, 2, 3},
         {0, 1, 0},
         {0, 0, 1},
         {0, 1, 0}},
        {"up parallel to a +y direction", {0, 0, 0}, {0, 5, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, -1}},
        {"up parallel to a -y direction", {0, 0, 0}, {0, -5, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
        {"oblique up is made orthogonal and unit",
         {0, 0, 0},
         {0, 0, 10},
         {0, 2, 2},
         {0, 0, 1},
         {0, 1, 0}},
        // An up already orthogonal is handed out unchanged, length and all.
        {"orthogonal up keeps its length", {0, 0, 0}, {0, 0, 10}, {0, 2, 0}, {0, 0, 1}, {0, 2, 0}},
    };
    // The direction is target minus position at unit length, with +z standing in when the two
    // coincide. Up loses its part along the direction: (0, 2, 2) against +z leaves (0, 2, 0),
    // which becomes (0, 1, 0). When up is parallel to the direction nothing is left, and the z
    // axis replaces it, signed as in the table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cCamera camera(1);
        // The position is set as well, because a new camera stands at z = -16384 and not at the
        // origin.
        Set3(camera, PROPERTY_CAMERA_POSITION, c.position.x, c.position.y, c.position.z);
        Set3(camera, PROPERTY_CAMERA_TARGET, c.target.x, c.target.y, c.target.z);
        Set3(camera, PROPERTY_CAMERA_UP, c.up.x, c.up.y, c.up.z);
        Vector3 d, u;
        camera.GetViewAxes(d, u);
        ExpectNear(d, c.direction.x, c.direction.y, c.direction.z);
        ExpectNear(u, c.upOut.x, c.upOut.y, c.upOut.z);
    }
}

TEST(Camera, ViewMatrixOfTheDefaultCamera) {
    cCamera camera(1);
    Matrix4 view;
    camera.GetViewMatrix(view);
    Vector3 p;
    // The camera looks at the origin from 16384 away, so the origin lands on the view axis at that
    // depth.
    view.TransformPoint(Vector3(0.f, 0.f, 0.f), p);
    ExpectNear(p, 0, 0, 16384);
    // View y runs downward: one unit up in the world becomes -1.
    view.TransformPoint(Vector3(0.f, 1.f, 0.f), p);
    ExpectNear(p, 0, -1, 16384);
    view.TransformPoint(Vector3(1.f, 0.f, 0.f), p); // r = up x direction
    ExpectNear(p, 1, 0, 16384);
}

TEST(Camera, ViewMatrixDoesNotScaleWithALongUp) {
    cCamera camera(1);
    // GetViewAxes hands out an orthogonal up at its own length, here 2. The matrix has to bring it
    // to unit length, or the two points would land at y = -2 and x = 2.
    Set3(camera, PROPERTY_CAMERA_UP, 0, 2, 0);
    Matrix4 view;
    camera.GetViewMatrix(view);
    Vector3 p;
    view.TransformPoint(Vector3(0.f, 1.f, 0.f), p);
    ExpectNear(p, 0, -1, 16384);
    view.TransformPoint(Vector3(1.f, 0.f, 0.f), p);
    ExpectNear(p, 1, 0, 16384);
}

TEST(Camera, VRMLOfTheDefaultCamera) {
    cCamera camera(1);
    // The text is compared whole, signs of zero included. The half turn of 3.142 about y is needed
    // because a VRML camera looks along -z and this one along +z; 0.927 is the default 53.13
    // degrees in radians.
    EXPECT_EQ(scene_test::VRMLText(camera, 0), "PerspectiveCamera  { \n"
                                               "\tposition  -0.000 0.000 -16384.000\n"
                                               "\torientation  -0.000 1.000 0.000 3.142\n"
                                               "\tfocalDistance  1.000\n"
                                               "\theightAngle  0.927\n"
                                               "} \n");
}

TEST(Camera, VRMLOrientations) {
    struct Case {
        const char* name;
        P target;
        const char* orientation;
    } const cases[] = {
        // Looking along -z is the VRML camera's own direction.
        {"default direction", {0, 0, -20000}, "\torientation  0.000 1.000 0.000 0.000\n"},
        // Looking along +x (mirrored to -x): a quarter turn about y.
        {"sideways", {16384, 0, -16384}, "\torientation  0.000 1.000 0.000 1.571\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cCamera camera(1);
        Set3(camera, PROPERTY_CAMERA_TARGET, c.target.x, c.target.y, c.target.z);
        const std::string text = scene_test::VRMLText(camera, 0);
        // Only the orientation line is looked for, as the default camera's test covers the rest of
        // the text.
        EXPECT_NE(text.find(c.orientation), std::string::npos) << text;
    }
}

TEST(Camera, ArchiveKeepsTheCameraFieldsButNotTheName) {
    cCamera camera(1);
    const CString name("eye");
    ASSERT_EQ(camera.SetProperty(PROPERTY_NAME, name.GetString(), name.GetLength() + 1),
              kPropertyOk);
    Set3(camera, PROPERTY_CAMERA_POSITION, 1, 2, 3);
    Set3(camera, PROPERTY_CAMERA_TARGET, 4, 5, 6);
    Set3(camera, PROPERTY_CAMERA_VECTOR, 7, 8, 9);
    Set3(camera, PROPERTY_CAMERA_UP, 0, 0, 1);
    const float fov = 40, nearD = 2, farD = 900;
    const int32_t fixed = 1;
    camera.SetProperty(PROPERTY_CAMERA_FOV, &fov, 4);
    camera.SetProperty(PROPERTY_CAMERA_NEAR, &nearD, 4);
    camera.SetProperty(PROPERTY_CAMERA_FAR, &farD, 4);
    camera.SetProperty(PROPERTY_CAMERA_FIXED_FAR, &fixed, 4);
    const Bytes image = Store([&](CArchive& ar) { camera.Serialize(ar); });
    // A version word, four vectors of 12 bytes, three floats and the fixed-far flag: 4 + 48 + 12 +
    // 4 = 68 bytes. A new archived field changes this sum.
    EXPECT_EQ(image.size(), 4u + 4 * 12 + 3 * 4 + 4);

    cCamera loaded;
    Load(image, [&](CArchive& ar) { loaded.Serialize(ar); });
    ExpectNear(loaded.GetPosition(), 1, 2, 3);
    ExpectNear(loaded.GetTarget(), 4, 5, 6);
    ExpectNear(Get3(loaded, PROPERTY_CAMERA_VECTOR), 7, 8, 9);
    ExpectNear(loaded.GetUp(), 0, 0, 1);
    EXPECT_EQ(loaded.GetFieldOfView(), fov);
    EXPECT_EQ(loaded.GetNear(), nearD);
    EXPECT_EQ(loaded.GetFar(), farD);
    EXPECT_EQ(loaded.GetFixedFar(), 1);
    // Kind and name are not in the image. The loaded camera was built without an argument, so its
    // kind is 0 and not 34, and the empty name takes one byte for its closing zero.
    EXPECT_EQ(loaded.GetKind(), 0);
    EXPECT_EQ(loaded.GetPropertySize(PROPERTY_NAME), 1);
}

TEST(Camera, VersionOneReadsWithoutFixedFar) {
    Bytes image;
    PutU32(image, 1);
    // Four vectors, starting with the position; of the three floats that follow, the last is the
    // far distance.
    for (float f : {1.f, 2.f, 3.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        PutF32(image, f);
    PutF32(image, 45.0f);
    PutF32(image, 10.0f);
    PutF32(image, 500.0f);
    cCamera loaded;
    // Set to 1 first, so the 0 expected below must come from loading: a version 1 image, which
    // ends after the far distance, clears the flag.
    const int32_t fixed = 1;
    loaded.SetProperty(PROPERTY_CAMERA_FIXED_FAR, &fixed, 4);
    Load(image, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(loaded.GetFixedFar(), 0);
    EXPECT_EQ(loaded.GetFar(), 500.0f);
    ExpectNear(loaded.GetPosition(), 1, 2, 3);
}

TEST(Camera, DuplicateKeepsTheHoldingGroupAndFields) {
    cCamera camera(1);
    auto* group = reinterpret_cast<cGroup*>(&camera); // any address: never followed
    camera.SetGroup(group);
    Set3(camera, PROPERTY_CAMERA_TARGET, 4, 5, 6);
    // The caller owns the new object. The group pointer is carried over as it stands, and unlike a
    // loaded camera the copy has kind 34.
    std::unique_ptr<cQLOobj> copy(camera.Duplicate());
    auto* dup = dynamic_cast<cCamera*>(copy.get());
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->GetGroup(), group);
    EXPECT_EQ(dup->GetKind(), 34);
    ExpectNear(dup->GetTarget(), 4, 5, 6);
}
