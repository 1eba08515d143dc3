// The registration table of the procedural textures.
#include "hqrender/ProcTextureTable.h"

#include "renderer/procs/UserSample.h"

namespace {

// Each mask must cover what the evaluate function touches, blend targets included: tiles reads uv,
// mixes into the colour pair and tilts the normal along both tangents, so it needs all four.
constexpr int32_t kReadsUvAndFrame = USER_COLOR | USER_NORMAL | USER_UV | USER_TANGENTS; // 85
constexpr int32_t kReadsUv = USER_COLOR | USER_UV;                                       // 17
constexpr int32_t kReadsVector = USER_COLOR | USER_VECTOR;                               // 33
// No colour bit: ripplesEvaluate leaves the colour pair alone.
constexpr int32_t kReadsFrameOnly = USER_NORMAL | USER_UV | USER_TANGENTS;               // 84

} // namespace

// A row too many fails to compile, but a row too few leaves a zeroed entry with null callbacks, so
// change kProcTextureCount together with the rows.
const ProcTextureEntry kProcTextures[kProcTextureCount] = {
    {"tiles", kReadsUvAndFrame, tilesCreate, tilesEvaluate, tilesFree},
    {"checkers", kReadsUv, checkersCreate, checkersEvaluate, checkersFree},
    {"solidCheckers", kReadsVector, solidCheckersCreate, solidCheckersEvaluate, solidCheckersFree},
    {"wires", kReadsUv, wiresCreate, wiresEvaluate, wiresFree},
    {"strata", kReadsVector, strataCreate, strataEvaluate, strataFree},
    {"flames", kReadsUv, flamesCreate, flamesEvaluate, flamesFree},
    {"solidFlames", kReadsVector, solidFlamesCreate, solidFlamesEvaluate, solidFlamesFree},
    {"dents", kReadsUvAndFrame, dentsCreate, dentsEvaluate, dentsFree},
    {"ripples", kReadsFrameOnly, ripplesCreate, ripplesEvaluate, ripplesFree},
};
