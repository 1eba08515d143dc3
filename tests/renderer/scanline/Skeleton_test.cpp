// The frame skeleton: its construction, the scan loop's lines, fields, crop
// window, progress and answers, the bands, and the pools after a frame.
#include <algorithm>
#include <numeric>

#include "ScanFixture.h"

namespace {

// Builds a frame through the base fixture and then replaces the line procedure with a recorder.
// The tests can so check which lines aascan visits, and in what order, from sfix::log() without
// drawing anything.
class FrameTest : public ScanTest {
  protected:
    bool makeFrame(OutputSpec s) {
        if (!make(s)) return false;
        desc_->scanLine = sfix::recordLine;
        return true;
    }
};

// The numbers 1 to n in order, so n = 3 gives 1, 2, 3 and n = 0 an empty vector. n must not be
// negative, as it is converted to size_t.
std::vector<int32_t> oneTo(int32_t n) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), 1);
    return v;
}

TEST_F(FrameTest, SkeletonBindsTheVertexColourProceduresAndFreesEverything) {
    ASSERT_TRUE(makeFrame(sfix::outSpec(16, 8, 1)));
    EXPECT_NE(skeleton_->gouraudR, nullptr);
    EXPECT_NE(skeleton_->flat, nullptr);
    EXPECT_NE(skeleton_->gouraudRT, nullptr);
    EXPECT_NE(skeleton_->clipInfo, nullptr);
    // One bucket per scanned line, and in mode 1 that is one per output row.
    EXPECT_EQ(skeleton_->ySort->bucketCount, 8);
    // The view port is kept in 16.16 fixed point, so pixel 16 is stored as 16 << 16.
    EXPECT_EQ(skeleton_->viewPort->x1, 16 << 16);
    EXPECT_EQ(skeleton_->viewPort->y1, 8 << 16);
    // Positive ids count up from 1 and negative ids down from -1, so neither sequence hands out 0.
    EXPECT_EQ(skeleton_->nextPositiveId, 1);
    EXPECT_EQ(skeleton_->nextNegativeId, -1);
}

struct ProgressCase {
    const char* name;
    int16_t height, mode;
    int32_t rows;  // progress calls, rows 1..rows of rows
    int32_t lines; // sub-lines scanned
};

// For 7 rows the sub-line counts are 2 * 7 + 1 = 15 in mode 3, 3 * 7 + 1 = 22 in mode 4 and 4 * 7
// + 3 = 31 in mode 5. Progress still counts whole output rows, so it stays at 7 calls whatever the
// mode.
TEST_F(FrameTest, ProgressCountsOutputRowsFromTheTop) {
    const ProgressCase cases[] = {
        {"mode 1", 480, 1, 480, 480}, {"mode 2", 7, 2, 7, 7},  {"mode 3", 7, 3, 7, 15},
        {"mode 4", 7, 4, 7, 22},      {"mode 5", 7, 5, 7, 31},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new frame and an empty log, so the fixture is taken down and set up
        // again by hand. The test framework's own tear-down then deals with the last case.
        TearDown();
        SetUp();
        ASSERT_TRUE(makeFrame(sfix::outSpec(4, c.height, c.mode)));
        EXPECT_EQ(aascan(renderer_), 0);
        EXPECT_EQ(sfix::log().rows, oneTo(c.rows));
        // Every progress call must also carry the same total, the number of output rows.
        EXPECT_EQ(sfix::log().totals, std::vector<int32_t>(static_cast<size_t>(c.rows), c.rows));
        EXPECT_EQ(sfix::log().scannedLines.size(), static_cast<size_t>(c.lines));
        // Lines are numbered from the bottom and scanned downwards, so the first one has the
        // highest number.
        EXPECT_EQ(sfix::log().scannedLines.front(), c.lines - 1) << "the top line first";
        EXPECT_EQ(sfix::log().frameStarts, 1);
        EXPECT_EQ(sfix::log().frameEnds, 1);
    }
}

TEST_F(FrameTest, EvenRowFieldDrawsEvenRowsCountedFromTheTop) {
    OutputSpec s = sfix::outSpec(4, 10, 1);
    s.outputFlags = OUTPUT_EVEN_ROWS;
    ASSERT_TRUE(makeFrame(s));
    EXPECT_EQ(aascan(renderer_), 0);
    EXPECT_EQ(sfix::log().rows, (std::vector<int32_t>{1, 3, 5, 7, 9}));
    EXPECT_EQ(sfix::log().scannedLines, (std::vector<int32_t>{9, 7, 5, 3, 1}));
}

