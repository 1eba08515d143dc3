// Vector helpers of procedure code.
#include "renderer/procs/ProcList.h"
#include "renderer/system/ZbVector.h"

void normalizeVectors(float* vectors, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        vecNormalize(vectors + 3 * i, vectors + 3 * i);
}
