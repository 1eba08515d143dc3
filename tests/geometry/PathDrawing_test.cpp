// Paths drawn into a memory device context through a view and picked at
// screen points: the projection, the active lattice, the clipped drawing and
// the path that has no polyline yet.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/core_fixture.h"
#include "geometry_fixture.h"
#include "platform/classlib/CDC.h"
#include "platform/win32/qlowin.h"
#include "scene/cFilmpack.h"
#include "scene/cShaper.h"
#include "view_fixture.h"

using core_test::Load;
using core_test::Store;
using geometry_test::MakePath;

namespace {

using PathDrawing = geometry_test::DrawingViewTest;

// A horizontal line from x = -0.8 to 0.8 at y = 0, z = 1: screen row 16, columns 8 to 24.
std::unique_ptr<cPath> Line() {
    auto path = MakePath(1, {{-0.8f, 0.0f}, {0.8f, 0.0f}}, {PATH_MOVE_LINE, PATH_LINE});
    path->SetZ(1.0f);
    return path;
}

TEST_F(PathDrawing, NothingBeforeUpdate) {
    auto path = Line();
    Draw(*path, m_identity);
    EXPECT_EQ(LitCount(), 0);
    EXPECT_EQ(Pick(*path, 16, 16, m_identity), 0);

    // A loaded path has no polyline either, until it is updated.
    path->Update();
    const std::vector<uint8_t> image = Store([&](CArchive& ar) { ar.WriteObject(path.get()); });
    cPath* raw = nullptr;
    Load(image, [&](CArchive& ar) { ar >> raw; });
    std::unique_ptr<cPath> loaded(raw);
    Draw(*loaded, m_identity);
    EXPECT_EQ(LitCount(), 0);
    EXPECT_EQ(Pick(*loaded, 16, 16, m_identity), 0);
}

TEST_F(PathDrawing, SetsPixelsAlongItsProjection) {
    auto path = Line();
    path->Update();
    Draw(*path, m_identity);
    for (int x = 9; x <= 23; ++x)
        EXPECT_TRUE(Lit(x, 16)) << x;
    EXPECT_FALSE(Lit(16, 12));
    EXPECT_FALSE(Lit(4, 16));
    EXPECT_FALSE(Lit(28, 16));
}

TEST_F(PathDrawing, MatrixMovesAndClipsTheLine) {
    auto path = Line();
    path->Update();
    Matrix4 down;
    down.SetTranslation(0.0f, 0.5f, 0.0f);
    Draw(*path, down);
    EXPECT_TRUE(Lit(16, 21));
    EXPECT_FALSE(Lit(16, 16));

    // Half outside the view: only the visible part is drawn.
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    m_bitmap = CreateCompatibleBitmap(m_dc, kSize, kSize);
    SelectObject(m_dc, m_bitmap);
    Matrix4 right;
    right.SetTranslation(0.8f, 0.0f, 0.0f);
    Draw(*path, right);
    EXPECT_TRUE(Lit(20, 16));
    EXPECT_FALSE(Lit(10, 16));
}

// The active lattice deforms the polyline relative to the path's box and
// takes the matrix's place.
TEST_F(PathDrawing, ActiveLatticeDeforms) {
    auto path = Line();
    path->Update();
    cShaper* lattice = m_view.PushShaper();
    Matrix4 up;
    up.SetTranslation(0.0f, -0.5f, 0.0f);
    lattice->SetFromBox(up, *path->GetBBox());
    Draw(*path, m_identity);
    EXPECT_TRUE(Lit(16, 11));
    EXPECT_FALSE(Lit(16, 16));
    EXPECT_EQ(Pick(*path, 16, 11, m_identity), 1);
    EXPECT_EQ(Pick(*path, 16, 16, m_identity), 0);
    m_view.PopShaper();
}

TEST_F(PathDrawing, PicksWithinTheTolerance) {
    auto path = Line();
    path->Update();
    EXPECT_EQ(Pick(*path, 16, 16, m_identity), 1);
    EXPECT_EQ(Pick(*path, 16, 18, m_identity), 1); // 2 pixels: within 3
    EXPECT_EQ(Pick(*path, 16, 22, m_identity), 0);
    EXPECT_EQ(Pick(*path, 2, 16, m_identity), 0);
    const float wide = 8.0f;
    m_view.SetProperty(PROPERTY_VIEW_PICK_TOLERANCE, &wide, 4);
    EXPECT_EQ(Pick(*path, 16, 22, m_identity), 1);
    EXPECT_TRUE(path->HasOwnHitTest());
}

} // namespace
