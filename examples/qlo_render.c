/* The render sample: a host that builds a scene through the exports alone
 * (a floor slab and two spheres as generated meshes, three phong materials,
 * two shadowed local lights, a camera and a view rendering in mode 10 into a
 * 24-bit pixmap with direct colour), renders at high quality and saves the
 * picture as a TGA file.
 *
 *   qlo_render OUTPUT.tga
 *
 * The floor (material 0) has its top at y = -100; the spheres (materials 1
 * and 2) of radius 100 stand at (-150, 0, 0) and (150, 0, 0). The program
 * prints where each sphere's centre, a floor point in the left light's
 * shadow and a lit floor point land in the picture, one "point NAME X Y"
 * line each, and the status the view keeps of the render. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "quilo20.h"

/* Property ids and record layouts that the header does not name. */
enum {
    SCENE_ROOT = 17,        /* handle */
    SCENE_MATERIALS = 18,   /* handle: an object array */
    GROUP_LIGHTS = 29,      /* handle: an object array */
    GROUP_PART = 34,        /* handle: the group's own part */
    PART_MATERIAL = 45,     /* int: the part's material id */
    SPHERE_LEVEL = 130,     /* int: subdivisions of the octahedron, 0 to 7 */
    CAMERA_POSITION = 58,   /* 3 floats */
    CAMERA_TARGET = 59,     /* 3 floats */
    CAMERA_FOV = 62,        /* float, degrees */
    CAMERA_NEAR = 63,       /* float */
    VIEW_RENDER_MODE = 66,  /* int */
    VIEW_CAMERA = 70,       /* handle, not owned */
    VIEW_WIDTH = 74,        /* int */
    VIEW_HEIGHT = 75,       /* int */
    VIEW_ASPECT_X = 76,     /* float */
    VIEW_ASPECT_Y = 77,     /* float */
    VIEW_RECTANGLE = 78,    /* 4 ints: left, top, right, bottom */
    VIEW_OUTPUT = 79,       /* handle, not owned */
    VIEW_CONVERSION = 80,   /* int */
    VIEW_BACKGROUND = 86,   /* 4 floats */
    VIEW_RENDER_FLAGS = 92, /* int: bit 0 depth-map shadows */
    VIEW_STATUS = 98,       /* int */
};
#define MODE_ANTIALIASED 10
#define CONVERT_DIRECT 3
#define TGA_FILE 2

#define NODE_RECORD_SIZE 360
#define NODE_PHONG 0
#define LIGHT_RECORD_SIZE 380
#define LIGHT_LOCAL 3

static QLOSESSION session;
static const char* program = "qlo_render";

static int check(int32_t status, const char* what) {
    if (status == QLO_OK) return 1;
    fprintf(stderr, "%s: %s failed with %d\n", program, what, (int)status);
    return 0;
}

