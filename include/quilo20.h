/* QUILO 2.0: the 3D graphics library's C API.
 *
 * Every export takes the session handle first and answers a status: 0 when
 * the work completed, -10000 when it failed. Handles are the addresses of the
 * library's objects and are never validated. */
#ifndef QUILO20_H
#define QUILO20_H

#include <stdint.h>
#include <stdio.h>

#if defined(QUILO_BUILD) || defined(__GNUC__)
#define QLO_EXPORT __attribute__((visibility("default")))
#else
#define QLO_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version a host passes to QLO_SessionBegin. */
#define QLO_INTERFACE_VERSION 204

/* Status codes */
#define QLO_OK 0
#define QLO_ERR_VERSION (-1)
#define QLO_ERR_NOT_DONE (-10)
#define QLO_ERR_FAILED (-10000)

/* A handle names a library object (its address); a session is an object
 * too. */
typedef void* QLOOBJECT;
typedef QLOOBJECT QLOSESSION;

/* The creation record of a metafile part. Flag 0x200 plays the enhanced
   metafile in `object` and adds its colour materials to `scene`; flag 0x400
   (which wins) traces the pixmap in `object` with the parameters after it.
   Bit 0 drops the metafile once played. The record's head is laid out as the
   tracer's request, so one record serves both. */
typedef struct MetaCreateRecord {
    int32_t flags;
    void* object; /* HENHMETAFILE or the cPixmap to trace */
    union {
        QLOOBJECT scene; /* the cScene that receives the colour materials */
        struct {
            int32_t greyThreshold;
            uint32_t minimumSize;
            int32_t edgeThreshold;
            int32_t samplingStep;
            float fittingTolerance;
        } trace;
    } u;
} MetaCreateRecord;

/* Sessions and the engine */

/* Begins a session: the first session of the process opens the real-time
 * engine (deviceSelector 0: the default driver; otherwise the device that
 * the selector names, or the default driver when none matches). A version
 * other than QLO_INTERFACE_VERSION shows a message box and answers -1
 * without writing *session. */
QLO_EXPORT int32_t QLO_SessionBegin(QLOSESSION* session, int32_t version, int32_t reserved,
                                    int32_t deviceSelector);

/* Ends a session; the last one closes the engine. A null session does nothing. */
QLO_EXPORT int32_t QLO_SessionFinish(QLOSESSION session);

/* Copies the engine's 164-byte device-capability block (41 32-bit words)
 * into buffer: zero before the first session, then what the last engine
 * start read. */
#define QLO_DEVICE_CAPABILITIES_SIZE 164
QLO_EXPORT int32_t QLO_GetDeviceCapabilities(QLOSESSION session, void* buffer);

/* Destroys the shared screen camera of the real-time views at once. */
QLO_EXPORT int32_t QLO_CameraDestroySolid(QLOSESSION session);

/* Undo history. While recording is on, the exports that change objects
 * record what they change. A marker starts a step; undo and redo move one
 * step at a time, and changes recorded before the first marker are never
 * undone. A marker tag of -1 starts no step. */
QLO_EXPORT int32_t QLO_SessionRecordActions(QLOSESSION session, int32_t flag);
/* The tag of the step that undo (redo) would reach next, or -1. */
QLO_EXPORT int32_t QLO_SessionGetNextUndoTag(QLOSESSION session, int32_t* tag);
QLO_EXPORT int32_t QLO_SessionGetNextRedoTag(QLOSESSION session, int32_t* tag);
QLO_EXPORT int32_t QLO_SessionUndo(QLOSESSION session);
QLO_EXPORT int32_t QLO_SessionRedo(QLOSESSION session);
/* The number of steps that can be undone (redone). */
QLO_EXPORT int32_t QLO_SessionNumUndo(QLOSESSION session, int32_t* count);
QLO_EXPORT int32_t QLO_SessionNumRedo(QLOSESSION session, int32_t* count);
/* Appends a marker, recording or not; the undone steps are dropped. */
QLO_EXPORT int32_t QLO_SessionAddMarker(QLOSESSION session, int32_t tag);
/* Drops the whole history. */
QLO_EXPORT int32_t QLO_SessionClearActions(QLOSESSION session);
/* Drops the oldest done steps. */
QLO_EXPORT int32_t QLO_SessionForgetActions(QLOSESSION session, int32_t steps);

