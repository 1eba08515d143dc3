// Compositing of a front sample over a back sample. Colours are premultiplied
// by alpha; a negative back alpha marks an additive surface, whose colour is
// scaled by the magnitude of its alpha. The filter forms carry a three-float
// filter colour after the four colour floats.
#pragma once

// Red, green, blue, alpha. The front wins outright at an alpha of 1 or more.
void combineOverScaled(const float* front, const float* back, float* result);

// Plain over of red, green, blue, alpha.
void combineOver(const float* front, const float* back, float* result);

// Red, green, blue, alpha, then a filter colour: the back is seen through the
// front's filter. The default layering procedure of a renderer.
void combineFilterScaled(const float* front, const float* back, float* result);

// Plain over through the front's filter. The default alternative procedure.
void combineFilterOver(const float* front, const float* back, float* result);
