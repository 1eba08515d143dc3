/*
 * Sets the float array's kind and archive identity, and adds a typed pointer read.
 */
#include "core/cQLOfltarray.h"

IMPLEMENT_SERIAL(cQLOfltarray, cQLOarray, 100)

namespace {
constexpr int32_t kFloatKind = 2;
} // namespace

cQLOfltarray::cQLOfltarray(int) : cQLOvaluearray(kFloatKind) {}

CArchive& operator>>(CArchive& ar, cQLOfltarray*& array) {
    // static_cast checks nothing, so the expected class goes to ReadObject.
    array = static_cast<cQLOfltarray*>(ar.ReadObject(RUNTIME_CLASS(cQLOfltarray)));
    return ar;
}