/* Objects */

/* Sets (reads) property id of an object from (into) size bytes; an unknown
 * id, a wrong size or a refused value answers -10000. While recording, a set
 * is recorded only when the object took it. */
QLO_EXPORT int32_t QLO_ObjectSetProperty(QLOSESSION session, QLOOBJECT object, int32_t id,
                                         const void* data, int32_t size);
QLO_EXPORT int32_t QLO_ObjectGetProperty(QLOSESSION session, QLOOBJECT object, int32_t id,
                                         void* buffer, int32_t size);
/* Rebuilds what derives from the object's properties. */
QLO_EXPORT int32_t QLO_ObjectUpdate(QLOSESSION session, QLOOBJECT object);
/* Writes a new copy, or null and answers -10000 when the class makes none. */
QLO_EXPORT int32_t QLO_ObjectDuplicate(QLOSESSION session, QLOOBJECT object, QLOOBJECT* copy);
/* Deletes the object; while recording it stays alive until its step is
 * forgotten or cleared. A null object is ignored. */
QLO_EXPORT int32_t QLO_ObjectDestroy(QLOSESSION session, QLOOBJECT object);
/* Writes the object as VRML 1.0 text to the open stream, indent tabs deep;
 * the stream is neither flushed nor closed. */
QLO_EXPORT int32_t QLO_ObjectOutputVRML(QLOSESSION session, FILE* stream, int32_t indent,
                                        QLOOBJECT object, QLOOBJECT context);

/* Object streams: an 84-byte header, then the object with everything it
 * holds. The descriptors are open operating-system file descriptors, used
 * from their position and never closed. */
/* The stream's length in bytes. */
QLO_EXPORT int32_t QLO_ObjectGetSize(QLOSESSION session, QLOOBJECT object, int32_t* size);
QLO_EXPORT int32_t QLO_ObjectSaveFile(QLOSESSION session, int32_t fd, QLOOBJECT object);
/* A buffer shorter than the stream receives its first size bytes, and the
 * export answers -10000. */
QLO_EXPORT int32_t QLO_ObjectSaveMem(QLOSESSION session, QLOOBJECT object, void* buffer,
                                     int32_t size);
/* Loads a new object (registered as created while recording); a file load
 * leaves the descriptor just after the stream. */
QLO_EXPORT int32_t QLO_ObjectLoadFile(QLOSESSION session, int32_t fd, QLOOBJECT* object);
QLO_EXPORT int32_t QLO_ObjectLoadMem(QLOSESSION session, const void* data, int32_t size,
                                     QLOOBJECT* object);

/* Typed arrays: type 0 floats, 1 strings, 2 16-bit words, 3 32-bit words,
 * 4 object handles; another type writes null and answers 0. A value is a
 * pointer to the element's bytes (a string's characters with their NUL); the
 * size beside it is not used. Element edits are recorded while recording is
 * on; resizing and emptying are then refused. An index outside the array
 * (past its end for an insertion) answers -10000 and changes nothing. */
#define QLO_ARRAY_FLOAT 0
#define QLO_ARRAY_STRING 1
#define QLO_ARRAY_WORD 2
#define QLO_ARRAY_DWORD 3
#define QLO_ARRAY_OBJECT 4
QLO_EXPORT int32_t QLO_ArrayCreate(QLOSESSION session, int32_t type, QLOOBJECT* array);
/* Always refused (-10000); nothing is written. */
QLO_EXPORT int32_t QLO_ArrayCreateInit(QLOSESSION session, int32_t a, int32_t b, int32_t c,
                                       QLOOBJECT* array);
