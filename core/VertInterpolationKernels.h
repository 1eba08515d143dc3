#pragma once

class cVertArray;

// The interpolation kernels that cVertArray::Interpolate dispatches to, by
// request type. The module that implements them installs its set at load; a
// type whose kernel is missing does nothing. keyTimes may be null.
struct VertInterpolationKernels {
    // Type 0, linear interpolation of key values.
    void (*linear)(float t, float span, float start, cVertArray* keys, cVertArray* keyTimes,
                   cVertArray* out);
    // Type 1, rotation keys.
    void (*rotation)(float t, float span, float start, cVertArray* keys, cVertArray* keyTimes,
                     cVertArray* out);
    // Type 2, smooth path.
    void (*path)(float t, cVertArray* keys, cVertArray* keyTimes, float tension, float bias,
                 cVertArray* out);
    // Type 4, arc-length table.
    void (*arcTable)(cVertArray* keys, cVertArray* out, float tension, float bias);
    // Type 5, path with moving frame.
    void (*pathFrame)(float t, cVertArray* keys, cVertArray* keyTimes, float tension, float bias,
                      cVertArray* out);
    // Type 6, matrix keys.
    void (*matrix)(float t, float span, float start, cVertArray* keys, cVertArray* keyTimes,
                   float tension, float bias, cVertArray* out);
};

// Installs the kernel set (null removes it) and answers the one it replaces.
const VertInterpolationKernels* SetVertInterpolationKernels(const VertInterpolationKernels* set);
const VertInterpolationKernels* GetVertInterpolationKernels();
