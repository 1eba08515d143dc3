/* A host that builds a scene through the exports, saves it to a file and
 * loads it back (in another run of the program), printing the same report
 * both times: a few properties of every object and its VRML text.
 *
 *   qlo_scene_roundtrip save FILE   build, save to FILE, print the report
 *   qlo_scene_roundtrip load FILE   load from FILE, print the report
 *
 * The file holds three object streams one after another: the scene (its
 * root, two child groups with matrices, a light in the first child and a
 * material in the scene's material array), the camera and the view. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "quilo20.h"

/* Property ids and record layouts that the header does not name. */
enum {
    NAME = 1,              /* text */
    SCENE_ROOT = 17,       /* handle */
    SCENE_MATERIALS = 18,  /* handle: an object array */
    GROUP_MATRIX = 26,     /* 16 floats */
    GROUP_CHILDREN = 28,   /* handle: an object array */
    GROUP_LIGHTS = 29,     /* handle: an object array */
    CAMERA_POSITION = 58,  /* 3 floats */
    CAMERA_FOV = 62,       /* float, degrees */
    VIEW_CAMERA = 70,      /* handle, not owned */
    VIEW_WIDTH = 74,       /* int */
    VIEW_HEIGHT = 75,      /* int */
    VIEW_BACKGROUND = 86,  /* 4 floats */
    MATERIAL_COLOUR = 103, /* 4 floats */
    LIGHT_RECORD = 112,    /* 380 bytes */
};
#define LIGHT_RECORD_SIZE 380
#define LIGHT_TYPE_LOCAL 3
#define LIGHT_OFFSET_COLOUR 4
#define LIGHT_OFFSET_POSITION 28

static QLOSESSION session;
static const char* program = "qlo_scene_roundtrip";

/* Reports a failed call; every caller stops on it. */
static int check(int32_t status, const char* what) {
    if (status == QLO_OK) return 1;
    fprintf(stderr, "%s: %s failed with %d\n", program, what, (int)status);
    return 0;
}