QLO_EXPORT int32_t QLO_ArrayGetSize(QLOSESSION session, QLOOBJECT array, int32_t* count);
QLO_EXPORT int32_t QLO_ArraySetSize(QLOSESSION session, QLOOBJECT array, int32_t count);
/* The buffer must hold QLO_ArrayGetDataSize bytes for the index. */
QLO_EXPORT int32_t QLO_ArrayGetAt(QLOSESSION session, QLOOBJECT array, int32_t index, void* buffer);
QLO_EXPORT int32_t QLO_ArraySetAt(QLOSESSION session, QLOOBJECT array, int32_t index,
                                  const void* value, int32_t size);
QLO_EXPORT int32_t QLO_ArrayAdd(QLOSESSION session, QLOOBJECT array, const void* value,
                                int32_t size);
QLO_EXPORT int32_t QLO_ArrayInsertAt(QLOSESSION session, QLOOBJECT array, int32_t index,
                                     const void* value, int32_t size);
QLO_EXPORT int32_t QLO_ArrayRemoveAt(QLOSESSION session, QLOOBJECT array, int32_t index);
/* The element's byte size: the type's, or a string's length + 1 (0 when the
 * slot holds no string). */
QLO_EXPORT int32_t QLO_ArrayGetDataSize(QLOSESSION session, QLOOBJECT array, int32_t index,
                                        int32_t* size);
QLO_EXPORT int32_t QLO_ArrayRemoveAll(QLOSESSION session, QLOOBJECT array);
/* Does nothing and answers QLO_ERR_NOT_DONE. */
QLO_EXPORT int32_t QLO_ArrayFreeExtra(QLOSESSION session, QLOOBJECT array);

/* Vertex arrays: float channels chosen by a format mask (0 to 2 the point).
 * Edits are never recorded. The channel handles stay owned by the array. */
QLO_EXPORT int32_t QLO_VertexArrayCreate(QLOSESSION session, int32_t mask, QLOOBJECT* array);
QLO_EXPORT int32_t QLO_VertexArraySetComponents(QLOSESSION session, QLOOBJECT array, int32_t mask);
QLO_EXPORT int32_t QLO_VertexArraySetSize(QLOSESSION session, QLOOBJECT array, int32_t count);
QLO_EXPORT int32_t QLO_VertexArrayGetSize(QLOSESSION session, QLOOBJECT array, int32_t* count);
/* The channel's float array, or null when the channel is absent. */
QLO_EXPORT int32_t QLO_VertexArrayGetComponent(QLOSESSION session, QLOOBJECT array, int32_t channel,
                                               QLOOBJECT* component);
/* Writes x, y, z into channels 0 to 2; they must be present. */
QLO_EXPORT int32_t QLO_VertexArraySetPt(QLOSESSION session, QLOOBJECT array, int32_t index,
                                        const float* point);
/* request: 24 bytes (int32 type; floats time, span, start, tension, bias);
 * keyTimes may be null. */
QLO_EXPORT int32_t QLO_VertexArrayInterpolate(QLOSESSION session, QLOOBJECT keys,
                                              QLOOBJECT keyTimes, const void* request,
                                              QLOOBJECT output);

/* Face arrays: 16-bit word components chosen by a format mask (0 the
 * vertices per face, 1 to 4 the vertex indices). Never recorded. */
QLO_EXPORT int32_t QLO_FaceArrayCreate(QLOSESSION session, int32_t mask, QLOOBJECT* array);
QLO_EXPORT int32_t QLO_FaceArraySetComponents(QLOSESSION session, QLOOBJECT array, int32_t mask);
QLO_EXPORT int32_t QLO_FaceArraySetSize(QLOSESSION session, QLOOBJECT array, int32_t count);
QLO_EXPORT int32_t QLO_FaceArrayGetComponent(QLOSESSION session, QLOOBJECT array, int32_t index,
                                             QLOOBJECT* component);
/* quad: four vertex indices into components 1 to 4; component 0, when
 * present, takes verticesPerFace. */
QLO_EXPORT int32_t QLO_FaceArraySetQuad(QLOSESSION session, QLOOBJECT array, int32_t face,
                                        int32_t verticesPerFace, const uint16_t* quad);
/* tri: three vertex indices into components 1 to 3; component 0, when
 * present, takes 3. */
