// The error reporter through which a failing renderer operation asks the
// application whether to go on, and the check of a procedure against its use.
#pragma once

#include "renderer/system/ZvStatus.h"

// The application's error callback: answers 0 to go on, non-zero to stop.
using ErrorCallback = int (*)(ZvStatus status, void* argument);

// The leading fields of every library context (the full record lives with the
// library context). The first word is also the shading procedures' random state.
struct LibContextHead {
    int16_t magic;
    ErrorCallback errorCallback;
};

// Reports a failure: a terminating status comes back unchanged; without a
// callback every failure is forgiven (0); a callback answer of 0 forgives,
// any other answer gives status | ERROR_CALLBACK_ABORT | TERMINATE.
ZvStatus errorHandler(ZvStatus status, LibContextHead* context, void* argument);

// Stores the application's error callback in the context; answers 0.
ZvStatus setErrorCallback(LibContextHead* context, ErrorCallback callback);

// Procedure records belong to the procedure module, which tells this unit how
// to read a procedure's 16-bit output type: renderer/procs/Proc.cpp registers
// the reader at load (null puts back the default that reads 0).
struct Proc;
using ProcOutputTypeReader = int16_t (*)(const Proc* procedure);
void setProcOutputTypeReader(ProcOutputTypeReader reader);

// RETURN_TYPE_MISMATCH when the procedure's output type is not the expected
// one, INFO_MISSING when the needs hold a bit outside the allowed mask, else 0.
ZvStatus vfyShadeTree(const Proc* procedure, int32_t needs, int32_t allowed, int16_t expectedType);
