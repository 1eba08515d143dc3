// The error reporter, the error callback setter and the procedure use check.
#include "renderer/system/ErrorReport.h"

namespace {

// Until the procedure module registers its reader, no procedure has an output type.
int16_t noOutputType(const Proc* /*procedure*/) {
    return 0;
}

// The registered reader of a procedure's output type.
ProcOutputTypeReader gOutputTypeReader = noOutputType;

} // namespace

// Reporting: terminate passes through untouched, no callback forgives.
ZvStatus errorHandler(ZvStatus status, LibContextHead* context, void* argument) {
    if (isTerminate(status)) return status;
    if (context == nullptr || context->errorCallback == nullptr) return 0;
    if (context->errorCallback(status, argument) == 0) return 0;
    return status | ERROR_CALLBACK_ABORT | TERMINATE;
}

// Callback storage in the context.
ZvStatus setErrorCallback(LibContextHead* context, ErrorCallback callback) {
    if (context != nullptr) context->errorCallback = callback;
    return 0;
}

// Reader registration of the procedure module.
void setProcOutputTypeReader(ProcOutputTypeReader reader) {
    gOutputTypeReader = reader != nullptr ? reader : noOutputType;
}

// The type is compared first, then the needs against the allowed mask.
ZvStatus vfyShadeTree(const Proc* procedure, int32_t needs, int32_t allowed, int16_t expectedType) {
    if (gOutputTypeReader(procedure) != expectedType) return RETURN_TYPE_MISMATCH;
    if ((needs & ~allowed) != 0) return INFO_MISSING;
    return 0;
}
