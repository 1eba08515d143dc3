// Drawing visible spans in modes 1 to 5: the batched fast path, the layered
// walk with transparency and shadow-volume counts, the error procedure, the
// abort callback and the crop skip, through visible-span resolution into one
// row of bytes.
#include "ShadeFixture.h"

namespace {

using shfix::kFix;

const float kGrey[4] = {0.2f, 0.4f, 0.6f, 1.0f};
const float kBlue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
// Shading multiplies the colour by its alpha, so red 0.5 at alpha 0.5 arrives as 0.25. The bytes
// are truncated: 0.25 * 255 = 63.75 is stored as 63, and alpha 127.5 as 127.
const float kHalfRed[4] = {0.5f, 0.0f, 0.0f, 0.5f};

// The callback ignores its argument, so the answer travels through this global. A test sets it
// before drawing and puts it back to 0, which means "go on", before anything else is drawn.
int32_t gAbortAnswer = 0;
int32_t abortWith(void*) {
    return gAbortAnswer;
}

class DrawSpansTest : public ShadeTest {};

TEST_F(DrawSpansTest, AnOpaqueSpanGivesTheSameBytesOnTheFastPathAndTheLayeredWalk) {
    ASSERT_TRUE(makeRow(32, 1));
    Prim* grey = primWith(kGrey);
    ASSERT_EQ(add(span(2.5, 20.25, 1.0, grey)), 0);
    ASSERT_EQ(finishLine(), 0);
    const std::vector<unsigned char> fast = row_;
    EXPECT_EQ(procOf(grey)->runs, 1); // one batch for the whole span

    // The fast row was copied above, so clearing here makes sure the second comparison sees only
    // bytes written by the layered walk and not leftovers of the first pass.
    std::fill(row_.begin(), row_.end(), 0);
    // The flag alone is enough to leave the fast path, even though no shadow face is ever added to
    // the line.
    renderer_->flags |= RENDERER_FLAG_SHADOW_VOLUMES; // with none present
    ASSERT_EQ(add(span(2.5, 20.25, 1.0, grey)), 0);
    ASSERT_EQ(finishLine(), 0);
    EXPECT_EQ(row_, fast);
    EXPECT_EQ(procOf(grey)->runs, 2);

    // Whole pixels in mode 1: the run builder writes from the pixel holding
    // the run's start up to the one holding its end.
    const std::array<int, 4> g = {51, 102, 153, 255};
    const std::array<int, 4> none = {0, 0, 0, 0};
    EXPECT_EQ(pixel(1), none);
    // The span runs from 2.5 to 20.25, so pixel 2 is filled whole although half of it lies left of
    // the start. Pixel 20 holds the end and is left out of the checks.
    for (int i = 2; i < 20; ++i)
        EXPECT_EQ(pixel(i), g) << i;
    EXPECT_EQ(pixel(21), none);
}

TEST_F(DrawSpansTest, ChunksOfSpansWithOneProcedureShareABatch) {
    ASSERT_TRUE(makeRow(64, 1));
    Prim* a = primWith(kGrey);
    Prim* b = primWith(kGrey);
    // The primitive gives up its own procedure before the pointer is overwritten, and takeObject
    // below adds the reference it holds on the shared one. Without that pair the old procedure
    // would leak and the shared one would be released once too often.
    releaseObject(reinterpret_cast<ObjectHeader*>(b->shader));
    b->shader = a->shader; // same procedure on both primitives
    takeObject(reinterpret_cast<ObjectHeader*>(a->shader));
    ASSERT_EQ(add(span(1.0, 9.0, 1.0, a)), 0);
    ASSERT_EQ(add(span(9.0, 17.0, 1.0, b)), 0);
    ASSERT_EQ(finishLine(), 0);
    // Two spans of 8 pixels with one procedure are gathered into a single run of 16 samples.
    EXPECT_EQ(procOf(a)->runs, 1);
    EXPECT_EQ(procOf(a)->samples, 16);

    // Different procedures flush in between; 40 pixels need two batches.
    Prim* c = primWith(kBlue);
    ASSERT_EQ(add(span(1.0, 9.0, 1.0, a)), 0);
    ASSERT_EQ(add(span(9.0, 49.0, 1.0, c)), 0);
    ASSERT_EQ(finishLine(), 0);
    // Counts add up over both lines: the first line gave one run, and the 8 pixels before the
    // change of procedure give the second.
    EXPECT_EQ(procOf(a)->runs, 2);
    EXPECT_EQ(procOf(c)->runs, 2);
    EXPECT_EQ(procOf(c)->samples, 40);
}

// Two primitives share a procedure but not a layout: the uv sits at another
// value of each span, so a batch that took both must still read each span's
// uv from its own place.
TEST_F(DrawSpansTest, SpansOfOneProcedureWithOtherLayoutsKeepTheirOwnValuesInABatch) {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const int32_t plain = LAYOUT_PER_PIXEL | VAR_POSITION | VAR_UV;
    const int32_t withNormal = plain | VAR_NORMAL;
    struct Piece {
        double x0, x1;
        int32_t layout;
        float u;
    };
    const Piece pieces[2] = {{1.0, 9.0, plain, 0.25f}, {9.0, 17.0, withNormal, 0.75f}};
    // Builds a span whose uv pair comes last among its values: n is the uv index plus 2. The
    // normal's index is used only when the layout has a normal, because otherwise there is no slot
    // for it, and its third component is set to 1.
    auto spanOf = [&](const Piece& piece, Prim* prim) {
        Span* sp = span(piece.x0, piece.x1, 1.0, prim, piece.layout);
        const int32_t uv = varIndex(piece.layout, VAR_UV);
        const int32_t normal = varIndex(piece.layout, VAR_NORMAL);
        sp->n = static_cast<int16_t>(uv + 2);
        if ((piece.layout & VAR_NORMAL) != 0) sp->values[normal + 2] = 1.0f;
        sp->values[uv] = piece.u;
        sp->uvIndex = static_cast<int16_t>(uv);
        return sp;
    };
    // Each piece alone on its line, then both on one line.
    std::vector<unsigned char> alone(32 * 4, 0);
    // Each piece is drawn by a primitive with a procedure of its own, so no batch can mix the
    // layouts. Only the piece's own pixels are copied, 1 to 8 and then 9 to 16, which builds the
    // reference row for the shared batch.
    for (const Piece& piece : pieces) {
        ASSERT_TRUE(makeRow(32, 1));
        ASSERT_EQ(add(spanOf(piece, primWith(white, 0, shfix::Paint::RedIsU))), 0);
        ASSERT_EQ(finishLine(), 0);
        for (int i = static_cast<int>(piece.x0); i < static_cast<int>(piece.x1); ++i)
            std::memcpy(alone.data() + 4 * i, row_.data() + 4 * i, 4);
        dropAll();
    }
    ASSERT_TRUE(makeRow(32, 1));
    Prim* a = primWith(white, 0, shfix::Paint::RedIsU);
    Prim* b = primWith(white, 0, shfix::Paint::RedIsU);
    releaseObject(reinterpret_cast<ObjectHeader*>(b->shader));
    b->shader = a->shader;
    takeObject(reinterpret_cast<ObjectHeader*>(a->shader));
    ASSERT_EQ(add(spanOf(pieces[0], a)), 0);
    ASSERT_EQ(add(spanOf(pieces[1], b)), 0);
    ASSERT_EQ(finishLine(), 0);
    EXPECT_EQ(procOf(a)->runs, 1); // one batch
    // The two u values, 0.25 and 0.75, have to show up as different reds. Otherwise the row
    // comparison below could not tell whether a span had read the other one's uv.
    EXPECT_NE(pixel(2)[0], pixel(12)[0]);
    EXPECT_EQ(row_, alone);
}

TEST_F(DrawSpansTest, ATransparentSpanOverAnOpaqueOneShadesAndCompositesBoth) {
    ASSERT_TRUE(makeRow(16, 1));
    Prim* glass = primWith(kHalfRed, VIS_NEEDS_TRANSPARENT);
    Prim* wall = primWith(kBlue);
    // The wall is added first but lies at depth 5, behind the glass at depth 1, so the order in
    // front comes from depth and not from the order of adding.
    ASSERT_EQ(add(span(0.0, 10.0, 5.0, wall)), 0);
    ASSERT_EQ(add(span(2.0, 6.0, 1.0, glass)), 0);
    ASSERT_EQ(finishLine(), 0);
    EXPECT_GE(procOf(glass)->runs, 1);
    // 0.25 premultiplied red over blue seen through the glass's white filter.
    const std::array<int, 4> mixed = {63, 0, 127, 255};
    // Behind the glass half of the blue remains, 127.5 stored as 127, and the alphas add up to 0.5
    // + 0.5 = 1, hence 255 in the mixed pixels. Pixels 1 and 7 lie outside the glass and keep the
    // plain wall.
    const std::array<int, 4> blue = {0, 0, 255, 255};
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(pixel(i), mixed) << i;
    EXPECT_EQ(pixel(1), blue);
    EXPECT_EQ(pixel(7), blue);
}

TEST_F(DrawSpansTest, ATransparentSpanOverNothingKeepsItsPremultipliedRuns) {
    ASSERT_TRUE(makeRow(16, 1));
    Prim* glass = primWith(kHalfRed, VIS_NEEDS_TRANSPARENT);
    ASSERT_EQ(add(span(2.0, 6.0, 1.0, glass)), 0);
    ASSERT_EQ(finishLine(), 0);
    // With nothing behind it the span's alpha stays at one half and its colour is not divided back
    // by it.
    const std::array<int, 4> premultiplied = {63, 0, 0, 127};
    EXPECT_EQ(pixel(3), premultiplied);
}

TEST_F(DrawSpansTest, AShadowFaceInThePlaneOfItsSurfaceDoesNotShadowIt) {
    struct Case {
        const char* name;
        double faceDepth;
        bool shadowed;
    };
    // A face at the surface's own depth of 4 must leave the light on, giving red 255. A face at
    // depth 2 stands between the eye and the surface and takes it away, giving red 0.
    const Case cases[] = {
        {"coplanar face", 4.0, false},
        {"face in front", 2.0, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(makeRow(16, 1)) << c.name;
        renderer_->flags |= RENDERER_FLAG_SHADOW_VOLUMES;
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        Prim* surface = primWith(white, 0, shfix::Paint::Shadowable);
        Prim* volume = primWith(white);
        procOf(volume)->lightIndex = 0;
        procOf(volume)->backFace = 0;
        // The face comes second, so at equal depth it lies in front.
        ASSERT_EQ(add(span(2.0, 8.0, 4.0, surface)), 0);
        Span* face = span(2.0, 8.0, c.faceDepth, volume);
        face->state |= SPAN_SHADOW_FACE;
        ASSERT_EQ(add(face), 0);
        ASSERT_EQ(finishLine(), 0);
        const int lit = c.shadowed ? 0 : 255;
        EXPECT_EQ(pixel(4)[0], lit) << c.name;
        // This must hold for the coplanar face too, so that its lit result cannot come from a walk
        // that did no shadow counting.
        EXPECT_GT(shfix::lights().counted, 0) << c.name;
        EXPECT_FALSE(shfix::lights().applied) << c.name; // colours restored
        dropAll();
    }
}

TEST_F(DrawSpansTest, AProcedureInErrorIsReplacedByTheErrorProcedure) {
    ASSERT_TRUE(makeRow(16, 1));
    Prim* broken = primWith(kGrey);
    procOf(broken)->state = shfix::kInError;
    Prim* errorHolder = primWith(kBlue);
    skeleton_->errorProc = errorHolder->shader;
    // The skeleton becomes a second holder of the procedure beside the primitive that brought it,
    // so it needs a reference of its own.
    takeObject(reinterpret_cast<ObjectHeader*>(skeleton_->errorProc));
    ASSERT_EQ(add(span(1.0, 5.0, 1.0, broken)), 0);
    ASSERT_EQ(finishLine(), 0);
    EXPECT_EQ(procOf(broken)->runs, 0);
    EXPECT_EQ(procOf(errorHolder)->runs, 1);
    const std::array<int, 4> blue = {0, 0, 255, 255};
    EXPECT_EQ(pixel(2), blue);
}

TEST_F(DrawSpansTest, TheAbortAnswerEndsDrawingWithTerminate) {
    struct Case {
        int32_t answer;
        ZvStatus expected;
    };
    // A positive answer comes back with the TERMINATE bits added. An answer of -1 has every bit
    // set already, so adding them leaves it at -1.
    const Case cases[] = {{5, 5 | TERMINATE}, {-1, -1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(makeRow(16, 1));
        renderer_->abortCheck = abortWith;
        gAbortAnswer = c.answer;
        Prim* grey = primWith(kGrey);
        Span* s = span(1.0, 5.0, 1.0, grey);
        // The span goes straight to drawSpans and not through the line, so the test has to end the
        // list itself and later give the block back to the pool.
        s->next = nullptr;
        EXPECT_EQ(drawSpans(renderer_, desc_, s, s->leftX, s->rightX), c.expected);
        EXPECT_EQ(procOf(grey)->runs, 0);
        putBlock(skeleton_->spanPool, s);
        gAbortAnswer = 0;
        dropAll();
    }
}

TEST_F(DrawSpansTest, ChunksWhollyLeftOfTheCropAreSkipped) {
    struct Case {
        const char* name;
        double x0, x1;
        int32_t shaded;
    };
    // The skip is strict. A chunk ending at 9 lies left of the crop at 10 and is dropped, while
    // one ending exactly at 10 is still shaded in full, with all 5 samples.
    const Case cases[] = {
        {"ends left of the crop", 4.0, 9.0, 0},
        {"ends on the crop's left edge", 5.0, 10.0, 5},
        {"inside", 11.0, 13.0, 2},
    };
    for (const Case& c : cases) {
        // The crop has to be in the spec before the renderer is made, so the row of 16 pixels, the
        // shading context and the visible-span state are set up by hand here, in that order.
        row_.assign(64, 0);
        rowPointer_ = row_.data();
        OutputSpec s = sfix::outSpec(16, 4, 1);
        s.outputFlags = OUTPUT_CROP;
        s.cropX = 10;
        s.cropY = 0;
        s.cropWidth = 4;
        s.cropHeight = 4;
        s.rowBuffer = &rowPointer_;
        ASSERT_TRUE(make(s)) << c.name;
        if (renderer_->shdrContext == nullptr) {
            ownContext_ = newShdrContext(32);
            sizeShdrContext(ownContext_, 0x1C01000, 3);
            renderer_->shdrContext = ownContext_;
        }
        startVisible(skeleton_);
        Prim* grey = primWith(kGrey);
        Span* sp = span(c.x0, c.x1, 1.0, grey);
        sp->next = nullptr;
        EXPECT_EQ(drawSpans(renderer_, desc_, sp, sp->leftX, sp->rightX), 0) << c.name;
        // drawSpans may leave pixels waiting in the batch. They are counted only once the batch is
        // flushed, so the sample check has to come after this.
        EXPECT_EQ(flushBatch(skeleton_, desc_), 0);
        EXPECT_EQ(procOf(grey)->samples, c.shaded) << c.name;
        putBlock(skeleton_->spanPool, sp);
        dropAll();
    }
}

} // namespace
