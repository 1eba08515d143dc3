// The real-time engine: engine, devices, cameras, worlds, nodes, matrices,
// materials, lights and rasters. A small software renderer of our own.
// Defined in camera.cpp, engine.cpp, image_output.cpp, light.cpp, material.cpp, matrix.cpp,
// node.cpp, pick.cpp, raster.cpp, render.cpp, test_support.cpp and world.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/win32/win32_types.h"

#if defined(RWL_BUILD)
#define RWL_API __attribute__((visibility("default")))
#else
#define RWL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RwlDriverListRec* RwlDriverList;
typedef struct RwlDriverRec* RwlDriver;
typedef struct RwlDeviceRec* RwlDevice;
typedef struct RwlCameraRec RwlCamera;
typedef struct RwlWorldRec RwlWorld;
typedef struct RwlNodeRec RwlNode;
typedef struct RwlMatrixRec RwlMatrix;
typedef struct RwlMaterialRec RwlMaterial;
typedef struct RwlLightRec RwlLight;
typedef struct RwlRasterRec RwlRaster;
typedef struct RwlTextureRec RwlTexture;

// Device-information codes
#define RWL_INFO_CAPABILITIES 12   // the 164-byte capability block
#define RWL_INFO_ENGINE_BLOCK 4    // variable-size engine block
#define RWL_INFO_TABLE_ID 6        // a 4-byte table identifier
#define RWL_INFO_IMAGE_IS_DIB 1001 // non-zero: a camera's image is a packed DIB
#define RWL_INFO_DEVICE_MODE 1003  // a 32-bit device mode
#define RWL_CAPABILITIES_SIZE 164

// Engine start and stop
RWL_API int rwlStartup(void);
RWL_API RwlDriverList rwlGetDriverList(void);
RWL_API RwlDriver rwlFindDriver(RwlDriverList list, int32_t selector, int32_t a, int32_t b,
                                int32_t c, int32_t d);
RWL_API int rwlGetDriverName(RwlDriverList list, RwlDriver driver, char* name, int size);
RWL_API RwlDevice rwlOpenDevice(const char* name, int32_t flags);
RWL_API int rwlDeviceInitialize(RwlDevice device, int32_t a, int32_t b, int32_t c);
RWL_API int rwlDeviceActivate(RwlDevice device, int32_t a, int32_t b, int32_t c);
RWL_API int rwlOpenDriver(const char* driverName, void* reserved, int32_t optionCount,
                          const int32_t* options);
RWL_API void rwlSetText(const char* text);
RWL_API void rwlSetNumeric(int32_t value);
RWL_API int rwlGetDeviceInfo(int32_t code, void* buffer, int32_t size);
RWL_API int rwlSetDeviceTable(int32_t table, int32_t size, const void* data, int32_t flags);
RWL_API int rwlDeviceControl(int32_t code, int32_t value, int32_t a, int32_t b);
RWL_API void rwlCloseDevice(RwlDevice device);
RWL_API void rwlShutdownAfterDevice(void);
RWL_API void rwlShutdown(void);

// Cameras. The engine's space is right-handed, its x axis opposite to the
// library's: seen through a camera looking along +z with up +y, +x runs to
// the left of the image. The image is a
// packed device-independent bitmap of the camera's size (a 40-byte
// information header, then 32-bit rows from the bottom row up, blue, green,
// red and a zero byte per pixel). The viewport is the part of the image that
// renders show; screen points of a pick are relative to its top left.
RWL_API RwlCamera* rwlCreateCamera(int32_t width, int32_t height, int32_t flags);
RWL_API void rwlDestroyCamera(RwlCamera* camera);
RWL_API int rwlCameraSetPosition(RwlCamera* camera, float x, float y, float z);
RWL_API int rwlCameraSetViewDirection(RwlCamera* camera, float x, float y, float z);
RWL_API int rwlCameraSetUp(RwlCamera* camera, float x, float y, float z);
RWL_API int rwlCameraSetViewport(RwlCamera* camera, int32_t left, int32_t top, int32_t width,
                                 int32_t height);
