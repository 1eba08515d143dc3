#include "core/VertInterpolationKernels.h"

namespace {
// The process-wide kernel set; none until the interpolation module installs one.
const VertInterpolationKernels* g_kernels = nullptr;
} // namespace

// Registration
const VertInterpolationKernels* SetVertInterpolationKernels(const VertInterpolationKernels* set) {
    const VertInterpolationKernels* previous = g_kernels;
    g_kernels = set;
    return previous;
}
const VertInterpolationKernels* GetVertInterpolationKernels() {
    return g_kernels;
}
