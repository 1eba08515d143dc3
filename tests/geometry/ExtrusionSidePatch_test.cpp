// Side patches: the mitre factors of corners by their cosine, and the control
// points of a patch at a square's corner, where the offset runs along the
// mitre away from the filled area.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/cVertArray.h"
#include "extrusion_fixture.h"
#include "geometry/ExtrusionSidePatch.h"
#include "geometry/cBevelPart.h"
#include "geometry/cPath.h"

using namespace extrusion_test;

namespace {

struct MitreCase {
    const char* name;
    float c, corner, inner;
};

const MitreCase kMitreCases[] = {
    {"straight on", 1.0f, 1.0f, 1.0f},
    {"right angle", 0.70710677f, 1.41421f, 1.0f},
    {"interior angle of 60 degrees", 0.5f, 1.42f, 0.71f},
    {"turning back", 0.0f, 1.42f, 0.0f},
    {"beyond turning back", -0.5f, 1.42f, 0.71f},
};

TEST(ExtrusionMitre, FactorsByCornerCosine) {
    for (const MitreCase& m : kMitreCases) {
        const MitreFactors f = MitreFactorsOf(m.c);
        EXPECT_NEAR(f.corner, m.corner, 1e-5f) << m.name;
        EXPECT_NEAR(f.inner, m.inner, 1e-5f) << m.name;
    }
}

// The chamfer's first profile segment at a counter-clockwise unit square's
// first corner: the outer row stands out by the bevel size along the mitre,
// the back row sits on the contour.
TEST(ExtrusionSidePatch, CornerOffsetRunsAlongTheMitre) {
    auto e = MakeExtrusion({Square(0, 0, 10)});
    e->GetBevelParams()->style = BEVEL_CHAMFER;
    e->GetBevelParams()->size = 1.0f;
    e->GetBevelParams()->depth = 4.0f;
    e->Update();
    cVertArray chain(2, 0);
    ContourOf(*e, 0)->GetCubicControlPoints(&chain, nullptr);
    ASSERT_EQ(chain.GetCount(), 13);
    Vector3 patch[16];
    BuildSidePatch(chain, 4, 0, false, *e->GetProfile()->GetPoints(), 0, patch);
    // Row 0 samples the profile at t = 1: offset 1, depth 1.
    EXPECT_NEAR(patch[0].x, -1.0f, 1e-5f);
    EXPECT_NEAR(patch[0].y, -1.0f, 1e-5f);
    EXPECT_NEAR(patch[0].z, 1.0f, 1e-5f);
    // The inner control points move straight out of the edge.
    EXPECT_NEAR(patch[1].x, 10.0f / 3, 1e-4f);
    EXPECT_NEAR(patch[1].y, -1.0f, 1e-5f);
    EXPECT_NEAR(patch[3].x, 11.0f, 1e-5f);
    EXPECT_NEAR(patch[3].y, -1.0f, 1e-5f);
    // Row 3 samples t = 0: on the contour at z = 0.
    EXPECT_NEAR(patch[12].x, 0.0f, 1e-6f);
    EXPECT_NEAR(patch[12].y, 0.0f, 1e-6f);
    EXPECT_NEAR(patch[15].z, 0.0f, 1e-6f);

    // Run the other way (a clockwise outer contour) the patch is the same
    // corner: the offset still points away from the square, and the profile
    // runs forward (row 3 stands out).
    cVertArray reversed(2, 0);
    auto cw = MakeExtrusion({Square(0, 0, 10, true)});
    ContourOf(*cw, 0)->GetCubicControlPoints(&reversed, nullptr);
    BuildSidePatch(reversed, 4, 0, true, *e->GetProfile()->GetPoints(), 0, patch);
    EXPECT_NEAR(patch[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(patch[0].z, 0.0f, 1e-6f);
    EXPECT_NEAR(patch[12].x, -1.0f, 1e-5f);
    EXPECT_NEAR(patch[12].y, -1.0f, 1e-5f);
    EXPECT_NEAR(patch[12].z, 1.0f, 1e-5f);
}

} // namespace
