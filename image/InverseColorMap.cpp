/*
 * Fills a table of nearest palette indices in the constructor, so that Lookup answers with a
 * single read. Lookup drops the low three bits of each channel, so a pixel gets the entry nearest
 * to its cell's corner, not to its own colour.
 */
#include "image/InverseColorMap.h"

#include <new>
#include <vector>

#include "platform/classlib/CException.h"

// The squared differences of each grid value to each entry's channel are
// tabulated first, so a cell costs three reads and two additions per entry.
InverseColorMap::InverseColorMap(const RGBQUAD* palette, int entries)
    : m_cells(new (std::nothrow) uint8_t[kCells]) {
    if (!m_cells) CMemoryException::Throw();
    std::vector<int32_t> dr(32 * static_cast<size_t>(entries));
    std::vector<int32_t> dg(dr.size()), db(dr.size());
    for (int v = 0; v < 32; ++v) {
        for (int i = 0; i < entries; ++i) {
            const int d[3] = {8 * v - palette[i].rgbRed, 8 * v - palette[i].rgbGreen,
                              8 * v - palette[i].rgbBlue};
            // Each grid value owns a run of entries slots, so the search below walks three runs in
            // step.
            const size_t at = static_cast<size_t>(v) * entries + i;
            dr[at] = d[0] * d[0];
            dg[at] = d[1] * d[1];
            db[at] = d[2] * d[2];
        }
    }
    for (int r = 0; r < 32; ++r) {
        for (int g = 0; g < 32; ++g) {
            for (int b = 0; b < 32; ++b) {
                const int32_t* pr = &dr[static_cast<size_t>(r) * entries];
                const int32_t* pg = &dg[static_cast<size_t>(g) * entries];
                const int32_t* pb = &db[static_cast<size_t>(b) * entries];
                int best = 0;
                int32_t bestDistance = pr[0] + pg[0] + pb[0];
                // Entry 0 is the first best. A sum is at most 3 * 255 * 255 = 195075, well inside
                // 32 bits.
                for (int i = 1; i < entries; ++i) {
                    const int32_t distance = pr[i] + pg[i] + pb[i];
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = i;
                    }
                }
                // Cell (1, 2, 3) is 1024 + 64 + 3 = 1091, the packing Lookup uses.
                m_cells[(r << 10) | (g << 5) | b] = static_cast<uint8_t>(best);
            }
        }
    }
}