// The view window: half its width and height at distance 1 from the eye.
RWL_API int rwlCameraSetViewWindow(RwlCamera* camera, float halfWidth, float halfHeight);
// Threads that render, each drawing the rows of its own bands: 0 (the
// default) the machine's cores, used while they measure faster than the
// render's own thread alone; 1 that thread alone; more, exactly that many.
// Pictures are the same whatever the number. Answers 0 for a count below 0.
RWL_API int rwlCameraSetRenderThreads(RwlCamera* camera, int32_t count);
// Background colour, each channel 0 to 1.
RWL_API int rwlCameraSetBackground(RwlCamera* camera, float red, float green, float blue);
// The backdrop: a raster the camera shows (does not own) behind the geometry.
// Its pixels from the offset on fill the placed rectangle of the viewport.
RWL_API int rwlCameraSetBackdrop(RwlCamera* camera, RwlRaster* raster);
RWL_API RwlRaster* rwlCameraGetBackdrop(RwlCamera* camera);
RWL_API int rwlCameraSetBackdropOffset(RwlCamera* camera, int32_t x, int32_t y);
RWL_API int rwlCameraPlaceBackdrop(RwlCamera* camera, int32_t x, int32_t y, int32_t width,
                                   int32_t height);
// An update into a window (mode 4) or into memory (window 0).
RWL_API int rwlCameraBeginUpdate(RwlCamera* camera, HWND window);
// Fills the whole image with the background colour and empties its depth
// buffer, then draws the backdrop into the viewport. Calls that make or grow
// something answer null or 0 when memory runs out.
RWL_API int rwlCameraClear(RwlCamera* camera);
RWL_API int rwlCameraEndUpdate(RwlCamera* camera);
// The image as a packed device-independent bitmap, owned by the camera and
// valid until it is destroyed; its size in bytes from rwlCameraGetImageSize.
RWL_API const void* rwlCameraGetImage(RwlCamera* camera);
RWL_API int32_t rwlCameraGetImageSize(RwlCamera* camera);
// The image as a device context of the Win32 layer (0 when none can be made).
RWL_API HDC rwlCameraGetImageDC(RwlCamera* camera);
// Shows the viewport's pixels in a device context at (0, 0).
RWL_API int rwlCameraShowImage(RwlCamera* camera, HDC dc);

// Worlds: the top nodes and lights that render together. A world owns neither:
// destroying it leaves them alive and unattached.
RWL_API RwlWorld* rwlCreateWorld(void);
RWL_API void rwlDestroyWorld(RwlWorld* world);
RWL_API int rwlWorldAddNode(RwlWorld* world, RwlNode* node);
RWL_API int rwlWorldRemoveNode(RwlWorld* world, RwlNode* node);
RWL_API int rwlWorldAddLight(RwlWorld* world, RwlLight* light);
// Renders every node of the world through the camera into its viewport.
RWL_API int rwlWorldRender(RwlWorld* world, RwlCamera* camera);
// The nearest polygon under the viewport point (x, y): *hit is 1 and *node the
// node that holds the polygon, or *hit is 0 and *node null.
RWL_API int rwlWorldPick(RwlWorld* world, RwlCamera* camera, int32_t x, int32_t y, int32_t* hit,
                         RwlNode** node);

// Nodes: a transform, children, and optionally vertices and polygons. The
// capacities only reserve room; (0, 0) makes a grouping node. Destroying a
// node destroys the children it still holds.
#define RWL_NODE_PART 4 // the node carries a part's geometry
RWL_API RwlNode* rwlCreateNode(int32_t vertexCapacity, int32_t polygonCapacity);
RWL_API void rwlDestroyNode(RwlNode* node);
RWL_API int rwlNodeSetFlags(RwlNode* node, int32_t flags);
RWL_API int32_t rwlNodeGetFlags(RwlNode* node);
// Makes child a child of parent, taking it off its former parent; 0 when the
// child is the parent or one of its ancestors.
RWL_API int rwlNodeAddChild(RwlNode* parent, RwlNode* child);
RWL_API RwlNode* rwlNodeGetParent(RwlNode* node);
// Takes the node off its parent node.
RWL_API int rwlNodeDetach(RwlNode* node);
// The owning group: a value the engine keeps for the caller.
RWL_API int rwlNodeSetOwner(RwlNode* node, void* owner);
RWL_API void* rwlNodeGetOwner(RwlNode* node);
// Answers the new vertex's number (from 1), 0 on failure.
RWL_API int32_t rwlNodeAddVertex(RwlNode* node, float x, float y, float z);
RWL_API int rwlNodeSetVertexUV(RwlNode* node, int32_t vertex, float u, float v);
// A polygon of count vertex numbers (from 1); answers its number (from 1), or
// 0 when it is skipped (fewer than 3 vertices, or a number outside the node).
RWL_API int32_t rwlNodeAddPolygon(RwlNode* node, int32_t count, const int32_t* vertices);
RWL_API int rwlNodeSetPolygonMaterial(RwlNode* node, int32_t polygon, RwlMaterial* material);
// A polygon's front is the side from which its vertices run counter-clockwise
// in the image. Back faces are lit from their own side unless their material
// culls them. Polygon options: 2 shades the polygon smoothly (Gouraud) from vertex
// normals shared with its smooth neighbours; without it a polygon is flat.
#define RWL_POLYGON_SMOOTH 2
RWL_API int rwlNodeSetPolygonOption(RwlNode* node, int32_t polygon, int32_t option);
RWL_API int rwlNodeClosePolygon(RwlNode* node, int32_t polygon);

