// Gathering and flushing polylines.
#include "scene/PolylineBatch.h"

#include <algorithm>

void PolylineBatch::Add(const POINT* points, uint32_t n) {
    if (m_nPolylines >= kBatchPolylines || m_nPoints + n >= kBatchPoints) Flush();
    if (n > kBatchPoints) {
        if (m_hDC) Polyline(m_hDC, points, static_cast<int>(n));
        return;
    }
    if (n < 2) return;
    // A polyline of exactly kBatchPoints lands in an empty batch and fills it.
    std::copy(points, points + n, m_points + m_nPoints);
    m_counts[m_nPolylines++] = n;
    m_nPoints += n;
}

void PolylineBatch::Flush() {
    if (m_nPolylines > 0 && m_hDC) PolyPolyline(m_hDC, m_points, m_counts, m_nPolylines);
    m_nPoints = 0;
    m_nPolylines = 0;
}