#define CHECK(call)                                                                                \
    do {                                                                                           \
        if (!check((call), #call)) return 0;                                                       \
    } while (0)

static void putInt(unsigned char* record, unsigned offset, int32_t value) {
    memcpy(record + offset, &value, sizeof value);
}

static void putFloat(unsigned char* record, unsigned offset, float value) {
    memcpy(record + offset, &value, sizeof value);
}

static int setInt(QLOOBJECT object, int32_t id, int32_t value) {
    CHECK(QLO_ObjectSetProperty(session, object, id, &value, sizeof value));
    return 1;
}

static int addToArray(QLOOBJECT owner, int32_t id, QLOOBJECT element) {
    QLOOBJECT array = 0;
    CHECK(QLO_ObjectGetProperty(session, owner, id, &array, sizeof array));
    CHECK(QLO_ArrayAdd(session, array, &element, sizeof element));
    return 1;
}

/* A phong material of the colour, appended to the scene's materials. */
static int addPhong(QLOOBJECT scene, float r, float g, float b) {
    unsigned char node[NODE_RECORD_SIZE] = {0};
    QLOOBJECT material = 0;
    putInt(node, 0, NODE_PHONG);
    putFloat(node, 40, r);
    putFloat(node, 44, g);
    putFloat(node, 48, b);
    putFloat(node, 52, 1.0f);
    putFloat(node, 56, 0.15f); /* ambient */
    putFloat(node, 60, 0.75f); /* diffuse */
    putFloat(node, 64, 0.4f);  /* specular */
    putFloat(node, 68, 30.0f); /* specular exponent */
    CHECK(QLO_MaterialCreate(session, node, &material));
    return addToArray(scene, SCENE_MATERIALS, material);
}

/* A local light that casts depth-map shadows, in the group's lights. */
static int addShadowedLight(QLOOBJECT group, float x, float y, float z, float intensity) {
    unsigned char record[LIGHT_RECORD_SIZE] = {0};
    QLOOBJECT light = 0;
    putInt(record, 0, LIGHT_LOCAL);
    for (unsigned i = 0; i < 3; ++i)
        putFloat(record, 4 + 4 * i, intensity);
    putInt(record, 20, 1); /* casts shadows */
    putInt(record, 24, 0); /* on */
    putFloat(record, 28, x);
    putFloat(record, 32, y);
    putFloat(record, 36, z);
    putInt(record, 60, 256);    /* depth-map width */
    putInt(record, 64, 256);    /* and height */
    putFloat(record, 68, 1.0f); /* resolution factor */
    putInt(record, 72, 1);      /* one sample: hard shadows */
    CHECK(QLO_LightCreate(session, record, &light));
    return addToArray(group, GROUP_LIGHTS, light);
}

/* The part, given its material and updated, as the own part of a new group
 * placed at (x, y, z) under the parent. */
static int addPart(QLOOBJECT parent, QLOOBJECT part, int32_t material, float x, float y, float z) {
    /* The transform record: translation, scale, rotation axis, angle. */
    const float placement[10] = {x, y, z, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    QLOOBJECT group = 0;
    if (!setInt(part, PART_MATERIAL, material)) return 0;
    CHECK(QLO_ObjectUpdate(session, part));
    CHECK(QLO_GroupCreate(session, &group));
    CHECK(QLO_ObjectSetProperty(session, group, GROUP_PART, &part, sizeof part));
    CHECK(QLO_GroupSetMatrix(session, group, QLO_MATRIX_REPLACE, placement));
    CHECK(QLO_GroupAddChild(session, parent, group));
    return 1;
}

/* A welded sphere of the radius, finely subdivided. */
static int addSphere(QLOOBJECT parent, int32_t material, float x) {
    const float radii[3] = {100.0f, 100.0f, 100.0f};
    QLOOBJECT sphere = 0;
    CHECK(QLO_SphereCreate(session, radii, &sphere));
    if (!setInt(sphere, SPHERE_LEVEL, 5)) return 0;
    return addPart(parent, sphere, material, x, 0.0f, 0.0f);
}

/* The picture. */
#define WIDTH 320
#define HEIGHT 240
static const float eye[3] = {0.0f, 200.0f, -900.0f};
static const float target[3] = {0.0f, 0.0f, 0.0f};
static const float fieldOfView = 40.0f; /* spans the picture's height */
static const float leftLight[3] = {-600.0f, 600.0f, -200.0f};
static const float rightLight[3] = {600.0f, 800.0f, -300.0f};

/* Where a world point lands in the picture: the camera's axes from its eye
 * and target, up +y made orthogonal to the view direction. */
static void project(const float p[3], int* x, int* y) {
    float d[3], up[3] = {0.0f, 1.0f, 0.0f}, right[3], q[3];
    float length = 0.0f, k = 0.0f;
    for (int i = 0; i < 3; ++i)
        d[i] = target[i] - eye[i], length += d[i] * d[i];
    for (int i = 0; i < 3; ++i)
        d[i] /= sqrtf(length), k += up[i] * d[i];
    length = 0.0f;
    for (int i = 0; i < 3; ++i)
        up[i] -= k * d[i], length += up[i] * up[i];
    for (int i = 0; i < 3; ++i)
        up[i] /= sqrtf(length), q[i] = p[i] - eye[i];
    right[0] = up[1] * d[2] - up[2] * d[1];
    right[1] = up[2] * d[0] - up[0] * d[2];
    right[2] = up[0] * d[1] - up[1] * d[0];
    const float z = q[0] * d[0] + q[1] * d[1] + q[2] * d[2];
    const float s = HEIGHT / 2.0f / tanf(fieldOfView / 2.0f * 3.14159265f / 180.0f);
    *x = (int)lroundf(WIDTH / 2.0f + s * (q[0] * right[0] + q[1] * right[1] + q[2] * right[2]) / z);
    *y = (int)lroundf(HEIGHT / 2.0f - s * (q[0] * up[0] + q[1] * up[1] + q[2] * up[2]) / z);
}

static void printPoint(const char* name, float x, float y, float z) {
    const float p[3] = {x, y, z};
    int px = 0, py = 0;
    project(p, &px, &py);
    printf("point %s %d %d\n", name, px, py);
}

/* The floor point at y = -100 on the line from the light through the
 * sphere's centre: the middle of that sphere's shadow. */
static void printShadowPoint(const char* name, const float light[3], float cx) {
    const float t = (light[1] + 100.0f) / light[1];
    printPoint(name, light[0] + t * (cx - light[0]), -100.0f, light[2] + t * (0.0f - light[2]));
}

static int render(const char* outputPath) {
    QLOOBJECT scene = 0, root = 0, floor = 0, camera = 0, view = 0, picture = 0;
    CHECK(QLO_SceneCreate(session, &scene));
    CHECK(QLO_ObjectGetProperty(session, scene, SCENE_ROOT, &root, sizeof root));
    /* A slab 1600 wide and 2 thick whose top is the floor at y = -100. */
    const float slab[3] = {800.0f, 1.0f, 800.0f};
    CHECK(QLO_CubeCreate(session, slab, &floor));
    if (!addPart(root, floor, 0, 0.0f, -101.0f, 0.0f) || !addSphere(root, 1, -150.0f) ||
        !addSphere(root, 2, 150.0f))
        return 0;
    if (!addPhong(scene, 0.85f, 0.85f, 0.8f) || !addPhong(scene, 0.9f, 0.15f, 0.1f) ||
        !addPhong(scene, 0.1f, 0.25f, 0.9f))
        return 0;
    if (!addShadowedLight(root, leftLight[0], leftLight[1], leftLight[2], 0.8f) ||
        !addShadowedLight(root, rightLight[0], rightLight[1], rightLight[2], 0.6f))
        return 0;
    CHECK(QLO_ObjectUpdate(session, scene));
    CHECK(QLO_GroupUpdateBBox(session, root));

    const float nearDistance = 100.0f;
    CHECK(QLO_CameraCreate(session, &camera));
    CHECK(QLO_ObjectSetProperty(session, camera, CAMERA_POSITION, eye, sizeof eye));
    CHECK(QLO_ObjectSetProperty(session, camera, CAMERA_TARGET, target, sizeof target));
    CHECK(QLO_ObjectSetProperty(session, camera, CAMERA_FOV, &fieldOfView, sizeof fieldOfView));
    CHECK(QLO_ObjectSetProperty(session, camera, CAMERA_NEAR, &nearDistance, sizeof nearDistance));

    /* The rectangle is the whole picture; an aspect of width : height keeps
     * the pixels square. */
    static const float sky[4] = {0.55f, 0.7f, 0.9f, 1.0f};
    const int32_t rectangle[4] = {0, 0, WIDTH, HEIGHT};
    const float aspectX = WIDTH, aspectY = HEIGHT;
    CHECK(QLO_FilmpackCreate(session, &view));
    if (!setInt(view, VIEW_RENDER_MODE, MODE_ANTIALIASED) || !setInt(view, VIEW_WIDTH, WIDTH) ||
        !setInt(view, VIEW_HEIGHT, HEIGHT) || !setInt(view, VIEW_RENDER_FLAGS, 1))
        return 0;
    CHECK(QLO_ObjectSetProperty(session, view, VIEW_RECTANGLE, rectangle, sizeof rectangle));
    CHECK(QLO_ObjectSetProperty(session, view, VIEW_ASPECT_X, &aspectX, sizeof aspectX));
    CHECK(QLO_ObjectSetProperty(session, view, VIEW_ASPECT_Y, &aspectY, sizeof aspectY));
    CHECK(QLO_ObjectSetProperty(session, view, VIEW_BACKGROUND, sky, sizeof sky));
    CHECK(QLO_ObjectSetProperty(session, view, VIEW_CAMERA, &camera, sizeof camera));
    CHECK(QLO_PixmapCreateMemory(session, WIDTH, HEIGHT, 24, 0, 0, &picture));
    CHECK(QLO_ObjectSetProperty(session, view, VIEW_OUTPUT, &picture, sizeof picture));
    if (!setInt(view, VIEW_CONVERSION, CONVERT_DIRECT)) return 0;

    CHECK(QLO_SceneRender(session, scene, root, view, 0));
    int32_t status = 0;
    CHECK(QLO_ObjectGetProperty(session, view, VIEW_STATUS, &status, sizeof status));
    printf("render status %d\n", (int)status);
    CHECK(QLO_PixmapSave(session, picture, TGA_FILE, outputPath));
    printf("picture %d x %d written to %s\n", WIDTH, HEIGHT, outputPath);
    printPoint("red-sphere", -150.0f, 0.0f, 0.0f);
    printPoint("blue-sphere", 150.0f, 0.0f, 0.0f);
    printShadowPoint("floor-in-shadow", leftLight, -150.0f);
    printPoint("floor-lit", 0.0f, -100.0f, -300.0f);
    printf("point background %d %d\n", WIDTH / 2, 10); /* sky above the floor's far edge */

    /* The view and the camera first: the scene deletes its own graph. */
    CHECK(QLO_ObjectDestroy(session, view));
    CHECK(QLO_ObjectDestroy(session, camera));
    CHECK(QLO_ObjectDestroy(session, picture));
    CHECK(QLO_ObjectDestroy(session, scene));
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT.tga\n", program);
        return 2;
    }
    if (!check(QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0), "QLO_SessionBegin"))
        return 1;
    const int ok = render(argv[1]);
    QLO_SessionFinish(session);
    return ok ? 0 : 1;
}
