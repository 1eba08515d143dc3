// Extrusions and paragraphs drawn into a memory device context through a
// view and picked: the contours at the front plane and at the depth, an
// empty extrusion, an empty paragraph, and the requests a paragraph hands to
// its group (materials, high-quality submission, real-time nodes).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/MaterialChange.h"
#include "extrusion_fixture.h"
#include "geometry/cExtrusionCap.h"
#include "geometry/cParagraph.h"
#include "platform/rwl/rwl20.h"
#include "platform/win32/qlowin.h"
#include "scene/HQRenderTarget.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cShaper.h"
#include "view_fixture.h"

using namespace extrusion_test;

namespace {

// The shapes stand at z = 2 in front of the eye.
class ExtrusionDrawing : public geometry_test::DrawingViewTest {
  protected:
    void SetUp() override {
        DrawingViewTest::SetUp();
        m_place.SetIdentity();
        m_place.m[11] = 2.0f;
    }
    void Draw(cPart& part) { DrawingViewTest::Draw(part, m_place); }
    int Pick(cPart& part, int x, int y) { return DrawingViewTest::Pick(part, x, y, m_place); }

    Matrix4 m_place;
};

// A square from -2 to 2 at z = 2 projects to columns and rows 6 to 26; at
// the depth 2 (z = 4) to 11 to 21.
TEST_F(ExtrusionDrawing, ContoursAtTheFrontAndAtTheDepth) {
    auto e = MakeExtrusion({Square(-2, -2, 4)});
    e->GetBevelParams()->depth = 2.0f;
    e->Update();
    Draw(*e);
    EXPECT_TRUE(Lit(6, 16));
    EXPECT_TRUE(Lit(26, 16));
    EXPECT_TRUE(Lit(16, 11)); // the back contour
    EXPECT_EQ(Pick(*e, 6, 16), 1);
    EXPECT_EQ(Pick(*e, 16, 11), 1);
    EXPECT_EQ(Pick(*e, 16, 16), 0);

    e->SetSolid(0);
    e->Update();
    EXPECT_EQ(Pick(*e, 16, 11), 0); // no back contour of a flat shape
    EXPECT_EQ(Pick(*e, 6, 16), 1);
}

// Under an active lattice every contour is bounded by one box: the holding
// group's undeformed box, or without a holding group the extrusion's own. A
// lattice that moves that box to z = 2 then leaves the two small squares
// apart, where bounding each by its own box would stretch each over all.
TEST_F(ExtrusionDrawing, LatticeBendsAllContoursOverOneBox) {
    auto e = MakeExtrusion({Square(-2, -2, 1), Square(1, 1, 1)});
    e->SetSolid(0);
    e->Update();
    cShaper* lattice = m_view.PushShaper();
    lattice->SetFromBox(m_place, *e->GetBBox());
    e->DrawWire(&m_view, m_identity, m_identity);
    m_view.GetBatch().Flush();
    EXPECT_TRUE(Lit(6, 8));   // the left square's left edge
    EXPECT_FALSE(Lit(26, 8)); // nothing of it on the right
    EXPECT_TRUE(Lit(26, 23)); // the right square's right edge
    EXPECT_EQ(e->HitTest(&m_view, POINT{6, 8}, m_identity, m_identity, nullptr), 1);
    m_view.PopShaper();
    // The contours keep their own boxes afterwards.
    EXPECT_FLOAT_EQ(ContourOf(*e, 0)->GetBBox()->max.x, -1.0f);
}

TEST_F(ExtrusionDrawing, EmptyExtrusionDrawsNothingAndIsNeverHit) {
    cExtrusion empty(0);
    empty.Update();
    Draw(empty);
    EXPECT_EQ(LitCount(), 0);
    EXPECT_EQ(Pick(empty, 16, 16), 0);
    cExtrusion none;
    EXPECT_EQ(Pick(none, 16, 16), 0);
}

TEST_F(ExtrusionDrawing, EmptyParagraphAnswersNoHit) {
    cParagraph p(0);
    p.Update();
    Draw(p);
    EXPECT_EQ(LitCount(), 0);
    EXPECT_EQ(Pick(p, 16, 16), 0);
    cParagraph none;
    EXPECT_EQ(Pick(none, 16, 16), 0);
}

// A render stand-in that records the parts handed to it.
class RecordingRender : public HQRenderTarget {
  public:
    void AddBoundedPart(cPart* part, const BoundingBox&) override { parts.push_back(part); }
    Renderer* GetRenderer() override { return nullptr; }
    int32_t GetMaterialFormat(int32_t) override { return 0x2 | 0x8; }
    void NumberPrim(Prim*) override {}
    std::vector<cPart*> parts;
};

struct Paragraph1 {
    std::unique_ptr<cParagraph> p = std::make_unique<cParagraph>(0);
    cExtrusion* glyph;
    Paragraph1() {
        auto group = std::make_unique<cGroup>(1);
        auto e = MakeExtrusion({Square(0, 0, 10)});
        glyph = e.get();
        group->SetPart(e.release());
        p->GetInternalGroup()->AddChild(group.release());
        p->Update();
    }
};

TEST(ExtrusionRequests, HighQualityRendersHandTheGeneratedPartsOver) {
    auto e = MakeExtrusion({Square(0, 0, 10)});
    e->Update();
    RecordingRender render;
    e->SubmitHQ(nullptr, nullptr, &render, nullptr);
    ASSERT_EQ(render.parts.size(), 3u); // front, back, side
    EXPECT_NE(dynamic_cast<cExtrusionCap*>(render.parts[0]), nullptr);

    Paragraph1 t;
    RecordingRender forParagraph;
    t.p->SubmitHQ(nullptr, nullptr, &forParagraph, nullptr);
    // The glyph hands over its own generated parts.
    ASSERT_EQ(forParagraph.parts.size(), 3u);
    EXPECT_EQ(forParagraph.parts[0]->GetGroup()->GetParent(), t.glyph->GetInternalGroup());
}

TEST(ExtrusionRequests, ParagraphChangesItsOwnIdsThenTheGlyphs) {
    Paragraph1 t;
    t.p->GetBevelParams()->materialIds[BEVEL_MATERIAL_FRONT] = 3;
    t.glyph->GetBevelParams()->materialIds[BEVEL_MATERIAL_SIDE] = 3;
    const MaterialChange request(kMaterialReplace, 3, 8);
    t.p->ChangeMaterial(request, nullptr);
    EXPECT_EQ(t.p->GetBevelParams()->materialIds[BEVEL_MATERIAL_FRONT], 8);
    EXPECT_EQ(t.glyph->GetBevelParams()->materialIds[BEVEL_MATERIAL_SIDE], 8);
}

TEST(ExtrusionRequests, ParagraphBuildsARealTimeNodeOverItsGlyphs) {
    Paragraph1 t;
    RwlNode* node = t.p->BuildSolid(nullptr, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(t.p->GetInternalGroup()->GetSolidNode(), nullptr); // kept for updates
    t.p->ReleaseSolid();
    EXPECT_EQ(t.p->GetInternalGroup()->GetSolidNode(), nullptr);
    rwlDestroyNode(node);
}

} // namespace
