// What the scene walk hands to a recording renderer: surface groups, lights,
// matrices, lazy objects, fog and background texts, and the helpers the
// parts use.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "BridgeFixture.h"
#include "core/RenderSettings.h"
#include "core/TransformRecord.h"
#include "core/cQLOobarray.h"
#include "hqrender/ProcTextureTable.h"
#include "hqrender/SceneWalk.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/Prim.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/UserProc.h"
#include "scene/HQRenderTarget.h"
#include "scene/HQVertexChannels.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cLight.h"
#include "scene/cMaterial.h"
#include "scene/cScene.h"
#include "scene/cShaper.h"

using namespace bridge_test;

namespace {
// Each test starts from an emptied recorder, a new scene and a view of render mode 6, 8 wide and 6
// high. Tests build the scene, call RenderScene and then read back what the recording renderer
// noted, so a check sees the arguments exactly as the walk passed them.
class SceneWalk : public RecordingTest {
  protected:
    void SetUp() override {
        // The base goes first: it empties the recorder and installs the recording constructor,
        // without which a render would leave nothing to read back.
        RecordingTest::SetUp();
        scene_.reset(NewScene());
        SetView(view_, 6, 8, 6);
    }
    // The main pass's calls of the op ("" for all).
    std::vector<Call> Calls(const std::string& op = "") const {
        // The last renderer made is the one looked at. With none made, the index wraps around to
        // the largest size_t, which CallsOf finds out of range and answers with an empty list, so
        // a render that stopped early reads as "no calls".
        return recorder().CallsOf(recorder().made.size() - 1, op);
    }
    // Add takes the address of a CObject pointer, hence the local of that exact type. A null
    // material is stored as an entry of its own and still counts as a group.
    void AddMaterial(cMaterial* m) {
        CObject* o = m;
        scene_->GetMaterials()->Add(&o);
    }
    std::unique_ptr<cScene> scene_;
    cFilmpack view_;
};

// Joins the op names with single spaces, so one string comparison checks both the order and the
// number of calls; an empty list gives an empty string.
std::string Sequence(const std::vector<Call>& calls) {
    std::string s;
    for (const Call& c : calls)
        s += (s.empty() ? "" : " ") + c.op;
    return s;
}
} // namespace

TEST_F(SceneWalk, MaterialGroupsStartAtTheirFirstText) {
    // The last argument of NewPhong is the number of texts the material yields. Two, none and one
    // make three texts; the null material's group starts at 2 and so does the one after it, which
    // is how an empty group shows in the starts.
    AddMaterial(NewPhong(1, 0, 0, 2));
    AddMaterial(nullptr);
    AddMaterial(NewPhong(0, 1, 0, 1));
    ASSERT_EQ(RenderScene(*scene_, view_), 0);
    const std::vector<Call> s = Calls("surfaces");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].texts.size(), 3u);
    EXPECT_EQ(s[0].groupCount, 3);
    EXPECT_EQ(s[0].starts, (std::vector<int16_t>{0, 2, 2}));
    // A find that may begin only at index 0 is a prefix test: the text has to open with "phong ".
    EXPECT_EQ(s[0].texts[0].rfind("phong ", 0), 0u) << s[0].texts[0];
}

// The list's text count is a 16-bit number: 32767 texts go over whole,
// one more is refused rather than cut.
TEST_F(SceneWalk, SurfaceListsHoldUpTo32767Texts) {
    for (const int texts : {32767, 32768}) {
        SCOPED_TRACE(texts);
        // Calls reads the last renderer made, so the list is emptied here; otherwise a refused
        // second round would be judged by the calls of the first.
        recorder().made.clear();
        scene_.reset(NewScene());
        AddMaterial(NewPhong(1, 0, 0, 2));
        // The first material brings 2 texts and this one the rest: 32765 in the first round, 32766
        // in the second, which is one more than a signed 16-bit count can hold.
        AddMaterial(NewPhong(0, 1, 0, texts - 2));
        const int answer = RenderScene(*scene_, view_);
        const std::vector<Call> s = Calls("surfaces");
        if (texts == 32767) {
            EXPECT_EQ(answer, 0);
            ASSERT_EQ(s.size(), 1u);
            EXPECT_EQ(s[0].texts.size(), 32767u);
            EXPECT_EQ(s[0].starts, (std::vector<int16_t>{0, 2}));
        } else {
            EXPECT_EQ(answer, -10000);
            // The refusal may come before a renderer exists or after, so both outcomes pass as
            // long as no surface list was handed over.
            EXPECT_TRUE(recorder().made.empty() || s.empty());
        }
    }
}