QLO_EXPORT int32_t QLO_FaceArraySetTri(QLOSESSION session, QLOOBJECT array, int32_t face,
                                       const uint16_t* tri);

/* Creators of materials, lights and animation records. Each record is
 * copied: a shader node record of 360 bytes, a light record of 380 bytes, a
 * segment record of 76 bytes, a motor record in the library's own layout
 * (its two handles are taken by the motor). A material without a record
 * (null) starts with no shader node. The new object is registered as
 * created while recording. */
QLO_EXPORT int32_t QLO_MaterialCreate(QLOSESSION session, const void* record, QLOOBJECT* material);
QLO_EXPORT int32_t QLO_SimpleMaterialCreate(QLOSESSION session, const void* record,
                                            QLOOBJECT* material);
QLO_EXPORT int32_t QLO_LightCreate(QLOSESSION session, const void* record, QLOOBJECT* light);
QLO_EXPORT int32_t QLO_TemporalCreate(QLOSESSION session, QLOOBJECT* temporal);
QLO_EXPORT int32_t QLO_TemporalSegmentCreate(QLOSESSION session, const void* record,
                                             QLOOBJECT* segment);
QLO_EXPORT int32_t QLO_TemporalMotorCreate(QLOSESSION session, const void* record,
                                           QLOOBJECT* motor);
/* A lattice deformer. */
QLO_EXPORT int32_t QLO_ShaperCreate(QLOSESSION session, QLOOBJECT* shaper);
/* A camera with the camera defaults; never recorded, so undo never deletes it. */
QLO_EXPORT int32_t QLO_CameraCreate(QLOSESSION session, QLOOBJECT* camera);

/* Geometry parts, each registered as created while recording; the new part
 * belongs to the host (usually placed as a group's own part). Vectors are
 * three floats, copied at once. A null vector or record, a negative contour
 * count and a path format without x and y (format & 7 == 0) are refused. On
 * failure the out handle keeps its content. */
/* Half sizes along x, y and z. */
QLO_EXPORT int32_t QLO_CubeCreate(QLOSESSION session, const float* halfSizes, QLOOBJECT* cube);
QLO_EXPORT int32_t QLO_CylinderCreate(QLOSESSION session, const float* size, QLOOBJECT* cylinder);
QLO_EXPORT int32_t QLO_SORCreate(QLOSESSION session, int32_t segments, int32_t option,
                                 QLOOBJECT* sor);
QLO_EXPORT int32_t QLO_SweepCreate(QLOSESSION session, int32_t setting, QLOOBJECT* sweep);
QLO_EXPORT int32_t QLO_SphereCreate(QLOSESSION session, const float* radii, QLOOBJECT* sphere);
/* Major radius, minor radius and a third value the torus ignores. */
QLO_EXPORT int32_t QLO_TorusCreate(QLOSESSION session, const float* values, QLOOBJECT* torus);
QLO_EXPORT int32_t QLO_PatchCreate(QLOSESSION session, int32_t rows, int32_t columns,
                                   QLOOBJECT* patch);
/* A bicubic patch: QLO_PatchCreate with 4 rows and 4 columns. */
QLO_EXPORT int32_t QLO_PatchCreateBezier(QLOSESSION session, QLOOBJECT* patch);
QLO_EXPORT int32_t QLO_ParagraphCreate(QLOSESSION session, int32_t setting, QLOOBJECT* paragraph);
QLO_EXPORT int32_t QLO_TrueTypeCreate(QLOSESSION session, int32_t character, QLOOBJECT* glyph);
/* That many empty two-dimensional contours. */
QLO_EXPORT int32_t QLO_ExtrusionCreate(QLOSESSION session, int32_t contours, QLOOBJECT* extrusion);
/* Point format 1: x and y; 2: x, y and z. */
QLO_EXPORT int32_t QLO_PathCreate(QLOSESSION session, int32_t format, QLOOBJECT* path);
/* A mesh of the three format masks with no vertices and no faces. */
QLO_EXPORT int32_t QLO_MeshCreate(QLOSESSION session, int32_t vertexFormat, int32_t faceFormat,
                                  int32_t faceNormalFormat, QLOOBJECT* mesh);
