// "checkers" over u and v, and "solidCheckers" over the sample's vector:
// cells alternate between the odd and the even colour.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "hqrender/ProcTextureTable.h"
#include "hqrender/TextureData.h"
#include "hqrender/TextureMath.h"
#include "renderer/procs/UserSample.h"

namespace {

struct CheckersData {
    float scale[2] = {8.0f, 8.0f};
    float oddColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float evenColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

struct SolidCheckersData {
    float scale[3] = {8.0f, 8.0f, 8.0f};
    float oddColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float evenColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

const ParamKey kCheckersKeys[] = {
    {"scale=", ParamKind::List, 2, offsetof(CheckersData, scale)},
    {"oddColor=", ParamKind::List, 4, offsetof(CheckersData, oddColor)},
    {"evenColor=", ParamKind::List, 4, offsetof(CheckersData, evenColor)},
};

const ParamKey kSolidKeys[] = {
    {"scale=", ParamKind::List, 3, offsetof(SolidCheckersData, scale)},
    {"oddColor=", ParamKind::List, 4, offsetof(SolidCheckersData, oddColor)},
    {"evenColor=", ParamKind::List, 4, offsetof(SolidCheckersData, evenColor)},
};

// The parity of floor(a) for a >= 0, exact for any float and without an
// integer conversion that could overflow; 0 for non-finite a.
int cellParity(double a) {
    if (!std::isfinite(a)) return 0;
    // Below 2^52 the whole part converts exactly; above it every float is even.
    if (a < 4503599627370496.0) return static_cast<int>(static_cast<int64_t>(a) & 1);
    return std::fmod(std::floor(a), 2.0) != 0.0 ? 1 : 0;
}
} // namespace

ZvStatus checkersCreate(const char* parameters, void** privateData) {
    return createTextureData<CheckersData>(parameters, privateData, kCheckersKeys);
}

ZvStatus checkersEvaluate(void* privateData, UserSample* sample) {
    const auto& d = *static_cast<const CheckersData*>(privateData);
    const int parity = cellParity(std::fabs(sample->uv[0] * d.scale[0])) +
                       cellParity(std::fabs(sample->uv[1] * d.scale[1]));
    blendColor(*sample, parity % 2 == 0 ? d.oddColor : d.evenColor);
    sample->flags = USER_COLOR;
    return 0;
}

void checkersFree(void* privateData) {
    freeTextureData(privateData);
}

ZvStatus solidCheckersCreate(const char* parameters, void** privateData) {
    return createTextureData<SolidCheckersData>(parameters, privateData, kSolidKeys);
}

ZvStatus solidCheckersEvaluate(void* privateData, UserSample* sample) {
    const auto& d = *static_cast<const SolidCheckersData*>(privateData);
    int parity = 0;
    for (int axis = 0; axis < 3; ++axis)
        parity += cellParity(std::fabs(sample->vector[axis] * d.scale[axis]) + 0.5f);
    blendColor(*sample, parity % 2 == 0 ? d.oddColor : d.evenColor);
    sample->flags = USER_COLOR;
    return 0;
}

void solidCheckersFree(void* privateData) {
    freeTextureData(privateData);
}
