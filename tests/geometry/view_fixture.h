// A view over a 32 x 32 memory surface for the drawing and picking tests of
// parts: screen = 10 * p / z + 16, the view's own white pen selected.
#pragma once

#include <gtest/gtest.h>

#include "core/Matrix4.h"
#include "platform/classlib/CDC.h"
#include "platform/win32/qlowin.h"
#include "scene/cFilmpack.h"
#include "scene/cPart.h"

namespace geometry_test {

// Puts a 32 x 32 bitmap into a memory DC and points the view at that DC twice: through the CDC
// wrapper as pass state, and directly in its batch. Draw and Pick hand a part this one view, with
// an identity matrix beside the caller's matrix, so drawing and hit testing share projection and
// clipping. What Draw leaves in the bitmap is read back pixel by pixel through Lit, on which
// LitNear and LitCount build.
class DrawingViewTest : public ::testing::Test {
  protected:
    static constexpr int kSize = 32;

    void SetUp() override {
        m_dc = CreateCompatibleDC(0);
        m_bitmap = CreateCompatibleBitmap(m_dc, kSize, kSize);
        m_old = SelectObject(m_dc, m_bitmap);
        m_wrapper.Attach(m_dc);
        m_view.SetPassState(&m_wrapper, nullptr);
        m_view.GetBatch().SetDC(m_dc);
        m_view.Update();
        m_pen = m_view.SelectOwnPen();
        // A point at (1, 0, 2) lands on pixel 10 * 1 / 2 + 16 = 21 across and 16 down.
        m_view.SetProjection(10.0f, 10.0f, 16.0f, 16.0f);
        m_view.SetClipDistances(0.5f, 100.0f);
        m_identity.SetIdentity();
    }
    void TearDown() override {
        m_view.ClearShapers();
        m_view.RestorePen(m_pen);
        m_wrapper.Detach();
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    // The part's wireframe, the batch flushed.
    void Draw(cPart& part, const Matrix4& matrix) {
        part.DrawWire(&m_view, matrix, m_identity);
        m_view.GetBatch().Flush();
    }
    int Pick(cPart& part, int x, int y, const Matrix4& matrix) {
        return part.HitTest(&m_view, POINT{x, y}, matrix, m_identity, nullptr);
    }
    void Clear() {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                SetPixel(m_dc, x, y, 0);
    }
    bool Lit(int x, int y) const { return GetPixel(m_dc, x, y) != 0; }
    // Lit at the point or one of its eight neighbours.
    bool LitNear(int x, int y) const {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Lit(x + dx, y + dy)) return true;
        return false;
    }
    int LitCount() const {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                n += Lit(x, y);
        return n;
    }

    HDC m_dc = 0;
    HBITMAP m_bitmap = 0;
    HGDIOBJ m_old = 0;
    HGDIOBJ m_pen = 0;
    CDC m_wrapper;
    cFilmpack m_view;
    Matrix4 m_identity;
};

} // namespace geometry_test
