// Transform pairs of primitives.
#include "renderer/core/PrimXform.h"

#include <cstring>

#include "renderer/core/InstMarker.h"
#include "renderer/core/Prim.h"
#include "renderer/system/ZbMatrix.h"

// Fills the transform pair handed to primitive code, either with two identities and the identity
// flag or with copies of the instance's two matrices and no flag.
void identityPrimXform(PrimXform* xform) {
    xform->flags = PRIM_XFORM_IDENTITY;
    matIdentity(xform->pointMatrix);
    matIdentity(xform->normalMatrix);
}

void primXformOf(const Prim* prim, PrimXform* xform) {
    if ((prim->flags & PRIM_CAMERA_SPACE) != 0 || prim->instance == nullptr) {
        identityPrimXform(xform);
        return;
    }
    // The caller's record may still hold an old identity flag.
    xform->flags = 0;
    std::memcpy(xform->pointMatrix, prim->instance->matrix, sizeof(xform->pointMatrix));
    std::memcpy(xform->normalMatrix, prim->instance->normalMatrix, sizeof(xform->normalMatrix));
}
