/*
 * Reduces a number to its sign; NaN fails both tests and gives 1.0.
 */
#include "core/Sign.h"

// Sign
double Sign(double value) {
    if (value < 0.0) return -1.0;
    if (value == 0.0) return 0.0;
    return 1.0;
}
