// Resampling an image through the renderer's texture tables.
#pragma once

class cPixmap;

// Rescales the source to width x height with the filter (resizeTable's
// "type") into the destination: direct colour at 16 and 24 bits, else a copy.
void ResamplePixmap(cPixmap* source, int width, int height, int filter, cPixmap* destination);
