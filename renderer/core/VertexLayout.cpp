// Vertex layouts and per-sample record offsets.
#include "renderer/core/VertexLayout.h"

namespace {

// The record attributes after the position, in record order, with their sizes.
struct RecordAttr {
    int32_t flag;
    int32_t floats;
};
constexpr RecordAttr kRecordOrder[] = {
    {VAR_NORMAL, 3}, {VAR_REFLECT, 3},  {VAR_NDOTV, 1},   {VAR_UV, 2},
    {VAR_COLOR, 3},  {VAR_TANGENTS, 6}, {VAR_FOURVEC, 4},
};

} // namespace

int32_t cntPLVrtVars(int32_t layout) {
    int32_t n = 3;
    if (layout & PL_NORMAL) n += 3;
    if (layout & PL_UV) n += 2;
    if (layout & PL_COLOR) n += 3;
    if (layout & PL_TANGENTS) n += 6;
    if (layout & PL_FOURVEC) n += 4;
    return n;
}

// Offsets are summed in record order up to the asked attribute.
int32_t varIndex(int32_t flags, int32_t attribute) {
    if (attribute == VAR_POSITION) return 0;
    int32_t offset = 3;
    for (const RecordAttr& a : kRecordOrder) {
        if (a.flag == attribute) return offset;
        if (flags & a.flag) offset += a.floats;
    }
    return offset;
}
