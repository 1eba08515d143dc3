/*
 * Streams a transform's ten floats to and from an archive.
 */
#include "core/TransformRecord.h"

#include "platform/classlib/CArchive.h"

// Archive form
CArchive& operator<<(CArchive& ar, const TransformRecord& t) {
    return ar << t.translation << t.scale << t.axis << t.angle;
}
CArchive& operator>>(CArchive& ar, TransformRecord& t) {
    // Filled apart from t, so a read that throws midway leaves t unchanged.
    TransformRecord in;
    ar >> in.translation >> in.scale >> in.axis >> in.angle;
    t = in;
    return ar;
}
