// GoogleTest printers of the core's records, used by the core and procedure
// tests, so a failed comparison shows both records field by field.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "renderer/core/Bound.h"

inline void PrintTo(const Bound& bound, std::ostream* out) {
    static const char* const kKinds[] = {"box", "sphere", "natural", "infinite"};
    *out << "Bound{";
    if (bound.kind >= 0 && bound.kind < 4)
        *out << kKinds[bound.kind];
    else
        *out << "kind " << bound.kind;
    for (float v : bound.values)
        *out << ' ' << v;
    *out << '}';
}

// Byte-identical bounds; a failure shows both.
inline ::testing::AssertionResult sameBound(const Bound& a, const Bound& b) {
    if (std::memcmp(&a, &b, sizeof(Bound)) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << ::testing::PrintToString(a) << " differs from " << ::testing::PrintToString(b);
}

// Byte-identical vertices of fpv floats; a failure shows both.
inline ::testing::AssertionResult sameFloats(const float* a, const float* b, int32_t fpv) {
    if (std::memcmp(a, b, static_cast<size_t>(fpv) * sizeof(float)) == 0)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "{";
    for (int32_t i = 0; i < fpv; ++i)
        failure << (i ? " " : "") << a[i];
    failure << "} differs from {";
    for (int32_t i = 0; i < fpv; ++i)
        failure << (i ? " " : "") << b[i];
    return failure << "}";
}