#define CHECK(call)                                                                                \
    do {                                                                                           \
        if (!check((call), #call)) return 0;                                                       \
    } while (0)

static int setText(QLOOBJECT object, const char* text) {
    CHECK(QLO_ObjectSetProperty(session, object, NAME, text, (int32_t)strlen(text) + 1));
    return 1;
}

static int getHandle(QLOOBJECT object, int32_t id, QLOOBJECT* handle) {
    CHECK(QLO_ObjectGetProperty(session, object, id, handle, (int32_t)sizeof *handle));
    return 1;
}

static int addToArray(QLOOBJECT owner, int32_t id, QLOOBJECT element) {
    QLOOBJECT array = 0;
    if (!getHandle(owner, id, &array)) return 0;
    CHECK(QLO_ArrayAdd(session, array, &element, (int32_t)sizeof element));
    return 1;
}

static void putFloat(unsigned char* record, unsigned offset, float value) {
    memcpy(record + offset, &value, sizeof value);
}

/* The objects the report covers. */
struct Scene {
    QLOOBJECT scene, camera, view;
};

static int build(struct Scene* s) {
    QLOOBJECT root = 0, left = 0, right = 0, light = 0, material = 0;
    CHECK(QLO_SceneCreate(session, &s->scene));
    CHECK(QLO_SceneInitStandard(session, s->scene));
    if (!getHandle(s->scene, SCENE_ROOT, &root) || !setText(root, "root")) return 0;

    /* Two children: one moved along x, one scaled and moved along z (row by
     * row, the translation in the last column). */
    static const float moved[16] = {1, 0, 0, 2.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const float scaled[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, -3, 0, 0, 0, 1};
    CHECK(QLO_GroupCreate(session, &left));
    CHECK(QLO_GroupAddChild(session, root, left));
    if (!setText(left, "left")) return 0;
    CHECK(QLO_GroupSet4x4Matrix(session, left, QLO_MATRIX_REPLACE, moved));
    CHECK(QLO_GroupCreate(session, &right));
    CHECK(QLO_GroupAddChild(session, root, right));
    if (!setText(right, "right")) return 0;
    CHECK(QLO_GroupSet4x4Matrix(session, right, QLO_MATRIX_REPLACE, scaled));

    /* A warm point light in the left group. */
    unsigned char record[LIGHT_RECORD_SIZE] = {0};
    const int32_t type = LIGHT_TYPE_LOCAL;
    memcpy(record, &type, sizeof type);
    putFloat(record, LIGHT_OFFSET_COLOUR, 1.0f);
    putFloat(record, LIGHT_OFFSET_COLOUR + 4, 0.75f);
    putFloat(record, LIGHT_OFFSET_COLOUR + 8, 0.5f);
    putFloat(record, LIGHT_OFFSET_POSITION, 1.0f);
    putFloat(record, LIGHT_OFFSET_POSITION + 4, 4.0f);
    putFloat(record, LIGHT_OFFSET_POSITION + 8, -2.0f);
    CHECK(QLO_LightCreate(session, record, &light));
    if (!addToArray(left, GROUP_LIGHTS, light) || !setText(light, "lamp")) return 0;

    /* Material 0 of the scene. */
    static const float blue[4] = {0.2f, 0.4f, 0.9f, 1.0f};
    CHECK(QLO_MaterialCreate(session, 0, &material));
    if (!addToArray(s->scene, SCENE_MATERIALS, material) || !setText(material, "blue")) return 0;
    CHECK(QLO_ObjectSetProperty(session, material, MATERIAL_COLOUR, blue, sizeof blue));
    CHECK(QLO_ObjectUpdate(session, s->scene));
    CHECK(QLO_GroupUpdateBBox(session, root));

    static const float eye[3] = {0.3f, 1.5f, -6.0f};
    const float fov = 45.0f;
    /* A camera's stream holds its own fields only, not the name every
     * object has: the camera stays unnamed. */
    CHECK(QLO_CameraCreate(session, &s->camera));
    CHECK(QLO_ObjectSetProperty(session, s->camera, CAMERA_POSITION, eye, sizeof eye));
    CHECK(QLO_ObjectSetProperty(session, s->camera, CAMERA_FOV, &fov, sizeof fov));

    static const float grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    const int32_t width = 320, height = 240;
    CHECK(QLO_FilmpackCreate(session, &s->view));
    if (!s->view) return check(QLO_ERR_FAILED, "QLO_FilmpackCreate (no view)");
    if (!setText(s->view, "view")) return 0;
    CHECK(QLO_ObjectSetProperty(session, s->view, VIEW_WIDTH, &width, sizeof width));
    CHECK(QLO_ObjectSetProperty(session, s->view, VIEW_HEIGHT, &height, sizeof height));
    CHECK(QLO_ObjectSetProperty(session, s->view, VIEW_BACKGROUND, grey, sizeof grey));
    CHECK(QLO_ObjectSetProperty(session, s->view, VIEW_CAMERA, &s->camera, sizeof s->camera));
    return 1;
}

static int printName(const char* label, QLOOBJECT object) {
    char name[64] = {0};
    CHECK(QLO_ObjectGetProperty(session, object, NAME, name, sizeof name - 1));
    printf("%s name \"%s\"\n", label, name);
    return 1;
}

static void printFloats(const char* label, const float* values, int count) {
    printf("%s", label);
    for (int i = 0; i < count; ++i)
        printf(" %.9g", (double)values[i]);
    printf("\n");
}

static int arrayElement(QLOOBJECT owner, int32_t id, int32_t index, QLOOBJECT* element,
                        int32_t* count) {
    QLOOBJECT array = 0;
    if (!getHandle(owner, id, &array)) return 0;
    CHECK(QLO_ArrayGetSize(session, array, count));
    if (index >= *count) return check(QLO_ERR_FAILED, "an element the array lacks");
    CHECK(QLO_ArrayGetAt(session, array, index, element));
    return 1;
}

static int printGroup(const char* label, QLOOBJECT group) {
    float matrix[16];
    QLOOBJECT children = 0, lights = 0;
    int32_t childCount = 0, lightCount = 0;
    char line[64];
    if (!printName(label, group)) return 0;
    CHECK(QLO_ObjectGetProperty(session, group, GROUP_MATRIX, matrix, sizeof matrix));
    snprintf(line, sizeof line, "%s matrix", label);
    printFloats(line, matrix, 16);
    if (!getHandle(group, GROUP_CHILDREN, &children) || !getHandle(group, GROUP_LIGHTS, &lights))
        return 0;
    CHECK(QLO_ArrayGetSize(session, children, &childCount));
    CHECK(QLO_ArrayGetSize(session, lights, &lightCount));
    printf("%s children %d lights %d\n", label, (int)childCount, (int)lightCount);
    return 1;
}

static int printProperties(const struct Scene* s) {
    QLOOBJECT root = 0, left = 0, right = 0, light = 0, material = 0, viewCamera = 0;
    int32_t count = 0, width = 0, height = 0;
    float values[4];
    unsigned char record[LIGHT_RECORD_SIZE];
    if (!printName("scene", s->scene) || !getHandle(s->scene, SCENE_ROOT, &root)) return 0;
    if (!printGroup("root", root)) return 0;
    if (!arrayElement(root, GROUP_CHILDREN, 0, &left, &count) || !printGroup("child 0", left))
        return 0;
    if (!arrayElement(root, GROUP_CHILDREN, 1, &right, &count) || !printGroup("child 1", right))
        return 0;

    if (!arrayElement(left, GROUP_LIGHTS, 0, &light, &count) || !printName("light", light))
        return 0;
    CHECK(QLO_ObjectGetProperty(session, light, LIGHT_RECORD, record, sizeof record));
    int32_t type = 0;
    memcpy(&type, record, sizeof type);
    printf("light type %d\n", (int)type);
    memcpy(values, record + LIGHT_OFFSET_COLOUR, 3 * sizeof(float));
    printFloats("light colour", values, 3);
    memcpy(values, record + LIGHT_OFFSET_POSITION, 3 * sizeof(float));
    printFloats("light position", values, 3);

    if (!arrayElement(s->scene, SCENE_MATERIALS, 0, &material, &count)) return 0;
    printf("materials %d\n", (int)count);
    if (!printName("material", material)) return 0;
    CHECK(QLO_ObjectGetProperty(session, material, MATERIAL_COLOUR, values, 4 * sizeof(float)));
    printFloats("material colour", values, 4);

    CHECK(QLO_ObjectGetProperty(session, s->camera, CAMERA_POSITION, values, 3 * sizeof(float)));
    printFloats("camera position", values, 3);
    CHECK(QLO_ObjectGetProperty(session, s->camera, CAMERA_FOV, values, sizeof(float)));
    printFloats("camera field of view", values, 1);

    if (!printName("view", s->view)) return 0;
    CHECK(QLO_ObjectGetProperty(session, s->view, VIEW_WIDTH, &width, sizeof width));
    CHECK(QLO_ObjectGetProperty(session, s->view, VIEW_HEIGHT, &height, sizeof height));
    printf("view size %d x %d\n", (int)width, (int)height);
    CHECK(QLO_ObjectGetProperty(session, s->view, VIEW_BACKGROUND, values, 4 * sizeof(float)));
    printFloats("view background", values, 4);
    CHECK(QLO_ObjectGetProperty(session, s->view, VIEW_CAMERA, &viewCamera, sizeof viewCamera));
    printf("view camera is the camera: %s\n", viewCamera == s->camera ? "yes" : "no");
    return 1;
}

/* The VRML text of the scene, the camera and the view, through a temporary
 * file onto standard output. */
static int printVRML(const struct Scene* s) {
    FILE* text = tmpfile();
    if (!text) return check(QLO_ERR_FAILED, "tmpfile");
    const QLOOBJECT objects[3] = {s->scene, s->camera, s->view};
    int ok = 1;
    for (int i = 0; i < 3 && ok; ++i)
        ok = check(QLO_ObjectOutputVRML(session, text, 0, objects[i], 0), "QLO_ObjectOutputVRML");
    if (ok) {
        char block[4096];
        size_t got;
        rewind(text);
        printf("--- VRML\n");
        while ((got = fread(block, 1, sizeof block, text)) > 0)
            fwrite(block, 1, got, stdout);
        printf("--- end of VRML\n");
        ok = !ferror(text) || check(QLO_ERR_FAILED, "reading the VRML text back");
    }
    fclose(text);
    return ok;
}

static int save(const struct Scene* s, const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return check(QLO_ERR_FAILED, "opening the file to write");
    const QLOOBJECT objects[3] = {s->scene, s->camera, s->view};
    int ok = 1;
    for (int i = 0; i < 3 && ok; ++i)
        ok = check(QLO_ObjectSaveFile(session, fd, objects[i]), "QLO_ObjectSaveFile");
    if (close(fd) != 0 && ok) ok = check(QLO_ERR_FAILED, "closing the saved file");
    return ok;
}

static int load(struct Scene* s, const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return check(QLO_ERR_FAILED, "opening the file to read");
    QLOOBJECT* objects[3] = {&s->scene, &s->camera, &s->view};
    int ok = 1;
    for (int i = 0; i < 3 && ok; ++i)
        ok = check(QLO_ObjectLoadFile(session, fd, objects[i]), "QLO_ObjectLoadFile");
    close(fd);
    /* The view does not keep its camera in its stream: it sees the loaded one again. */
    if (ok)
        ok = check(
            QLO_ObjectSetProperty(session, s->view, VIEW_CAMERA, &s->camera, sizeof s->camera),
            "setting the view's camera");
    return ok;
}

/* The view first: it only borrows the camera. */
static int destroy(struct Scene* s) {
    int ok = 1;
    const QLOOBJECT objects[3] = {s->view, s->camera, s->scene};
    for (int i = 0; i < 3; ++i)
        if (!check(QLO_ObjectDestroy(session, objects[i]), "QLO_ObjectDestroy")) ok = 0;
    return ok;
}

int main(int argc, char** argv) {
    if (argc != 3 || (strcmp(argv[1], "save") != 0 && strcmp(argv[1], "load") != 0)) {
        fprintf(stderr, "usage: %s save|load FILE\n", program);
        return 2;
    }
    const int saving = strcmp(argv[1], "save") == 0;
    if (!check(QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0), "QLO_SessionBegin"))
        return 1;
    struct Scene s = {0, 0, 0};
    int ok = saving ? build(&s) && save(&s, argv[2]) : load(&s, argv[2]);
    ok = ok && printProperties(&s) && printVRML(&s);
    if (!destroy(&s)) ok = 0;
    if (!check(QLO_SessionFinish(session), "QLO_SessionFinish")) ok = 0;
    return ok ? 0 : 1;
}
