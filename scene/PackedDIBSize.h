// The size of a packed device-independent bitmap as its information header
// describes it: the header, its colour table or bit-field masks, and every
// row padded to 32 bits.
#pragma once

#include <cstddef>

// The bytes the bitmap at dib occupies, or 0 when the header is not one of
// an uncompressed (or bit-field) bitmap, or describes more bytes than the
// available ones. Reads nothing beyond available.
size_t PackedDIBSize(const void* dib, size_t available);
