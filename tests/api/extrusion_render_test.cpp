// An extrusion rendered in real time through a real view: the engine draws
// its caps and sides, and the hole its inner contour makes stays open.
#include <gtest/gtest.h>

#include <memory>

#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/cExtrusion.h"
#include "geometry/cPath.h"
#include "solid_scene_fixture.h"

using namespace solid_test;

namespace {

void FillSquare(cPath& path, float half) {
    const float xs[5] = {-half, half, half, -half, -half};
    const float ys[5] = {-half, -half, half, half, -half};
    path.GetPoints()->SetSize(5);
    path.GetKinds()->SetSize(5);
    for (int i = 0; i < 5; ++i) {
        path.GetPoints()->SetValue(0, i, xs[i]);
        path.GetPoints()->SetValue(1, i, ys[i]);
        const uint16_t kind = i == 0 ? PATH_MOVE_LINE : PATH_LINE;
        path.GetKinds()->SetAt(i, &kind);
    }
    path.SetClosed(1);
}

class ExtrusionRender : public SolidScene {};

TEST_F(ExtrusionRender, CapsAndSidesAreDrawnAroundAnOpenHole) {
    auto* e = new cExtrusion(2);
    FillSquare(*static_cast<cPath*>(e->GetContours()->GetArray().GetAt(0)), 3.0f);
    FillSquare(*static_cast<cPath*>(e->GetContours()->GetArray().GetAt(1)), 1.0f);
    e->GetBevelParams()->style = BEVEL_CHAMFER;
    e->GetBevelParams()->size = 0.25f;
    cube->SetPart(e); // the group does not delete the part it held
    delete cubePart;
    cubePart = nullptr;
    scene->Update();
    ASSERT_EQ(Render(*one), QLO_OK);

    const COLORREF background = one->Pixel(0, 0);
    const int row = kHeight / 2;
    EXPECT_EQ(one->Pixel(kWidth / 2, row), background); // the hole
    int left = 0, right = 0;
    for (int x = 0; x < kWidth / 2; ++x) {
        left += one->Pixel(x, row) != background;
        right += one->Pixel(kWidth - 1 - x, row) != background;
    }
    EXPECT_GT(left, 2);
    EXPECT_GT(right, 2);
    // Red material: the lit pixels carry red only.
    for (int x = 0; x < kWidth; ++x) {
        const COLORREF c = one->Pixel(x, row);
        if (c != background) {
            EXPECT_EQ(c & 0xFFFF00, 0u) << x;
        }
    }
}

} // namespace
