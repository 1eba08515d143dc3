/*
 * Streams the six words in index order; loading fills a local first, so a read that throws leaves
 * the target unchanged.
 */
#include "core/Block24.h"

#include "platform/classlib/CArchive.h"

// Archive form
CArchive& operator<<(CArchive& ar, const Block24& b) {
    for (int32_t w : b.words)
        ar << w;
    return ar;
}
CArchive& operator>>(CArchive& ar, Block24& b) {
    Block24 in;
    for (int32_t& w : in.words)
        ar >> w;
    b = in;
    return ar;
}
