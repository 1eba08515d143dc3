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

#ifdef __cplusplus
}
#endif

#endif /* QUILO20_H */
