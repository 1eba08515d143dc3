// Installs the interpolation kernels for cVertArray::Interpolate when the
// module loads.
#include "core/VertInterpolation.h"
#include "core/VertInterpolationKernels.h"

namespace {
const VertInterpolationKernels kKernels = {
    InterpolateLinear,   InterpolateRotation,  InterpolatePath,
    InterpolateArcTable, InterpolatePathFrame, InterpolateMatrix,
};
const bool kRegistered = (SetVertInterpolationKernels(&kKernels), true);
} // namespace