TEST_F(SceneWalk, NoMaterialsNoSurfaceCall) {
    ASSERT_EQ(RenderScene(*scene_, view_), 0);
    EXPECT_TRUE(Calls("surfaces").empty());
}

TEST_F(SceneWalk, HiddenRootHandsOverOnlyMaterialsFogAndBackground) {
    AddMaterial(NewPhong(1, 0, 0));
    RenderSettings& rs = *scene_->GetRenderSettings();
    rs.fogOn = 1;
    rs.backgroundOn = 1;
    // The part and the light would show up as marker and lights calls if the hidden root were
    // walked. The expected sequence lacks even a push, so hiding drops the whole group walk and
    // not just the root's own content.
    AddGroup(scene_->GetRootGroup(), new TestPart(Box(0, 0, 0, 1, 1, 1)));
    scene_->GetRootGroup()->AddLight(NewLocalLight(0, 0, -5, false));
    scene_->GetRootGroup()->SetHidden(true);
    ASSERT_EQ(RenderScene(*scene_, view_), 0);
    EXPECT_EQ(Sequence(Calls()), "surfaces atmosphere background");
}

// Three nested groups show the order: a group pushes, hands over lights and matrix, then its
// part's marker if it has one, then walks its children, and pops last. The three pops at the end
// therefore close grandchild, child and root in turn.
TEST_F(SceneWalk, GroupWalkOrderAndMatrices) {
    cGroup* root = scene_->GetRootGroup();
    auto* part = new TestPart(Box(-1, -2, -3, 1, 2, 3));
    cGroup* child = AddGroup(root, part);
    TransformRecord t{};
    t.translation.Set(1, 2, 3);
    child->SetMatrix(t, MATRIX_REPLACE);
    AddGroup(child, nullptr);
    root->UpdateBBox();
    ASSERT_EQ(RenderScene(*scene_, view_), 0);
    const std::vector<Call> calls = Calls();
    EXPECT_EQ(Sequence(calls), "push lights matrix push lights matrix marker push lights matrix "
                               "pop pop pop");
    // The child's matrix for row vectors: translation in the last row.
    const Call& m = calls[5];
    // Index 5 is the second matrix call, the child's. Its translation of 1, 2, 3 has to land in
    // elements 12 to 14; a transposed matrix would carry the 1 in element 3, which is checked to
    // be zero.
    EXPECT_EQ(m.matrix[12], 1.0f);
    EXPECT_EQ(m.matrix[13], 2.0f);
    EXPECT_EQ(m.matrix[14], 3.0f);
    EXPECT_EQ(m.matrix[3], 0.0f);
    const Call& marker = calls[6];
    // The marker carries an untyped pointer, so the part is compared by the address of its cPart
    // base, the type the walk deals in.
    EXPECT_EQ(marker.object, static_cast<cPart*>(part));
    EXPECT_EQ(marker.box, (std::array<float, 6>{-1, -2, -3, 1, 2, 3}));
    // A group without lights still makes its lights call, with no groups and no texts.
    EXPECT_EQ(calls[1].groupCount, 0);
    EXPECT_TRUE(calls[1].texts.empty());
}