/* Runs the mesh operation the request's first word chooses; never recorded. */
QLO_EXPORT int32_t QLO_MeshOperation(QLOSESSION session, QLOOBJECT mesh, const void* request);
/* A metafile part from an enhanced metafile (flag 0x200) or by tracing an
 * image (0x400); see MetaCreateRecord. A failed conversion leaves the
 * metafile handle the host's and the scene's materials as they were. */
QLO_EXPORT int32_t QLO_MetaCreate(QLOSESSION session, const MetaCreateRecord* record,
                                  QLOOBJECT* meta);

/* Pixmaps: images of 1, 4, 8, 16, 24 or 32 bits a pixel, in memory or backed
 * by a BMP file. Rows are numbered from the top; bit buffers and DIBs hold
 * them bottom-up, each padded to a multiple of 4 bytes. An image is destroyed
 * with QLO_ObjectDestroy. */

/* Effect records of QLO_PixmapFX: every kind opens with its type. */
#define QLO_PIXMAP_FX_CORNERS 0    /* four-corner gradient into a 24-bit image */
#define QLO_PIXMAP_FX_FIELD 1      /* field of weighted points into a 24-bit image */
#define QLO_PIXMAP_FX_FILL 2       /* one colour into every pixel */
#define QLO_PIXMAP_FX_ACCUMULATE 3 /* add an image of this size to the channel sums */
#define QLO_PIXMAP_FX_NORMALISE 4  /* the sums divided back into the image */
#define QLO_PIXMAP_FIELD_POINTS 20

typedef struct QLO_PixmapCornersFX {
    int32_t type;
    float colours[4][4]; /* red, green, blue, alpha in 0..1: bottom-left,
                            bottom-right, top-left, top-right */
} QLO_PixmapCornersFX;

typedef struct QLO_PixmapFieldFX {
    int32_t type;
    int32_t count; /* 0..20 */
    float weights[QLO_PIXMAP_FIELD_POINTS];
    float points[QLO_PIXMAP_FIELD_POINTS][3]; /* x, y in pixels; the third unused */
} QLO_PixmapFieldFX;

typedef struct QLO_PixmapFillFX {
    int32_t type;
    uint8_t colour[4]; /* red, green, blue, alpha */
} QLO_PixmapFillFX;

typedef struct QLO_PixmapAccumulateFX {
    int32_t type;
    uint8_t weights[4]; /* per channel: red, green, blue, alpha */
    QLOOBJECT source;   /* an image of the same width and height */
} QLO_PixmapAccumulateFX;

typedef struct QLO_PixmapNormaliseFX {
    int32_t type;
    uint8_t divisors[4]; /* per channel, none 0 */
} QLO_PixmapNormaliseFX;

typedef union QLO_PixmapFXInfo {
    int32_t type;
    QLO_PixmapCornersFX corners;
    QLO_PixmapFieldFX field;
    QLO_PixmapFillFX fill;
    QLO_PixmapAccumulateFX accumulate;
    QLO_PixmapNormaliseFX normalise;
} QLO_PixmapFXInfo;

/* The conversion request of QLO_PixmapConvert. Types 0 to 6 are row
 * conversions; 7 a median-cut palette of value colours (1..256) into an 8-bit
 * image; 8 resampling with filter value into an image of any size at 16, 24
 * or 32 bits; 9 a threshold (255 above value, else 0) into an 8-bit grey
 * image; 11 channel value (0 red .. 3 alpha) into an 8-bit image; 12 every
 * channel to the power value (the bits of a float) into 24 or 32 bits; 13 key
 * operation value (0 alpha from colour, 1 clear the key colour, 2 clear the
 * colour of the top-left pixel) into 32 bits. Other than type 8, the
 * destination has the source's size. A window other than 0 receives
 * QLO_PIXMAP_PROGRESS_MESSAGE after each row, wParam the rows done and lParam
 * the height; an answer of 0 stops the conversion (status 0). */
#define QLO_PIXMAP_PROGRESS_MESSAGE (0x0400 + 7)

