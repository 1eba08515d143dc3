// Render-time light lists. Invariant of the records: an RTLL's first `count`
// entries are in use; each holds one reference to its light's Proc and one to
// its ShadowLight; a ShadowLight's first `used` of `capacity` items are in use.
// Entries that share a light (copies inherited from a parent list) share its
// Proc and ShadowLight by reference.
#pragma once

#include <cstdint>

#include "renderer/system/ObjectHeader.h"
#include "renderer/system/ZvStatus.h"

struct InstMarker;
struct OutputSpec;
struct Proc;
struct Renderer;
struct RenderGlobals;
struct ShdrContext;
struct Camera;

// Samples of one light entry: one per slot of a shading batch.
constexpr int32_t LIGHT_SAMPLES = 32;

// LightEntry flag bits.
constexpr int16_t LIGHT_NO_DIRECTION = 1; // lightDir is never called; surfaces treat it as ambient
constexpr int16_t LIGHT_FLAG2 = 2;        // from the needs bit 0x20000000
constexpr int16_t LIGHT_CALL_HOOK = 4;    // lightHook runs after shade

// Light needs that a light may have, and the query bits that make it per-sample.
constexpr int32_t LIGHT_ALLOWED_NEEDS = 0x3180F300;
constexpr int16_t LIGHT_QUERY_VOLUMES = 0x1;
constexpr int16_t LIGHT_QUERY_MAP = 0x2;
constexpr int16_t LIGHT_QUERY_GLOBAL = 0x4;
constexpr int16_t LIGHT_QUERY_KEEP_MAP = 0x8;
constexpr int16_t LIGHT_QUERY_RAYS = 0x20;
constexpr int16_t LIGHT_QUERY_PER_SAMPLE = 0x23;

// Prepare flags the light lists fold in from the renderer's flag word.
constexpr int32_t PREP_SHADOW_MAPS = 0x80;      // renderer flag 0x1
constexpr int32_t PREP_SHADOW_VOLUMES = 0x40;   // renderer flag 0x2
constexpr int32_t PREP_SHADOW_RAYS = 0x4000000; // renderer flag 0x8
constexpr int32_t PREP_PER_SAMPLE = 0x200;

// One shadow colour with the number of times it was crossed.
struct ShadowColorItem {
    float rgba[4];
    int16_t count;
};

// The shadow colours crossed on the way to one light (counted record).
struct ShadowLight {
    ObjectHeader header; // destroy = freeShadowLight
    ShadowColorItem* items;
    int16_t capacity; // 2 at creation, grown by 8
    int16_t used;
};

// One light of a list.
struct LightEntry {
    int16_t flags;                  // LIGHT_*
    float dirs[LIGHT_SAMPLES][3];   // unit directions towards the light
    float colors[LIGHT_SAMPLES][4]; // light colour at each sample
    Proc* proc;                     // one reference
    ShadowLight* shadow;            // one reference
};

// A render-time light list (counted record).
struct RTLL {
    ObjectHeader header; // destroy = freeRTLL
    int16_t count;       // entries in use
    LightEntry* entries; // room for the lights counted when it was made
    int32_t needs;       // OR of the entries' needs masked with LIGHT_ALLOWED_NEEDS
    int16_t capacity;    // entries the array holds
};

// Building. Both answer 0, a light failure the reporter did not forgive, or
// TERMINATE; forgiven lights stay in error and are left out.
ZvStatus setupGlobalRTLL(Renderer* renderer);
ZvStatus setupInstRTLL(Renderer* renderer, InstMarker* instance);

// The two walks of the renderer-wide list over an instance and everything
// below it (isRoot: the instance is the scene root, whose lights all count).
ZvStatus countGlobalRTLL(InstMarker* instance, RenderGlobals* globals, int32_t* count,
                         int32_t isRoot);
ZvStatus fillGlobalRTLL(Renderer* renderer, InstMarker* instance, RTLL* list, int32_t isRoot);

// A list with room for n entries (none in use); null when out of memory.
RTLL* newRTLL(int32_t n);

// The destroy procedure of an RTLL: drops every entry's references.
ZvStatus freeRTLL(ObjectHeader* record);

// Re-evaluates the per-sample lights of the batch for n samples from first:
// LINK_FAILURE for a light in error, else the first failing status.
ZvStatus sampleLights(ShdrContext* ctx, int32_t first, int32_t n);

// Shadow-volume counting over the batch's light entries.
ShadowLight* newShadowLight();
ZvStatus freeShadowLight(ObjectHeader* record);
void clearShadowLights(LightEntry* entries, int32_t count);
int32_t anyShadowLight(const LightEntry* entries, int32_t count);
ZvStatus countShadow(LightEntry* entry, const float rgba[4], int16_t delta);
ZvStatus applyShadowLights(LightEntry* entries, int32_t count);
ZvStatus restoreLightColors(LightEntry* entries, int32_t count);

// Geometric helpers of the light procedures.
// The corners of the view volume: 0 to 3 the screen corners (0,0), (0,H),
// (W,0), (W,H) at the near distance, 4 to 7 the same at the far distance.
void frustumCorners(const Camera* camera, const OutputSpec* output, float corners[8][3]);
// A unit vector perpendicular to v.
void perpendicularUnit(const float v[3], float out[3]);
// Divides each of the n colours (RGBA) by the distance falloff of its sample.
void falloff(const float lightPos[3], const ShdrContext* ctx, int32_t n, float* colors,
             const float coef[3]);
// Unit directions from each sample's position towards the light.
void getLocLitDir(const ShdrContext* ctx, const float lightPos[3], float* dirs, int32_t n);
// Adds one light's diffuse and highlight terms to the running sums.
void fastLight(const float* normals, const float* view, const float* lightDirs,
               const float* lightColors, float* diffuse, float* specular, float ks, float threshold,
               int32_t k, int32_t n, float* specTotal);