// Matrix objects: 16 floats row by row; points are row vectors multiplied on
// the left (p' = p M), so the translation lies in elements 12, 13 and 14.
#define RWL_MATRIX_REPLACE 1 // the node's transform becomes the matrix
#define RWL_MATRIX_COMBINE 3 // the matrix follows the node's transform: T' = T M
RWL_API RwlMatrix* rwlCreateMatrix(void);
RWL_API void rwlDestroyMatrix(RwlMatrix* matrix);
RWL_API int rwlMatrixLoad(RwlMatrix* matrix, const float* elements);
RWL_API int rwlMatrixSetElement(RwlMatrix* matrix, int32_t row, int32_t column, float value);
RWL_API int rwlMatrixGet(RwlMatrix* matrix, float* elements);
RWL_API int rwlNodeApplyMatrix(RwlNode* node, RwlMatrix* matrix, int32_t mode);
RWL_API int rwlNodeGetMatrix(RwlNode* node, float* elements);

// Materials. A surface is lit as colour x (ambient + diffuse x sum of N.L x
// light) + specular x sum of (N.H)^16 x light, clamped to 1.
#define RWL_SURFACE_CULL_BACK 8 // back faces are not drawn nor picked
#define RWL_TEXTURE_MODULATE 7  // the texture is lit; otherwise it is shown as it is
RWL_API RwlMaterial* rwlCreateMaterial(void);
RWL_API void rwlDestroyMaterial(RwlMaterial* material);
RWL_API int rwlMaterialSetColor(RwlMaterial* material, float red, float green, float blue);
// The opacity is kept with the material; surfaces are drawn opaque.
RWL_API int rwlMaterialSetOpacity(RwlMaterial* material, float opacity);
RWL_API int rwlMaterialSetFactors(RwlMaterial* material, float ambient, float diffuse,
                                  float specular);
RWL_API int rwlMaterialSetSurfaceFlag(RwlMaterial* material, int32_t flag, int32_t on);
RWL_API int rwlMaterialSetTextureMode(RwlMaterial* material, int32_t mode);
// Reads a texture from a BMP file (null when it cannot be read). Attaching it
// hands it to the material, which destroys it with itself or the next one.
RWL_API RwlTexture* rwlReadTexture(const char* fileName);
RWL_API void rwlDestroyTexture(RwlTexture* texture);
RWL_API int rwlMaterialAttachTexture(RwlMaterial* material, RwlTexture* texture);

// Lights: 1 directional (the vector is the direction the light travels),
// 2 point and 3 spot (the vector is the position). The fourth value is kept
// for the caller. Directions travel from the light; a spot's cone angle is
// half its opening, in radians; a point or spot light fades linearly to
// nothing at its radius.
#define RWL_LIGHT_DIRECTIONAL 1
#define RWL_LIGHT_POINT 2
#define RWL_LIGHT_SPOT 3
RWL_API RwlLight* rwlCreateLight(int32_t kind, float x, float y, float z, float w);
RWL_API void rwlDestroyLight(RwlLight* light);
// One grey level, 0 to 1.
RWL_API int rwlLightSetColor(RwlLight* light, float grey);
RWL_API int rwlLightSetDirection(RwlLight* light, float x, float y, float z);
RWL_API int rwlLightSetPosition(RwlLight* light, float x, float y, float z);
RWL_API int rwlLightSetConeAngle(RwlLight* light, float angle);
RWL_API int rwlLightSetRadius(RwlLight* light, float radius);
// Takes the light off its world.
RWL_API int rwlLightDetach(RwlLight* light);

// Rasters read from BMP files (null when missing, truncated or not a BMP).
RWL_API RwlRaster* rwlReadRaster(const char* fileName, int32_t options);
RWL_API int32_t rwlRasterGetWidth(RwlRaster* raster);
RWL_API int32_t rwlRasterGetHeight(RwlRaster* raster);
RWL_API void rwlDestroyRaster(RwlRaster* raster);

// Test support: a log of the calls made, and a switch that makes any named
// operation fail (answer 0 or null) until it is cleared.
RWL_API void rwlTestClearLog(void);
RWL_API int rwlTestLogCount(void);
RWL_API const char* rwlTestLogEntry(int index);
RWL_API void rwlTestSetFailure(const char* operation, int fail);
RWL_API void rwlTestClearFailures(void);

#ifdef __cplusplus
}
#endif
