// The screen's logical pixels per inch. The headless screen of the layer
// has 96 in both directions.
#include "guide/guide_internal.h"

namespace korvor {

void screenPixelsPerInch(int* dx, int* dy) {
    *dx = 96;
    *dy = 96;
}

} // namespace korvor
