// What a pass hands to its renderer: the materials' surface descriptions as
// one grouped list, the fog and background descriptions, and the scene graph
// group by group (attributes, lights, matrix, part, children); and the small
// helpers the hand-over shares with the parts.
#pragma once

#include <cstdint>
#include <string>

#include "renderer/system/ZvStatus.h"

struct BoundingBox;
struct Prim;
struct Renderer;
struct RenderSettings;
struct Vector3;
class cGroup;
class cLumraRender;
class cScene;

// Most texts a surface list carries: its count is a 16-bit number.
constexpr int32_t kMostSurfaceTexts = 32767;
// Most lights a group hands over.
constexpr int32_t kMostGroupLights = 64;

// Raises the render exception for any status but 0 (a setter's -1 too).
void RequireRendered(ZvStatus status);

// Every material's node descriptions, group j starting at material j's
// first text (a missing material gives an empty group). More texts than the
// list can count are refused with the model's exception.
void SubmitMaterials(Renderer* renderer, cScene* scene);
// The fog text when fog is on and the background text when the background
// is on; the renderer's answers are not looked at.
void SubmitAtmosphere(Renderer* renderer, cScene* scene);
// The walk from the group, as cLumraRender::SubmitGroup describes it.
void SubmitGroupTree(cLumraRender& render, cScene* scene, cGroup* group, cGroup* deformerGroup);

// The descriptions of the scene's fog and background.
std::string FogText(const RenderSettings& settings);
std::string BackgroundText(const RenderSettings& settings);

// The expansion callback: the part's EmitHQ through the render named by the
// renderer's application pointer; 1 (the frame ends) when it threw.
ZvStatus expandPart(Renderer* renderer, void* part);
// The release callback: frees the primitive.
ZvStatus releasePrimCallback(Prim* primitive);

void CopyBoundingBox(float (&target)[6], const BoundingBox& source);
void copyVector3(float (&target)[3], const Vector3& source);
