#pragma once

// -1.0 for a negative value, 0.0 for either zero, 1.0 otherwise.
double Sign(double value);