TEST_F(FrameTest, OddRowFieldInMode3DrawsTheTopSubLineToo) {
    // Four rows in mode 3 give 2 * 4 + 1 = 9 sub-lines, numbered 8 at the top down to 0. Each odd
    // row then contributes two of them.
    OutputSpec s = sfix::outSpec(4, 4, 3);
    s.outputFlags = OUTPUT_ODD_ROWS;
    ASSERT_TRUE(makeFrame(s));
    EXPECT_EQ(aascan(renderer_), 0);
    // Rows 1 and 3 counted from 0 at the top: sub-lines 6, 5 and 2, 1; the
    // top sub-line 8 is always drawn.
    EXPECT_EQ(sfix::log().scannedLines, (std::vector<int32_t>{8, 5, 4, 1, 0}));
}

struct AnswerCase {
    const char* name;
    int32_t lineAnswer;
    int32_t abortAnswer;
    ZvStatus status;
};

// A positive answer comes back with the TERMINATE bit added. -1 has all its bits set already, so
// the same operation leaves it unchanged.
TEST_F(FrameTest, ANonZeroAnswerEndsTheFrameWithTerminate) {
    const AnswerCase cases[] = {
        {"line done 5", 5, 0, 5 | TERMINATE},
        {"line done -1", -1, 0, -1},
        {"abort 1", 0, 1, 1 | TERMINATE},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(makeFrame(sfix::outSpec(4, 10, 1)));
        sfix::log().lineAnswer = c.lineAnswer;
        // The line answer takes effect on the third finished row, which is why three rows are
        // logged before the frame stops. The abort check answers at once and stops it after the
        // first.
        sfix::log().answerAfter = 3;
        sfix::log().abortAnswer = c.abortAnswer;
        renderer_->abortCheck = sfix::onAbortCheck;
        EXPECT_EQ(aascan(renderer_), c.status);
        EXPECT_EQ(sfix::log().rows.size(), c.abortAnswer != 0 ? 1u : 3u);
        EXPECT_EQ(sfix::log().frameEnds, 1) << "the frame end still runs";
    }
}

// Differs from an answer given during the scan: when the start itself fails, no line is scanned
// and the frame end is not called either.
TEST_F(FrameTest, AFailingFrameStartReturnsAtOnce) {
    ASSERT_TRUE(makeFrame(sfix::outSpec(4, 10, 1)));
    sfix::log().startAnswer = 7;
    EXPECT_EQ(aascan(renderer_), 7 | TERMINATE);
    EXPECT_TRUE(sfix::log().scannedLines.empty());
    EXPECT_EQ(sfix::log().frameEnds, 0);
}

// lines are the sub-lines expected to be scanned, rows the progress calls. The two are listed
// apart because OUTPUT_CROP_ALL_ROWS reports rows that are not scanned at all.
struct CropRowCase {
    const char* name;
    int16_t mode;
    int16_t flags;
    std::vector<int32_t> lines;
    std::vector<int32_t> rows;
};