TEST_F(SceneWalk, LightsThatAreOnUpToSixtyFour) {
    struct Case {
        const char* name;
        int on, off;
        size_t handed;
    };
    const Case cases[] = {{"seventy lights", 70, 0, 64}, {"off lights left out", 3, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder().made.clear();
        scene_.reset(NewScene());
        cGroup* root = scene_->GetRootGroup();
        // Switches the lights so that the off ones are mixed in. With 3 on and 2 off, indices 1
        // and 3 are off and 0, 2 and 4 are on; with 70 on and 0 off the second condition holds
        // from index 0, so each one is on and the limit of 64 is what cuts the list.
        for (int i = 0; i < c.on + c.off; ++i)
            root->AddLight(NewLocalLight(float(i), 0, -5, false, i % 2 == 0 || i >= 2 * c.off));
        ASSERT_EQ(RenderScene(*scene_, view_), 0);
        const std::vector<Call> lights = Calls("lights");
        ASSERT_EQ(lights.size(), 1u);
        EXPECT_EQ(lights[0].texts.size(), c.handed);
        for (const std::string& t : lights[0].texts)
            EXPECT_EQ(t.rfind("local position=", 0), 0u) << t;
    }
}

// The group with the shaper keeps its own matrix, while the group below it gets an identity matrix
// despite its own shift by 5. Both parts' markers carry the content box of the deformed group
// instead of their own boxes.
TEST_F(SceneWalk, EnabledDeformerGroupKeepsItsMatrixAndBoundsItsParts) {
    cGroup* root = scene_->GetRootGroup();
    cGroup* deformed = AddGroup(root, new TestPart(Box(0, 0, 0, 1, 1, 1)));
    TransformRecord t{};
    t.translation.Set(5, 0, 0);
    deformed->SetMatrix(t, MATRIX_REPLACE);
    auto* shaper = new cShaper(1);
    deformed->SetShaper(shaper);
    cGroup* inner = AddGroup(deformed, new TestPart(Box(2, 2, 2, 3, 3, 3)));
    inner->SetMatrix(t, MATRIX_REPLACE);
    root->UpdateBBox();
    ASSERT_EQ(RenderScene(*scene_, view_), 0);
    // The matrices come in walk order: the root at index 0, the deformed group at 1 and the inner
    // group at 2.
    const std::vector<Call> matrices = Calls("matrix");
    ASSERT_EQ(matrices.size(), 3u);
    EXPECT_EQ(matrices[1].matrix[12], 5.0f) << "the deformer's group keeps its placement";
    // In a 4 x 4 matrix stored flat the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrices[2].matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    const BoundingBox& box = deformed->GetContentBox();
    const std::array<float, 6> expected{box.min.x, box.min.y, box.min.z,
                                        box.max.x, box.max.y, box.max.z};
    const std::vector<Call> markers = Calls("marker");
    ASSERT_EQ(markers.size(), 2u);
    for (const Call& m : markers)
        EXPECT_EQ(m.box, expected);
}

TEST_F(SceneWalk, FogAndBackgroundTexts) {
    struct Case {
        const char* name;
        bool fog, background;
        const char* environment;
        const char* atmosphereText; // null: no call
        const char* backgroundText;
    };
    const Case cases[] = {
        {"fog alone", true, false, "",
         "fog nearDist=10.000 farDist=200.000 nearPct=0.250 farPct=0.750, color=0.100,0.200,0.300",
         nullptr},
        {"flat background", false, true, "", nullptr, "flat color=0.500,0.250,0.125,1.000"},
        {"environment", false, true, "sky map.tga", nullptr,
         "environment name=\"sky map.tga\" shininess=0.99 type=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder().made.clear();
        // The scene is kept between the cases, so each round writes every setting that its texts
        // depend on; a value left unset would carry over from the case before.
        RenderSettings& rs = *scene_->GetRenderSettings();
        rs.fogOn = c.fog;
        rs.fogNearDistance = 10, rs.fogFarDistance = 200;
        rs.fogNearPercentage = 0.25f, rs.fogFarPercentage = 0.75f;
        rs.fogColor[0] = 0.1f, rs.fogColor[1] = 0.2f, rs.fogColor[2] = 0.3f;
        rs.backgroundOn = c.background;
        const float flat[4] = {0.5f, 0.25f, 0.125f, 1.0f};
        std::memcpy(rs.backgroundColor, flat, sizeof flat);
        std::strcpy(rs.environmentName, c.environment);
        ASSERT_EQ(RenderScene(*scene_, view_), 0);
        const std::vector<Call> a = Calls("atmosphere"), b = Calls("background");
        // A null text in the table means the call must not be made at all, which differs from a
        // call made with an empty list.
        ASSERT_EQ(a.size(), c.atmosphereText ? 1u : 0u);
        ASSERT_EQ(b.size(), c.backgroundText ? 1u : 0u);
        if (c.atmosphereText) {
            EXPECT_EQ(a[0].texts, std::vector<std::string>{c.atmosphereText});
        }
        if (c.backgroundText) {
            EXPECT_EQ(b[0].texts, std::vector<std::string>{c.backgroundText});
        }
    }
}

TEST_F(SceneWalk, LongEnvironmentNamesAreNotCutAndQuotesAreRefused) {
    RenderSettings rs;
    // The longest name that fits: with its terminating zero it fills the field exactly, so a
    // shorter buffer in the text building would show as a cut name.
    std::string name(RenderSettings::kNameSize - 1, 'n');
    std::memcpy(rs.environmentName, name.c_str(), name.size() + 1);
    EXPECT_EQ(BackgroundText(rs), "environment name=\"" + name + "\" shininess=0.99 type=1");
    // Four bytes are the three characters and the terminator. The name stands between quotes in
    // the text, so a quote inside it would end it early; the render has to raise instead.
    std::memcpy(rs.environmentName, "a\"b", 4);
    RenderSettings* settings = scene_->GetRenderSettings();
    *settings = rs;
    settings->backgroundOn = 1;
    EXPECT_EQ(RenderScene(*scene_, view_), -10000);
}

TEST_F(SceneWalk, FailingSettersRaiseButFogAndBackgroundAreIgnored) {
    struct Case {
        const char* op;
        int answer;
    };
    const Case cases[] = {{"push", -10000},   {"lights", -10000},   {"matrix", -10000},
                          {"marker", -10000}, {"surfaces", -10000}, {"atmosphere", 0},
                          {"background", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // A new recorder also drops the failing op of the previous case, so just one setter fails
        // in each round.
        recorder() = Recorder{};
        recorder().failOp = c.op;
        recorder().failStatus = NO_MEMORY;
        scene_.reset(NewScene());
        AddMaterial(NewPhong(1, 0, 0));
        scene_->GetRenderSettings()->fogOn = 1;
        scene_->GetRenderSettings()->backgroundOn = 1;
        AddGroup(scene_->GetRootGroup(), new TestPart(Box(0, 0, 0, 1, 1, 1)));
        scene_->GetRootGroup()->UpdateBBox();
        // A failed call is not recorded. If the root's push fails, both counts are 0; if its
        // matrix fails, its push went through and one pop must follow.
        EXPECT_EQ(RenderScene(*scene_, view_), c.answer);
        // Every push that went through is popped.
        EXPECT_EQ(Calls("push").size(), Calls("pop").size());
    }
}

TEST_F(SceneWalk, ExceptionThroughTheLevelsPopsEachOnce) {
    cGroup* a = AddGroup(scene_->GetRootGroup(), nullptr);
    auto* part = new TestPart(Box(0, 0, 0, 1, 1, 1));
    // The throw comes from the innermost of three open groups: root, a and the part's own. Three
    // pops show that unwinding closes each level a single time, and three pushes show that the
    // sibling added last was not entered.
    part->throwOnSubmit = true;
    AddGroup(a, part);
    AddGroup(scene_->GetRootGroup(), nullptr); // never reached
    ASSERT_EQ(RenderScene(*scene_, view_), -10000);
    EXPECT_EQ(Calls("push").size(), 3u);
    EXPECT_EQ(Calls("pop").size(), 3u);
}

TEST_F(SceneWalk, PrimitivesAreNumberedFromZeroAndFormatsCarryPositionAndNormal) {
    auto* textured = NewPhong(1, 0, 0);
    const int32_t flags = 0x10;
    ASSERT_EQ(textured->SetProperty(PROPERTY_MATERIAL_FLAGS, &flags, 4), 0);
    AddMaterial(textured);
    auto* part = new TestPart(Box(0, 0, 0, 1, 1, 1));
    std::vector<int32_t> numbers, formats;
    // Runs inside the frame, when the recording renderer expands the part's marker. Results go
    // into the outer vectors and are compared after the render; had the callback not run, they
    // would stay empty and the comparisons would fail.
    part->emit = [&](HQRenderTarget* render) {
        for (int i = 0; i < 3; ++i) {
            Prim prim{};
            // Starts from a value that no numbering from zero gives, so an attribute left
            // untouched would be noticed.
            prim.attribute = -5;
            render->NumberPrim(&prim);
            numbers.push_back(prim.attribute);
        }
        formats = {render->GetMaterialFormat(0), render->GetMaterialFormat(1),
                   render->GetMaterialFormat(-1)};
        // The main pass offers the procedural textures.
        LibContext* context = nullptr;
        ASSERT_EQ(getLibContext(render->GetRenderer(), &context), 0);
        UserProc* node = nullptr;
        EXPECT_EQ(findUserProc(context, kProcTextures[0].name, &node), 0);
    };
    AddGroup(scene_->GetRootGroup(), part);
    scene_->GetRootGroup()->UpdateBBox();
    ASSERT_EQ(RenderScene(*scene_, view_), 0);
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2}));
    // The first material's flag 0x10 is added to the base format 0xA, giving 0x1A. Index 1, past
    // the single material, and index -1 both fall back to 0xA.
    EXPECT_EQ(formats, (std::vector<int32_t>{0x1A, 0xA, 0xA}));
}