typedef struct QLO_PixmapConvertInfo {
    int32_t type;
    uint32_t window; /* progress window, or 0 */
    int32_t value;
    uint8_t key[4]; /* red, green, blue, alpha */
} QLO_PixmapConvertInfo;

/* A new image in memory (singleRow non-zero: one row buffer). greyLevels
 * non-zero makes an 8-bit image with a grey ramp of that many levels (2..256),
 * whatever bitsPerPixel says. */
QLO_EXPORT int32_t QLO_PixmapCreateMemory(QLOSESSION session, int32_t width, int32_t height,
                                          int32_t bitsPerPixel, int32_t greyLevels,
                                          int32_t singleRow, QLOOBJECT* pixmap);

/* A new image backed by a new BMP file; its headers are written at once and
 * rows reach the file as they are set. */
QLO_EXPORT int32_t QLO_PixmapCreateFile(QLOSESSION session, const char* fileName, int32_t width,
                                        int32_t height, int32_t bitsPerPixel, int32_t greyLevels,
                                        QLOOBJECT* pixmap);

/* An image read from a BMP file: loadAll non-zero reads every row and closes
 * the file, otherwise the image stays backed by the file. */
QLO_EXPORT int32_t QLO_PixmapOpenFile(QLOSESSION session, const char* fileName, int32_t loadAll,
                                      QLOOBJECT* pixmap);

/* Writes the image to a file: format 1 Sun raster (8-bit images only), 2 TGA,
 * any other value BMP. */
QLO_EXPORT int32_t QLO_PixmapSave(QLOSESSION session, QLOOBJECT pixmap, int32_t format,
                                  const char* fileName);

/* A packed device-independent bitmap (info header, palette, rows bottom-up).
 * The block is the caller's, to be freed with the C runtime's free(). */
QLO_EXPORT int32_t QLO_PixmapGetDIB(QLOSESSION session, QLOOBJECT pixmap, void** dib);

/* Draws one row, full width, at (x, y) of the device context. */
QLO_EXPORT int32_t QLO_PixmapShow(QLOSESSION session, QLOOBJECT pixmap, uint32_t dc, int32_t row,
                                  int32_t x, int32_t y);

/* The effect that the record's type names. */
QLO_EXPORT int32_t QLO_PixmapFX(QLOSESSION session, QLOOBJECT pixmap,
                                const QLO_PixmapFXInfo* effect);

/* The rows that the image keeps (all of them, or one for an in-memory
 * single-row image), bottom-up, into or out of the buffer. */
QLO_EXPORT int32_t QLO_PixmapGetBits(QLOSESSION session, QLOOBJECT pixmap, void* buffer);
QLO_EXPORT int32_t QLO_PixmapSetBits(QLOSESSION session, QLOOBJECT pixmap, const void* buffer);

/* The rows of the images of an object array, in array order, fill the
 * destination's rows from row 0 on. */
QLO_EXPORT int32_t QLO_PixmapMerge(QLOSESSION session, QLOOBJECT destination, QLOOBJECT images);

/* Converts the source into the destination as the request says. */
QLO_EXPORT int32_t QLO_PixmapConvert(QLOSESSION session, QLOOBJECT source, QLOOBJECT destination,
                                     const QLO_PixmapConvertInfo* request);

/* Scenes: a new scene has a root group and an empty material array; its
 * creation is recorded while recording is on. */
QLO_EXPORT int32_t QLO_SceneCreate(QLOSESSION session, QLOOBJECT* scene);
/* Names the scene "Standard Scene". */
QLO_EXPORT int32_t QLO_SceneInitStandard(QLOSESSION session, QLOOBJECT scene);
/* Renders the group (normally the root group) into the view by the view's
 * render mode; for the box and wireframe modes extra is the recurse flag. */
QLO_EXPORT int32_t QLO_SceneRender(QLOSESSION session, QLOOBJECT scene, QLOOBJECT group,
                                   QLOOBJECT view, int32_t extra);
/* point: three floats, x and y in pixels of the view. *hits receives a new
 * object array of the groups under the point, which the host destroys with
 * QLO_ObjectDestroy (the groups stay), or null (answering 0) when nothing is
 * hit or the view has no camera. */
