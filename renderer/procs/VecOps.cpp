// Vector helpers of procedure code.
#include "renderer/procs/ProcList.h"
#include "renderer/system/ZbVector.h"

void normalizeVectors(float* vectors, int32_t n) {
    vecNormalizeAll(vectors, n);
}
