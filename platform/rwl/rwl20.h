// The real-time engine: engine, devices, cameras, worlds, nodes, matrices,
// materials, lights and rasters. A small software renderer of our own.
#pragma once

#include <stdint.h>
#include <stddef.h>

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

// Cameras
RWL_API RwlCamera* rwlCreateCamera(int32_t width, int32_t height, int32_t flags);
RWL_API void rwlDestroyCamera(RwlCamera* camera);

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
