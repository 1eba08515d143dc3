/*
 * Supplies the shared value-array template with a kind code and archive identity.
 */
#include "core/cQLOdwordarray.h"

IMPLEMENT_SERIAL(cQLOdwordarray, cQLOarray, 100)

namespace {
constexpr int32_t kDWordKind = 3;
} // namespace

cQLOdwordarray::cQLOdwordarray(int) : cQLOvaluearray(kDWordKind) {}
