/* QUILO 2.0: the 3D graphics library's C API.
 *
 * Every export takes the session handle first and answers a status: 0 when
 * the work completed, -10000 when it failed. Handles are the addresses of the
 * library's objects and are never validated. */
#ifndef QUILO20_H
#define QUILO20_H

#include <stdint.h>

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

#ifdef __cplusplus
}
#endif

#endif /* QUILO20_H */
