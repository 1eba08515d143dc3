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

/* A handle names a library object; a session is an object too. */
typedef void* QLOHANDLE;
typedef QLOHANDLE QLOSESSION;

#ifdef __cplusplus
}
#endif

#endif /* QUILO20_H */
