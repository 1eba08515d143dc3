// The transform pair that the prepare, yMax and yMaxView operations of every
// primitive class receive: object to camera space for points, and the normal
// matrix beside it. The two matrices are consecutive, so &pointMatrix[0] is
// also the matrix pair that the yMax slots and xformPairNormal take.
#pragma once

#include <cstdint>

struct Prim;

// The flag word's bit when both matrices are identities.
constexpr int32_t PRIM_XFORM_IDENTITY = 0x10000000;

struct PrimXform {
    int32_t flags;
    float pointMatrix[16];  // object to camera space (row vectors)
    float normalMatrix[16]; // adjunct of the point matrix
};

// The pair of the primitive: two identities when its coordinates are already
// in camera space (Prim flag 0x8) or it belongs to no instance, else its
// instance's matrix and normal matrix.
void primXformOf(const Prim* prim, PrimXform* xform);

// Two identities with the identity flag.
void identityPrimXform(PrimXform* xform);