TEST(BridgeHelpers, LayoutFromMask) {
    // Bits translate one by one: 0x8 gives 1, 0x20 gives 4, 0x40 gives 8 and 0x80 gives 0x20,
    // while 0x2 and bits from 0x100 up add nothing. So 0x1A, made of 0x10, 0x8 and 0x2, gives 2 +
    // 1 + 0 = 3. The negative masks check that the sign bit does no harm.
    const std::pair<int32_t, int32_t> cases[] = {{0x1A, 3},  {0x80, 0x20},  {0x100, 0},   {0x8, 1},
                                                 {0x20, 4},  {0x40, 8},     {0xFF, 0x2F}, {0x2, 0},
                                                 {-1, 0x2F}, {INT32_MIN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(layoutFromMask(c.first), c.second) << std::hex << c.first;
}

TEST(BridgeHelpers, MapVertexChannelsOfPositionNormalAndTexture) {
    int32_t map[kVertexChannelCount];
    int32_t count = 0, layout = 0;
    MapVertexChannels(map, 0x1A, count, layout);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(layout, 3);
    // Each channel maps to its slot in the packed vertex, or to -1 when the format lacks it. Slots
    // are dealt out without gaps, so three, three and two present channels take 0 to 7 and make
    // the count of 8.
    const int32_t expected[10] = {0, 1, 2, -1, 3, 4, 5, 6, 7, -1};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(map[c], expected[c]) << c;
}

TEST(BridgeHelpers, CopiesOfBoxesAndVectors) {
    float box[6];
    CopyBoundingBox(box, Box(1, 2, 3, 4, 5, 6));
    // The flat order is the three minimum coordinates, then the three maximum ones; six different
    // values would reveal a swapped pair.
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    float v[3];
    copyVector3(v, Vector3(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{7, 8, 9}));
}
