// What the renderer calls back during a pass: the frame callbacks that
// deliver rows to the view's pixmaps and window (main pass) or report
// progress (pre-pass), and the expansion and release of the parts' lazy
// objects. No exception leaves a callback: it is kept by the render and the
// callback ends the frame.
#pragma once

#include <cstdint>

struct OutputSpec;
struct Renderer;
class cLumraRenderData;

// Window messages of a high-quality render.
constexpr unsigned kMessageRowDone = 0x0400 + 2;    // finished row count, total
constexpr unsigned kMessageRowAddress = 0x0400 + 3; // 0, row index from the top
constexpr unsigned kMessageShadowDone = 0x0400 + 4; // finished line count of the pre-pass, total

// Frame, expansion and release callbacks and the error colour of a pass; a
// failing setter raises the render exception.
void installPassCallbacks(bool isPrePass, Renderer* renderer);

// Ends the conversion of every output whose conversion has begun.
void EndConversions(cLumraRenderData& data);

// Fills the row buffer for an image row: the background colour, then the
// background pixmap's row centred over it.
void prepareRow(cLumraRenderData& data, int32_t row);

int32_t beginRows(OutputSpec* output);
int32_t rowDone(OutputSpec* output, int32_t line, int32_t total);
int32_t endRows(OutputSpec* output);
int32_t shadowProgress(OutputSpec* output, int32_t line, int32_t total);
