// texture, opacity, environment, bumpmap and grooves over small tables in
// the frame cache: mapping modes, coordinates, blends, the table's flags,
// the environment's map coordinates, and the normal perturbations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ShadeKit.h"
#include "renderer/procs/EnvironmentMap.h"
#include "renderer/procs/TableLookup.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableCache.h"

namespace {

// Runs the table-based procedures over tiny images whose texels are known, so each expected value
// can be worked out by hand. addTable puts an image in the cache, make binds and prepares a
// procedure that finds it there by name, and the test then fills the batch's coordinates or
// directions and shades. Procedures and tables share the cache, and the use counts of its entries
// show who still holds a table. Bumpmap and grooves write no colour and are judged by the normals
// they leave in the batch.
constexpr float kEps = 1e-5f;

class TexturesTest : public ProcFixture {
  protected:
    void SetUp() override {
        ProcFixture::SetUp();
        ASSERT_EQ(newTableCache(&cache_), 0);
        globals_.frameCache = cache_;
    }
    void TearDown() override {
        // The procedures hold tables of the cache and must let go of them before it is destroyed.
        procs_.clear();
        destroyTableCache(cache_);
        ProcFixture::TearDown();
    }
    // A w x h table in the cache, texel (x, y) from the function (row 0 at v = 1).
    template <typename Texel>
    Table* addTable(const char* name, int32_t dataType, int32_t w, int32_t h, Texel texel) {
        Table* t = nullptr;
        EXPECT_EQ(newTable(&t, &context_->table, TABLE_IN_MEMORY), 0);
        const int32_t resolution[3] = {w, h, 1};
        EXPECT_EQ(
            createTable(t, dataType, resolution, h == 1 ? ORG_1D : ORG_2D, nullptr, 0, nullptr), 0);
        // Three-channel texels are packed in 3 bytes and the others take 4; the row and column
        // offsets below depend on it.
        const int32_t d = dataType == TD_RGB8 ? 3 : 4;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                texel(x, y, t->data + (int64_t(y) * w + x) * d);
        if (dataType == TD_RGB8) t->flags |= TBL_NO_ALPHA;
        EXPECT_EQ(addCachedTable(cache_, name, nullptr, t), 0);
        // The cache keeps its own reference, so the returned pointer stays usable after this
        // release for as long as the entry lives.
        releaseTable(t);
        return t;
    }
    // A prepared Proc of a description, held until the test ends.
    Proc* make(const char* text) {
        procs_.emplace_back(new HeldProc(globals(), text));
        Proc* proc = procs_.back()->get();
        // Each call overwrites status_, so it describes the procedure made last. Preparation is
        // tried only after a successful binding.
        status_ = procs_.back()->status();
        if (status_ == 0) status_ = proc->ops.prepare(proc, 0);
        return proc;
    }
    // Adding a table counts as one use and each procedure holding it as one more; a name that is
    // not in the cache gives 0.
    int32_t users(const std::string& key) {
        for (TableCacheNode* n = cache_->entries; n != nullptr; n = n->next)
            if (key == n->name) return n->count;
        return 0;
    }
    TableCache* cache_ = nullptr;
    std::vector<std::unique_ptr<HeldProc>> procs_;
    ZvStatus status_ = 0;
    float out_[32 * 8] = {};
};

// A 4 x 4 image whose texel (x, y) is (64x, 64y, 0, 255).
auto gradient = [](int32_t x, int32_t y, unsigned char* t) {
    t[0] = static_cast<unsigned char>(64 * x);
    t[1] = static_cast<unsigned char>(64 * y);
    t[2] = 0;
    t[3] = 255;
};

TEST_F(TexturesTest, AnImageWithoutAlphaRepeatingIsOpaque) {
    addTable("rgb", TD_RGB8, 2, 2, [](int32_t, int32_t, unsigned char* t) {
        t[0] = 255;
        t[1] = 128;
        t[2] = 0;
    });
    Proc* tex = make("texture name=rgb repeat=1");
    ASSERT_EQ(status_, 0);
    // Without an alpha channel, and repeating, no sample can be transparent, so 0x400 is absent
    // from the needs.
    EXPECT_EQ(tex->needs, 0x10000 | 0x200);
    EXPECT_EQ(tex->outType, 34);
    Batch batch(0x10000);
    batch->uv[0] = 3.25f; // anywhere: it repeats
    batch->uv[1] = -0.5f;
    ASSERT_EQ(tex->ops.shade(tex, batch.get(), out_, 1), 0);
    EXPECT_NEAR(out_[0], 1.0f, kEps);
    EXPECT_NEAR(out_[1], 128.0f / 255.0f, kEps);
    EXPECT_FLOAT_EQ(out_[3], 1.0f);
    EXPECT_FLOAT_EQ(out_[7], 1.0f);

    // Blends other than 0, 1 and 2 write nothing on such a table.
    Proc* odd = make("texture name=rgb repeat=1 blend=5");
    // The fill value -3 lies outside the colour range, so it shows whether the shading wrote
    // anything although it returned success.
    for (float& f : out_)
        f = -3.0f;
    ASSERT_EQ(odd->ops.shade(odd, batch.get(), out_, 1), 0);
    EXPECT_EQ(out_[0], -3.0f);
}

TEST_F(TexturesTest, ModeZeroOutsideTheTableGivesTheColour) {
    Table* table = addTable("grad", TD_RGBA8, 4, 4, gradient);
    Proc* tex = make("texture name=grad");
    ASSERT_EQ(status_, 0);
    EXPECT_NE(tex->needs & 0x400, 0);
    Batch batch(0x10000);
    batch->uv[0] = 1.5f;
    batch->uv[1] = 0.5f;
    // The table is shared by the procedures that name it. A mapping mode set in its flags for one
    // batch has to be taken back, or the next procedure would sample with it.
    const uint32_t flags = table->flags;
    ASSERT_EQ(tex->ops.shade(tex, batch.get(), out_, 1), 0);
    const float expected[8] = {1, 1, 1, 0, 1, 1, 1, 0};
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(out_[k], expected[k]) << k;
    EXPECT_EQ(table->flags, flags);

    // Another Proc repeats the same table for its batch only.
    Proc* repeating = make("texture name=grad mappingMode=1 sampletype=1");
    ASSERT_EQ(repeating->ops.shade(repeating, batch.get(), out_, 1), 0);
    EXPECT_FLOAT_EQ(out_[3], 1.0f);
    EXPECT_EQ(table->flags, flags);
    EXPECT_EQ(users("grad"), 3);
}

TEST_F(TexturesTest, ScaleAndOffsetMoveTheLookupAndOverruleTheMatrix) {
    addTable("grad", TD_RGBA8, 4, 4, gradient);
    Proc* moved = make("texture name=grad sampletype=1 scale=2,2 offset=0.5,0.5 "
                       "matrix=0,1,0,1,0,0,0,0,1");
    Proc* plain = make("texture name=grad sampletype=1");
    Proc* turned = make("texture name=grad sampletype=1 matrix=0,1,0,1,0,0,0,0,1");
    ASSERT_EQ(status_, 0);
    Batch batch(0x10000);
    Batch direct(0x10000);
    const float points[][2] = {{0.6f, 0.6f}, {1.2f, 0.9f}, {1.4f, 1.4f}};
    for (int i = 0; i < 3; ++i) {
        batch->uv[2 * i] = points[i][0];
        batch->uv[2 * i + 1] = points[i][1];
        // The lookup goes to (uv - offset) / scale: 0.6 becomes (0.6 - 0.5) / 2 = 0.05. If the
        // matrix were applied too, u and v would be swapped and the second point, (0.35, 0.2),
        // would show it.
        direct->uv[2 * i] = (points[i][0] - 0.5f) / 2;
        direct->uv[2 * i + 1] = (points[i][1] - 0.5f) / 2;
    }
    float expected[8 * 3];
    ASSERT_EQ(plain->ops.shade(plain, direct.get(), expected, 3), 0);
    ASSERT_EQ(moved->ops.shade(moved, batch.get(), out_, 3), 0);
    for (int k = 0; k < 8 * 3; ++k)
        EXPECT_FLOAT_EQ(out_[k], expected[k]) << k;
    // The matrix alone swaps u and v.
    direct->uv[0] = 0.3f;
    direct->uv[1] = 0.8f;
    ASSERT_EQ(turned->ops.shade(turned, direct.get(), out_, 1), 0);
    direct->uv[0] = 0.8f;
    direct->uv[1] = 0.3f;
    ASSERT_EQ(plain->ops.shade(plain, direct.get(), expected, 1), 0);
    EXPECT_FLOAT_EQ(out_[0], expected[0]);
    EXPECT_FLOAT_EQ(out_[1], expected[1]);
}

TEST_F(TexturesTest, OpacityGivesTheGreyLevel) {
    addTable("greys", TD_RGBA8, 4, 2, [](int32_t x, int32_t, unsigned char* t) {
        t[0] = t[1] = t[2] = static_cast<unsigned char>(85 * x);
        t[3] = 255;
    });
    Proc* opacity = make("opacity name=greys sampletype=1 repeat=1");
    ASSERT_EQ(status_, 0);
    EXPECT_EQ(opacity->outType, 26);
    EXPECT_NE(opacity->needs & 0x400, 0);
    Batch batch(0x10000);
    for (int i = 0; i < 4; ++i) {
        // These are the texel centres 0.125, 0.375, 0.625 and 0.875, so the four levels come out
        // as 0, 1/3, 2/3 and 1. Opacity writes one float per sample, not eight.
        batch->uv[2 * i] = (float(i) + 0.5f) / 4;
        batch->uv[2 * i + 1] = 0.5f;
    }
    float levels[32] = {};
    ASSERT_EQ(opacity->ops.shade(opacity, batch.get(), levels, 4), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(levels[i], 85.0f * float(i) / 255.0f, 1e-5f) << i;
}

TEST_F(TexturesTest, DescriptionTokensAndModesTheProceduresRefuseOrIgnore) {
    addTable("grad", TD_RGBA8, 4, 4, gradient);
    Proc* material = make("texture name=grad sampleType=1");
    ASSERT_EQ(status_, 0);
    // Parameter names are case-sensitive: sampleType with a capital T is passed over without an
    // error, and the parameter keeps -1.
    EXPECT_EQ(paramValue<int32_t>(material, findParam(material, "sampletype")), -1);
    // The callback must be in place before the bad texts are bound, since the binding itself
    // answers just LINK_FAILURE and the precise code goes to the callback.
    installCallback();
    HeldProc bad(globals(), "texture name=grad mappingMode=7");
    EXPECT_EQ(bad.status(), LINK_FAILURE);
    ASSERT_FALSE(errors_.empty());
    EXPECT_EQ(errors_.back(), ATTR_ERROR | INVALID_PROC_FLAG);
    HeldProc missing(globals(), "texture name=nowhere.tga");
    EXPECT_EQ(missing.status(), LINK_FAILURE);
    EXPECT_NE(errors_.back() & TABLE_ERROR, 0);
}

TEST_F(TexturesTest, EnvironmentCoordinatesOfTheMaps) {
    float uv[2];
    const float up[3] = {0, 1, 0};
    latLongCoords(up, false, uv);
    EXPECT_FLOAT_EQ(uv[0], 0.0f);
    EXPECT_FLOAT_EQ(uv[1], 1.0f);
    const float ahead[3] = {0, 0, 1};
    latLongCoords(ahead, false, uv);
    EXPECT_FLOAT_EQ(uv[0], 0.0f);
    EXPECT_FLOAT_EQ(uv[1], 0.5f);
    // This y is just above 1, where an inverse sine or cosine would give NaN, so it has to be
    // clamped to the pole. With the flag true, u is 1 where it was 0 before.
    const float over[3] = {0, 1.0000001f, 0};
    latLongCoords(over, true, uv);
    EXPECT_FLOAT_EQ(uv[1], 1.0f);
    EXPECT_FLOAT_EQ(uv[0], 1.0f);

    int32_t face = -1;
    // The component of largest size picks the face, here -0.9 in y. The other two are divided by
    // it and moved to the middle: u is about 0.611 and v about 0.556.
    const float d[3] = {0.2f, -0.9f, 0.1f};
    ASSERT_TRUE(cubeCoords(d, &face, uv));
    EXPECT_EQ(face, 5);
    EXPECT_NEAR(uv[0], 0.5f / 0.9f * 0.2f + 0.5f, kEps);
    EXPECT_NEAR(uv[1], 0.5f / 0.9f * 0.1f + 0.5f, kEps);
    struct Case {
        float d[3];
        int32_t face;
    };
    const Case faces[] = {
        {{0, 0, 1}, 2}, {{0, 0, -1}, 4}, {{0, 1, 0}, 0}, {{-1, 0, 0}, 1}, {{1, 0, 0}, 3}};
    for (const Case& c : faces) {
        ASSERT_TRUE(cubeCoords(c.d, &face, uv));
        EXPECT_EQ(face, c.face);
        EXPECT_FLOAT_EQ(uv[0], 0.5f);
    }
    // A zero vector has no largest component, and dividing by it would fail, so the function
    // returns false.
    const float zero[3] = {0, 0, 0};
    EXPECT_FALSE(cubeCoords(zero, &face, uv));
}

TEST_F(TexturesTest, EnvironmentShadesByItsMapType) {
    // The six faces lie side by side, one column each, and red is 40 times the column. Face 5
    // therefore reads 200.
    addTable("cube", TD_RGBA8, 6, 2, [](int32_t x, int32_t, unsigned char* t) {
        t[0] = static_cast<unsigned char>(40 * x);
        t[1] = t[2] = 0;
        t[3] = 255;
    });
    // The table is eight wide, so the gradient's red wraps in its byte from column 4 on: 64 x 4 =
    // 256 becomes 0.
    addTable("sky", TD_RGBA8, 8, 4, gradient);
    Batch batch(0x4000);
    Batch::fill3(batch->reflections, 32, 0, 0, 0); // a zero direction
    batch->reflections[3 * 1 + 1] = -1.0f;         // straight down: face 5
    Proc* cube = make("environment name=cube type=2 localMap=1 color=0.25,0.5,0.75,1");
    ASSERT_EQ(status_, 0);
    EXPECT_EQ(cube->needs, 0x4000 | 0x200);
    ASSERT_EQ(cube->ops.shade(cube, batch.get(), out_, 2), 0);
    EXPECT_FLOAT_EQ(out_[2], 0.75f); // the colour for the zero direction
    EXPECT_NEAR(out_[8], 200.0f / 255.0f, 1e-4f);

    Proc* latLong = make("environment name=sky type=1 localMap=1");
    batch->reflections[1] = 1.0000001f; // just past the pole
    context_->magic = 2415;
    ASSERT_EQ(latLong->ops.shade(latLong, batch.get(), out_, 1), 0);
    EXPECT_TRUE(std::isfinite(out_[0]) && std::isfinite(out_[1]));
    EXPECT_NE(context_->magic, 2415); // the jitter draws from the context's word

    // The type is judged at shading time, so it is the shade call that returns the error.
    Proc* unknown = make("environment name=sky type=3");
    EXPECT_EQ(unknown->ops.shade(unknown, batch.get(), out_, 1), INVALID_PROC_FLAG);
}

TEST_F(TexturesTest, GroovesTiltByTheNearestEdge) {
    struct Case {
        float fu, fv, g0, g1;
    };
    // With a width of 0.25 and an amplitude of 2, a fraction below 0.25 slopes by +2 and one above
    // 0.75 by -2. At 0.3 the point is already on the level middle.
    const Case cases[] = {{0.1f, 0.5f, 2, 0},  {0.5f, 0.5f, 0, 0},  {0.5f, 0.95f, 0, -2},
                          {0.5f, 0.05f, 0, 2}, {0.9f, 0.5f, -2, 0}, {0.3f, 0.5f, 0, 0}};
    for (const Case& c : cases) {
        float g[2];
        grooveGradient(c.fu, c.fv, 0.25f, 2.0f, g);
        EXPECT_EQ(g[0], c.g0) << c.fu << "," << c.fv;
        EXPECT_EQ(g[1], c.g1) << c.fu << "," << c.fv;
    }
    Proc* grooves = make("grooves amp=2");
    EXPECT_EQ(grooves->outType, 0);
    Batch batch(0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x80000);
    Batch::fill3(batch->normals, 32, 0, 0, -1);
    Batch::fill3(batch->tangentsU, 32, 1, 0, 0);
    Batch::fill3(batch->tangentsV, 32, 0, 1, 0);
    batch->uv[0] = -0.9f; // repeats below 0: fraction 0.1
    batch->uv[1] = 0.5f;
    batch->uv[2] = 2.5f;
    batch->uv[3] = 7.5f;
    // Grooves has no colour to give, so the output may be null; the result goes into the batch's
    // normals and view cosines.
    ASSERT_EQ(grooves->ops.shade(grooves, batch.get(), nullptr, 2), 0);
    // Tilted along the second tangent by the slope, then normalised.
    EXPECT_NEAR(batch->normals[1], 2.0f / std::sqrt(5.0f), 1e-5f);
    EXPECT_NEAR(batch->nDotV[0], 1.0f / std::sqrt(5.0f), 1e-5f);
    EXPECT_FLOAT_EQ(batch->normals[5], -1.0f); // the cell's middle stays
}

TEST_F(TexturesTest, BumpmapOnAPlainImageDerivesItsBumpTable) {
    addTable("bumpy", TD_RGBA8, 8, 8, [](int32_t x, int32_t, unsigned char* t) {
        t[0] = t[1] = t[2] = static_cast<unsigned char>(30 * x);
        t[3] = 255;
    });
    Proc* bumpmap = make("bumpmap name=bumpy amp=4");
    ASSERT_EQ(status_, 0);
    EXPECT_EQ(bumpmap->outType, 0);
    // The derived table has a cache entry of its own, counted once for the procedure that asked
    // for it. Releasing that procedure below brings the count to 0.
    EXPECT_EQ(users("$lmr$-bmp-bumpy"), 1);
    Batch batch(0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x80000);
    Batch::fill3(batch->normals, 32, 0, 0, -1);
    Batch::fill3(batch->tangentsU, 32, 1, 0, 0);
    Batch::fill3(batch->tangentsV, 32, 0, 1, 0);
    for (int i = 0; i < 32; ++i) {
        batch->uv[2 * i] = 0.5f;
        batch->uv[2 * i + 1] = 0.5f;
    }
    ASSERT_EQ(bumpmap->ops.shade(bumpmap, batch.get(), nullptr, 32), 0);
    EXPECT_NE(batch->normals[1], 0.0f); // a slope along u tilts along the second tangent
    EXPECT_NEAR(std::sqrt(batch->normals[0] * batch->normals[0] +
                          batch->normals[1] * batch->normals[1] +
                          batch->normals[2] * batch->normals[2]),
                1.0f, 1e-5f);
    procs_.clear();
    EXPECT_EQ(users("$lmr$-bmp-bumpy"), 0);
}

TEST_F(TexturesTest, ACachedTableWithoutASamplerIsRefused) {
    Table* bare = nullptr;
    ASSERT_EQ(newTable(&bare, &context_->table, TABLE_IN_MEMORY), 0);
    // This table gets a data type but never passes through createTable, so it has no sampler. The
    // refused procedure must give its use back, which leaves the cache's own count of 1.
    bare->dataType = TD_RGBA8;
    ASSERT_EQ(addCachedTable(cache_, "bare", nullptr, bare), 0);
    releaseTable(bare);
    make("texture name=bare");
    EXPECT_EQ(status_, TABLE_ERROR | NOT_SUPPORTED);
    EXPECT_EQ(users("bare"), 1);
}

} // namespace
