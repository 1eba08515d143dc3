#include "core/BevelParams.h"

#include <cmath>

#include "platform/classlib/CArchive.h"

namespace {
// A float mask field selects when its truncated value is non-zero; NaN and
// values of any size are tested without an integer conversion.
bool Selects(float maskField) {
    return std::isnan(maskField) || std::trunc(maskField) != 0.0f;
}
} // namespace

// Defaults and masks
void BevelParams::SetDefaults() {
    depth = 4.0f;
    contourSegments = 4;
    profileSegments = 1;
    size = 1.0f;
    style = 0;
    for (int32_t& id : materialIds)
        id = 0;
}
void BevelParams::Fill(int n) {
    depth = static_cast<float>(n);
    contourSegments = n;
    profileSegments = n;
    size = static_cast<float>(n);
    style = n;
    for (int32_t& id : materialIds)
        id = n;
}

// Masked copy
void BevelParams::CopyMasked(const BevelParams& source, const BevelParams* mask) {
    if (!mask) {
        *this = source;
        return;
    }
    if (Selects(mask->depth)) depth = source.depth;
    if (mask->contourSegments) contourSegments = source.contourSegments;
    if (mask->profileSegments) profileSegments = source.profileSegments;
    if (Selects(mask->size)) size = source.size;
    if (mask->style) style = source.style;
    for (int i = 0; i < 4; ++i)
        if (mask->materialIds[i]) materialIds[i] = source.materialIds[i];
}

// Archive form
CArchive& operator<<(CArchive& ar, const BevelParams& b) {
    ar << int32_t(1) << b.depth << b.contourSegments << b.profileSegments << b.size << b.style;
    for (int32_t id : b.materialIds)
        ar << id;
    return ar;
}
CArchive& operator>>(CArchive& ar, BevelParams& b) {
    int32_t version = 0;
    ar >> version; // a single layout so far
    BevelParams in;
    ar >> in.depth >> in.contourSegments >> in.profileSegments >> in.size >> in.style;
    for (int32_t& id : in.materialIds)
        ar >> id;
    b = in;
    return ar;
}