TEST_F(FrameTest, AOneRowCropScansThatRowsSubLines) {
    const CropRowCase cases[] = {
        {"mode 1", 1, 0, {6}, {4}},
        {"mode 3", 3, 0, {14, 13, 12}, {4}},
        {"mode 3, all rows reported",
         3,
         OUTPUT_CROP_ALL_ROWS,
         {14, 13, 12},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const CropRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        OutputSpec s = sfix::outSpec(4, 10, c.mode);
        s.outputFlags = static_cast<int16_t>(OUTPUT_CROP | c.flags);
        s.cropX = 0;
        s.cropY = 3;
        s.cropWidth = 4;
        s.cropHeight = 1;
        ASSERT_TRUE(makeFrame(s));
        EXPECT_EQ(aascan(renderer_), 0);
        EXPECT_EQ(sfix::log().scannedLines, c.lines);
        EXPECT_EQ(sfix::log().rows, c.rows);
    }
}

// Takes a block from the frame's pool and overwrites it whole, so no link or edge from an earlier
// use survives. The test must give it back, directly or through the band it was added to.
EdgeTracker* tracker(Skeleton* s, int32_t x) {
    auto* t = static_cast<EdgeTracker*>(getBlock(s->trackerPool));
    *t = EdgeTracker{};
    t->x = x;
    t->edgeClass = &LEN_CLASS;
    return t;
}

// Follows the next links only. The previous links and the band's last pointer are separate state
// and have to be checked on their own.
std::vector<EdgeTracker*> order(const Band* band) {
    std::vector<EdgeTracker*> v;
    for (EdgeTracker* t = band->first; t != nullptr; t = t->next)
        v.push_back(t);
    return v;
}

TEST_F(FrameTest, MergingPutsNewTrackersBeforeActiveOnesOfEqualX) {
    ASSERT_TRUE(makeFrame(sfix::outSpec(4, 10, 1)));
    Band* active = skeleton_->active;
    Band* fresh = skeleton_->fresh;
    EdgeTracker* a1 = tracker(skeleton_, 10);
    EdgeTracker* a2 = tracker(skeleton_, 30);
    EdgeTracker* n1 = tracker(skeleton_, 5);
    EdgeTracker* n2 = tracker(skeleton_, 10);
    EdgeTracker* n3 = tracker(skeleton_, 20);
    EdgeTracker* n4 = tracker(skeleton_, 40);
    // addToBand puts a tracker at the front, so adding from the largest x down leaves the band in
    // the ascending order that merging relies on.
    addToBand(skeleton_, active, a2);
    addToBand(skeleton_, active, a1);
    for (EdgeTracker* t : {n4, n3, n2, n1})
        addToBand(skeleton_, fresh, t);
    mergeBands(active, fresh);
    EXPECT_EQ(order(active), (std::vector<EdgeTracker*>{n1, n2, a1, n3, a2, n4}));
    EXPECT_EQ(active->last, n4);
    // The trackers have moved over, so the new band must be left empty. Otherwise both bands would
    // reach the same records.
    EXPECT_EQ(fresh->first, nullptr);
    // Each tracker's previous link mirrors the order.
    EdgeTracker* previous = nullptr;
    for (EdgeTracker* t : order(active)) {
        EXPECT_EQ(t->previous, previous);
        previous = t;
    }
    // Trackers are LEN-class records with no edge: unlink them by hand.
    for (EdgeTracker* t : order(active))
        putBlock(skeleton_->trackerPool, t);
    // The blocks are back in the pool, so the band must not still point to them when the frame is
    // taken down.
    active->first = active->last = nullptr;
}

// A test edge class whose bump moves the tracker to a preset x.
int32_t* bumpTo(Skeleton*, void* edge, int32_t*, int32_t* x) {
    *x = *static_cast<int32_t*>(edge);
    return nullptr;
}
// The edges of kPresetClass are plain integers in the test's own array, so clearing a band must
// return the tracker and leave the edge alone.
void freeNothing(Skeleton*, void*) {}
const EdgeClass kPresetClass = {1, bumpTo, freeNothing, nullptr, false};

TEST_F(FrameTest, BumpingKeepsTheBandInAscendingXAndTiesInPlace) {
    ASSERT_TRUE(makeFrame(sfix::outSpec(4, 10, 1)));
    Band* band = skeleton_->active;
    // The trackers start at 10, 20, 30 and 40. The last one drops to 5 and has to pass all the
    // others, while the second and third meet at 20 and must keep their order.
    int32_t next[4] = {10, 20, 20, 5}; // the x each tracker moves to
    std::vector<EdgeTracker*> t;
    for (int i = 0; i < 4; ++i) {
        t.push_back(tracker(skeleton_, 10 * (i + 1)));
        t.back()->edgeClass = &kPresetClass;
        t.back()->edge = &next[i];
    }
    for (int i = 3; i >= 0; --i)
        addToBand(skeleton_, band, t[i]);
    bumpBand(band, skeleton_);
    EXPECT_EQ(order(band), (std::vector<EdgeTracker*>{t[3], t[0], t[1], t[2]}));
    EXPECT_EQ(band->last, t[2]);
    clearBand(skeleton_, band);
    // clearBand has returned all four trackers to the pool, so nothing needs unlinking by hand
    // here.
    EXPECT_EQ(sfix::inUse(skeleton_->trackerPool), 0);
}

// An element of the Y-sort list whose arrival puts its tracker in the new band.
struct Arrival {
    Skeleton* skeleton;
    EdgeTracker* tracker;
};
ZvStatus arrive(Renderer*, void* payload) {
    // Runs when the scan reaches the element's bucket. It only links a tracker that was made
    // beforehand, so the test knows each record's address and can compare the order exactly.
    auto* a = static_cast<Arrival*>(payload);
    addToBand(a->skeleton, a->skeleton->fresh, a->tracker);
    return 0;
}

TEST_F(FrameTest, ABucketsNewTrackersJoinTheBandSortedByXWithTiesInBandOrder) {
    // Counts on both sides of the switch from merging to radix passes; x
    // with many ties, spread over every byte and both signs, or all alike.
    struct Case {
        // x gives the coordinate of the i-th tracker. (i * 37) % 7 takes just the values 0 to 6,
        // so 40 or 150 trackers share seven positions and the order of ties is really tested.
        const char* name;
        int count;
        int32_t (*x)(int i);
    };
    const Case cases[] = {
        {"few, ties", 40, [](int i) { return (i * 37) % 7; }},
        {"many, ties in the low byte", 150, [](int i) { return (i * 37) % 7; }},
        {"many, every byte and sign", 300,
         [](int i) {
             // Every fifth tracker takes one of these in turn, so with 300 trackers each value
             // occurs at least seven times. They include both ends of the range and the step from
             // -1 to 0, where treating x as unsigned would sort wrongly.
             const int32_t spread[] = {INT32_MIN, -0x10000, -1,        0,
                                       1,         0x10000,  0x2800000, INT32_MAX};
             // The product is formed in unsigned arithmetic, where wrapping round is defined, and
             // only then converted to a signed x.
             return i % 5 == 0 ? spread[(i / 5) % 8]
                               : static_cast<int32_t>(static_cast<uint32_t>(i) * 2654435761u);
         }},
        {"many, one x", 200, [](int) { return 0x30000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(makeFrame(sfix::outSpec(4, 10, 1)));
        // Active trackers at some of the new ones' x and beyond all of them.
        std::vector<EdgeTracker*> active = {tracker(skeleton_, c.x(3)), tracker(skeleton_, c.x(11)),
                                            tracker(skeleton_, INT32_MAX)};
        // c.x(3) and c.x(11) can come in either order, and the active band has to be ascending
        // before anything is merged into it.
        std::stable_sort(active.begin(), active.end(),
                         [](const EdgeTracker* a, const EdgeTracker* b) { return a->x < b->x; });
        // Added from the back because addToBand inserts at the front.
        for (auto t = active.rbegin(); t != active.rend(); ++t)
            addToBand(skeleton_, skeleton_->active, *t);
        std::vector<Arrival> arrivals;
        for (int i = 0; i < c.count; ++i)
            arrivals.push_back({skeleton_, tracker(skeleton_, c.x(i))});
        // The elements keep pointers into arrivals, so this loop may start only after the vector
        // has its final size. A later push_back could move the entries and leave those pointers
        // dangling.
        for (Arrival& a : arrivals) {
            auto* element = static_cast<YSortElement*>(getBlock(skeleton_->elementPool));
            *element = YSortElement{};
            element->reached = arrive;
            element->payload = &a;
            pushBucket(skeleton_->ySort, 0, element);
        }
        ASSERT_EQ(YSortBucket(renderer_, 0, skeleton_), 0);
        // Elements leave the bucket newest first and each tracker goes to the
        // front of the new band, which so holds them in push order; the sort
        // keeps that order at one x, and new trackers go before active ones
        // of their x.
        std::vector<EdgeTracker*> expected;
        for (const Arrival& a : arrivals)
            expected.push_back(a.tracker);
        // The active trackers are appended after the new ones, so the stable sort below leaves
        // them behind new trackers of the same x. The active tracker at INT32_MAX therefore ends
        // up last in each case.
        expected.insert(expected.end(), active.begin(), active.end());
        std::stable_sort(expected.begin(), expected.end(),
                         [](const EdgeTracker* a, const EdgeTracker* b) { return a->x < b->x; });
        EXPECT_EQ(order(skeleton_->active), expected);
        EXPECT_EQ(skeleton_->active->last, expected.back());
        EdgeTracker* previous = nullptr;
        for (EdgeTracker* t : order(skeleton_->active)) {
            EXPECT_EQ(t->previous, previous);
            previous = t;
        }
        for (EdgeTracker* t : order(skeleton_->active))
            putBlock(skeleton_->trackerPool, t);
        skeleton_->active->first = skeleton_->active->last = nullptr;
    }
}

} // namespace
