// Polylines gathered so that one PolyPolyline call draws up to 100 of them,
// with at most 300 points in all, in the pen selected when the batch is
// flushed.
//
// Invariant: 0 <= point count <= kBatchPoints (only a polyline of exactly
// kBatchPoints, alone, fills it), 0 <= polyline count <= kBatchPolylines, and the stored counts add
// up to the point count, each at least 2.
#pragma once

#include <cstdint>

#include "platform/win32/win32_gdi.h"

constexpr uint32_t kBatchPoints = 300;
constexpr uint32_t kBatchPolylines = 100;

class PolylineBatch {
  public:
    PolylineBatch() = default;
    PolylineBatch(const PolylineBatch&) = delete;
    PolylineBatch& operator=(const PolylineBatch&) = delete;
    ~PolylineBatch() { Flush(); }

    // The device context flushes draw into; 0 draws nothing.
    void SetDC(HDC dc) { m_hDC = dc; }
    HDC GetDC() const { return m_hDC; }

    // Gathers a polyline of n points, flushing first when it would not fit;
    // one of more than kBatchPoints is drawn at once, fewer than 2 points
    // are ignored.
    void Add(const POINT* points, uint32_t n);
    // Draws what is gathered, when there is a device context, and empties
    // the batch in every case.
    void Flush();

    uint32_t GetPointCount() const { return m_nPoints; }
    uint32_t GetPolylineCount() const { return m_nPolylines; }

  private:
    HDC m_hDC = 0;
    uint32_t m_nPoints = 0;
    POINT m_points[kBatchPoints] = {};
    uint32_t m_nPolylines = 0;
    DWORD m_counts[kBatchPolylines] = {};
};