QLO_EXPORT int32_t QLO_SceneHitDetectPt(QLOSESSION session, QLOOBJECT scene, QLOOBJECT view,
                                        const float* point, QLOOBJECT* hits);

/* Groups: the nodes of the scene graph. Child and matrix edits are recorded
 * while recording is on; a refused edit leaves no record. Matrix modes: 0
 * replaces, 1 new x current, 2 current x new. */
#define QLO_MATRIX_REPLACE 0
#define QLO_MATRIX_PRE 1
#define QLO_MATRIX_POST 2
QLO_EXPORT int32_t QLO_GroupCreate(QLOSESSION session, QLOOBJECT* group);
/* Refuses a child that a group holds already, the group itself and its
 * ancestors. */
QLO_EXPORT int32_t QLO_GroupAddChild(QLOSESSION session, QLOOBJECT group, QLOOBJECT child);
QLO_EXPORT int32_t QLO_GroupGetChild(QLOSESSION session, QLOOBJECT group, int32_t index,
                                     QLOOBJECT* child);
/* The child is not deleted: it is the host's again. */
QLO_EXPORT int32_t QLO_GroupRemoveChild(QLOSESSION session, QLOOBJECT group, int32_t index);
QLO_EXPORT int32_t QLO_GroupRemoveChildName(QLOSESSION session, QLOOBJECT group, QLOOBJECT child);
/* record: the 40-byte transform record. */
QLO_EXPORT int32_t QLO_GroupSetMatrix(QLOSESSION session, QLOOBJECT group, int32_t mode,
                                      const void* record);
/* matrix: 16 floats. */
QLO_EXPORT int32_t QLO_GroupSet4x4Matrix(QLOSESSION session, QLOOBJECT group, int32_t mode,
                                         const float* matrix);
/* request: the material change request {int32 code; then, pointer-aligned, an
 * int32 old id or for code 1 the handle of a 32-bit word array receiving the
 * ids in use; int32 new id}. Code 0 replaces old id (-1: every id) by new id
 * and is recorded with the ids it replaced; code 1 is never recorded. */
QLO_EXPORT int32_t QLO_GroupChangeMaterial(QLOSESSION session, QLOOBJECT group,
                                           const void* request);
QLO_EXPORT int32_t QLO_GroupUpdateBBox(QLOSESSION session, QLOOBJECT group);
QLO_EXPORT int32_t QLO_GroupUpdateLights(QLOSESSION session, QLOOBJECT group);
/* Writes 64 bytes: 0 Euler angles, 1 world transform record, 2 its inverse,
 * 3 world matrix, 4 its inverse, 5 world content box, 6 its centre. */
QLO_EXPORT int32_t QLO_GroupGetEmbeddingInfo(QLOSESSION session, QLOOBJECT group, int32_t type,
                                             void* buffer);
/* A new mesh merging the subtree, or null; the host owns it. */
QLO_EXPORT int32_t QLO_GroupCreateMesh(QLOSESSION session, QLOOBJECT group, QLOOBJECT* mesh);
/* What replaces the part when simplified, or null. */
QLO_EXPORT int32_t QLO_PartSimplify(QLOSESSION session, QLOOBJECT part, QLOOBJECT* replacement);

/* Views: a new film pack (null when no memory was obtained). */
QLO_EXPORT int32_t QLO_FilmpackCreate(QLOSESSION session, QLOOBJECT* view);
/* Draws nothing and answers -10000. */
QLO_EXPORT int32_t QLO_FilmpackDrawSelectionHandles(QLOSESSION session, QLOOBJECT a, QLOOBJECT b,
                                                    QLOOBJECT c);
/* After QLO_CameraDestroySolid: the view forgets the destroyed shared camera
 * without giving its reference back, so that its next real-time render takes
 * the new one. */
QLO_EXPORT int32_t QLO_FilmpackCleanSolidCamera(QLOSESSION session, QLOOBJECT view);

#ifdef __cplusplus
}
#endif

#endif /* QUILO20_H */
