// Records and throwing functions of the object model's exceptions.
#include "core/cQLOException.h"

IMPLEMENT_DYNAMIC(cQLOException, CException)
IMPLEMENT_DYNAMIC(cQLOMathException, cQLOException)

void ThrowException() {
    throw new cQLOException;
}

void ThrowMathException() {
    throw new cQLOMathException;
}
