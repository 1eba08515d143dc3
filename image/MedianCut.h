// Median-cut quantisation: a palette of at most n colours from a colour
// histogram, by splitting the boxes of largest nominal volume at the median
// of their longest occupied extent.
#pragma once

#include "image/ColorHistogram.h"
#include "platform/win32/win32_gdi.h"

// Writes the leaves' mean colours into palette entries 0 on (n clamped to
// 1..256; the fourth byte of each entry keeps its value) and answers how many
// it wrote. An empty histogram writes nothing.
int MedianCut(const ColorHistogram& histogram, RGBQUAD* palette, int n);
