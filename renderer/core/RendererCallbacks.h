// The setters of a renderer's application callbacks and compositing
// procedures, and the colour of its error procedure.
#pragma once

#include "renderer/core/Renderer.h"

// Frame, compositing and lazy-object callbacks; each answers 0. A null expand
// keeps the old one; a non-null released also goes into the released slot of
// every primitive class of the renderer's context.
ZvStatus setFrameCallbacks(Renderer* renderer, FrameCallback frameStart, LineDoneCallback lineDone,
                           FrameCallback frameEnd);
ZvStatus setCombineProcs(Renderer* renderer, CombineProc layers, CombineProc alt);
ZvStatus setExpandCallbacks(Renderer* renderer, ExpandCallback expand, ReleasedCallback released);

// Copies red, green, blue and alpha into the error procedure's private data;
// 1 when there is no error procedure or it has no private data.
ZvStatus errorColor(Renderer* renderer, const float* color);

// Setters that nothing in this system calls. Required callbacks that are null
// answer CALLBACK_MISSING; an optional null one becomes a procedure answering 0.
ZvStatus setAbortCheck(Renderer* renderer, AbortCheck check);
ZvStatus setAppValueA(Renderer* renderer, int32_t value);
ZvStatus setAppValueB(Renderer* renderer, int32_t value);
ZvStatus setSceneCallbacks(Renderer* renderer, AppCallback root, AppCallback leaf,
                           AppCallback nextChild, AppCallback nodeBound, AppCallback nodeMatrix);
ZvStatus setLightCallbacks(Renderer* renderer, AppCallback begin, AppCallback next,
                           AppCallback end);
ZvStatus setAttrCallbacks(Renderer* renderer, AppCallback begin, AppCallback next, AppCallback end);
ZvStatus setGeomCallbacks(Renderer* renderer, AppCallback begin, AppCallback nextPoly,
                          AppCallback polyInfo, AppCallback nextVertex, AppCallback fifth);
