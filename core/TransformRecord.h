#pragma once

#include "core/Vector3.h"

class CArchive;

// Translation x rotation x scale as 40 bytes. A zero translation, scale or
// axis leaves that step out, so the all-zero record is the identity.
struct TransformRecord {
    Vector3 translation;
    Vector3 scale;
    Vector3 axis;
    float angle = 0.0f; // radians

    void Clear() { *this = TransformRecord(); }
    void Assign(const TransformRecord& o) { *this = o; }
};
static_assert(sizeof(TransformRecord) == 40, "TransformRecord is 40 bytes");

// Archive form: translation, scale, axis, angle.
CArchive& operator<<(CArchive& ar, const TransformRecord& t);
CArchive& operator>>(CArchive& ar, TransformRecord& t);
