// Rows of the main pass: to the output pixmaps, to the host's row memory and
// as progress to the host's window; aborts, refused errors and exceptions
// inside callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BridgeFixture.h"
#include "core/cQLOException.h"
#include "image/cPixmap.h"
#include "renderer/system/CountedMemoryTest.h"
#include "scene/cFilmpack.h"
#include "scene/cGroup.h"
#include "scene/cScene.h"

using namespace bridge_test;

namespace {
// 0x0400 is WM_USER, where a window's private messages begin. kRowDone carries the row counted
// from 1 and the image height; kRowAddress carries the row counted from 0, and its reply is the
// address to write to. A reply of 0 to kRowDone or kShadowDone stops the frame.
constexpr UINT kRowDone = 0x0400 + 2, kRowAddress = 0x0400 + 3, kShadowDone = 0x0400 + 4;

class RowDelivery : public RecordingTest {
  protected:
    void SetUp() override {
        RecordingTest::SetUp();
        // Taken before the scene exists and compared after it is gone, so counted memory that the
        // scene or a render keeps shows up as a difference.
        start_ = bytesCurr();
        scene_.reset(NewScene());
        // part_ is only borrowed: the fixture never deletes it, and the pointer must not be used
        // once scene_ has been reset.
        part_ = new TestPart(Box(-1, -1, -1, 1, 1, 1));
        AddGroup(scene_->GetRootGroup(), part_);
        scene_->GetRootGroup()->UpdateBBox();
    }
    void TearDown() override {
        scene_.reset();
        EXPECT_EQ(bytesCurr(), start_) << "counted memory leaked";
        RecordingTest::TearDown();
    }
    // A 32-bit output pixmap converting by copy, in slot 0 or 1.
    cPixmap* Output(cFilmpack& view, int slot, int width, int height, int cropSized = 0) {
        // The fixture owns the pixmaps. Each has its own heap block, so the returned pointer stays
        // valid when a second call makes the vector grow.
        pixmaps_.emplace_back(new cPixmap(1, 32, width, height, 0));
        cPixmap* p = pixmaps_.back().get();
        view.SetProperty(slot == 0 ? PROPERTY_VIEW_OUTPUT1 : PROPERTY_VIEW_OUTPUT2, &p, sizeof p);
        SetInt(view,
               slot == 0 ? PROPERTY_VIEW_OUTPUT1_CONVERSION : PROPERTY_VIEW_OUTPUT2_CONVERSION, 0);
        SetInt(view,
               slot == 0 ? PROPERTY_VIEW_OUTPUT1_CROP_SIZED : PROPERTY_VIEW_OUTPUT2_CROP_SIZED,
               cropSized);
        return p;
    }
    static void SetWindow(cFilmpack& view, const HostWindow& host) {
        SetInt(view, PROPERTY_VIEW_WINDOW, static_cast<int32_t>(host.Handle()));
    }
    static int32_t Status(cFilmpack& view) {
        int32_t s = 0;
        view.GetProperty(PROPERTY_VIEW_RENDER_STATUS, &s, 4);
        return s;
    }
    // Whether the pixmap's row holds the frame's pattern for image row y from x0.
    static bool HasPattern(cPixmap& p, int row, int y, int x0 = 0) {
        // row counts in the pixmap and y in the image; they differ for a crop-sized pixmap, whose
        // row 0 may hold image row 3 starting at column 4. The full pixmap width is compared, so
        // one foreign pixel is enough for false.
        std::vector<uint8_t> rgba(size_t(p.GetSize().width) * 4);
        p.GetRowRGBA(row, rgba.data(), 0);
        for (int x = 0; x < p.GetSize().width; ++x)
            for (int c = 0; c < 4; ++c)
                if (rgba[size_t(x) * 4 + c] != Recorder::Pattern(x0 + x, y, c)) return false;
        return true;
    }

    std::unique_ptr<cScene> scene_;
    TestPart* part_ = nullptr;
    std::vector<std::unique_ptr<cPixmap>> pixmaps_;
    int32_t start_ = 0;
};
} // namespace

TEST_F(RowDelivery, EveryRowIsReportedInModesSixAndTen) {
    for (int32_t mode : {6, 10}) {
        SCOPED_TRACE(mode);
        // SetUp runs once for both modes, so the renderers recorded for the first must be dropped
        // by hand.
        recorder().made.clear();
        HostWindow host;
        cFilmpack view;
        SetView(view, mode, 12, 9);
        SetWindow(view, host);
        cPixmap* out = Output(view, 0, 12, 9);
        ASSERT_EQ(RenderScene(*scene_, view), 0);
        const std::vector<Message> rows = host.Of(kRowDone);
        ASSERT_EQ(rows.size(), 9u);
        for (size_t i = 0; i < rows.size(); ++i) {
            // Progress counts finished rows, so the first message says 1 and the last equals the
            // height in lParam.
            EXPECT_EQ(rows[i].wParam, WPARAM(i + 1));
            EXPECT_EQ(rows[i].lParam, LPARAM(9));
        }
        EXPECT_TRUE(host.Of(kRowAddress).empty()); // no row delivery asked for
        for (int y = 0; y < 9; ++y)
            EXPECT_TRUE(HasPattern(*out, y, y)) << y;
        EXPECT_FALSE(out->IsConverting());
        EXPECT_EQ(Status(view), 0);
    }
}

TEST_F(RowDelivery, HostAbortAtTheFirstRowStopsWithoutAnError) {
    HostWindow host;
    // Answering 0 to the first progress message asks for a stop. Row 0 is already in the pixmap by
    // then, while row 1 must not arrive.
    host.reply = [](const Message& m) -> LRESULT { return m.message == kRowDone ? 0 : 1; };
    cFilmpack view;
    SetView(view, 6, 8, 6);
    SetWindow(view, host);
    cPixmap* out = Output(view, 0, 8, 6);
    ASSERT_EQ(RenderScene(*scene_, view), 0);
    EXPECT_EQ(host.Of(kRowDone).size(), 1u);
    // An abort by the host is kept apart from an error: RenderScene still answers 0, and only the
    // status of -1 tells that the frame is incomplete.
    EXPECT_EQ(Status(view), -1);
    EXPECT_TRUE(HasPattern(*out, 0, 0));
    EXPECT_FALSE(HasPattern(*out, 1, 1));
    EXPECT_FALSE(out->IsConverting());
}

TEST_F(RowDelivery, HostAbortOfThePrePassSkipsTheMainPass) {
    HostWindow host;
    host.reply = [](const Message& m) -> LRESULT { return m.message == kShadowDone ? 0 : 1; };
    cFilmpack view;
    SetView(view, 6, 8, 6);
    SetWindow(view, host);
    // Option 1 asks for the pre-pass, whose message is the one refused here.
    SetInt(view, PROPERTY_VIEW_RENDER_OPTIONS, 1);
    ASSERT_EQ(RenderScene(*scene_, view), 0);
    EXPECT_EQ(host.Of(kShadowDone).size(), 1u);
    EXPECT_TRUE(host.Of(kRowDone).empty());
    // Just one renderer was made, of type 2, the pre-pass one; the main pass would have added
    // another.
    ASSERT_EQ(recorder().made.size(), 1u);
    EXPECT_EQ(recorder().made[0].type, 2);
    EXPECT_EQ(Status(view), -1);
}

TEST_F(RowDelivery, WithoutAWindowTheFrameRunsToTheEnd) {
    cFilmpack view;
    SetView(view, 6, 8, 6);
    // Both the pre-pass and row delivery are switched on although nobody can answer their
    // messages. The missing window must count neither as an abort nor as an error, so both
    // renderers are made.
    SetInt(view, PROPERTY_VIEW_RENDER_OPTIONS, 1);
    view.SetRowDelivery(1);
    cPixmap* out = Output(view, 0, 8, 6);
    ASSERT_EQ(RenderScene(*scene_, view), 0);
    EXPECT_EQ(recorder().made.size(), 2u);
    for (int y = 0; y < 6; ++y)
        EXPECT_TRUE(HasPattern(*out, y, y)) << y;
}

// The host's row memory gets each rendered row, asked for after the pixmaps
// took it and before the row's progress message.
TEST_F(RowDelivery, HostRowsEqualTheCopiedPixmapRows) {
    const int w = 10, h = 7;
    // Each row has eight spare bytes behind its 40 bytes of pixels, filled with 0xEE to show a
    // write past the end.
    std::vector<std::vector<uint8_t>> hostRows(h, std::vector<uint8_t>(size_t(w) * 4 + 8, 0xEE));
    cPixmap* out = nullptr;
    std::vector<bool> pixmapHadRow;
    HostWindow host;
    // The reply runs inside RenderScene and holds its variables by reference, which is why out may
    // still be null here and is set before the render starts.
    host.reply = [&](const Message& m) -> LRESULT {
        if (m.message != kRowAddress) return 1;
        const int row = int(m.lParam);
        if (row < 0 || row >= h) return 0;
        // Noted at the moment of the request, since after the frame every row would be there and
        // the order could no longer be seen.
        pixmapHadRow.push_back(HasPattern(*out, row, row));
        return reinterpret_cast<LRESULT>(hostRows[size_t(row)].data());
    };
    cFilmpack view;
    SetView(view, 10, w, h);
    SetWindow(view, host);
    view.SetRowDelivery(1);
    out = Output(view, 0, w, h);
    ASSERT_EQ(RenderScene(*scene_, view), 0);
    ASSERT_EQ(host.Of(kRowAddress).size(), size_t(h));
    // The message directly before each progress report must ask for the same row. Progress counts
    // from 1 and the request from 0, so progress 4 follows the request for row 3.
    for (size_t i = 1; i < host.messages.size(); ++i)
        if (host.messages[i].message == kRowDone) {
            EXPECT_EQ(host.messages[i - 1].message, kRowAddress);
            EXPECT_EQ(host.messages[i - 1].lParam, LPARAM(host.messages[i].wParam - 1));
        }
    // Comparing with h true values checks both the number of requests and that no row was asked
    // for too early.
    EXPECT_EQ(pixmapHadRow, std::vector<bool>(h, true));
    for (int y = 0; y < h; ++y) {
        std::vector<uint8_t> rgba(size_t(w) * 4);
        out->GetRowRGBA(y, rgba.data(), 0);
        EXPECT_EQ(std::memcmp(hostRows[size_t(y)].data(), rgba.data(), rgba.size()), 0) << y;
        EXPECT_EQ(hostRows[size_t(y)][size_t(w) * 4], 0xEE) << "written past the row";
    }
}

TEST_F(RowDelivery, CroppedRowsGoToFullAndCropSizedPixmaps) {
    cFilmpack view;
    SetView(view, 6, 20, 10);
    // The right and bottom edges are exclusive: 14 - 4 gives 10 columns and 8 - 3 gives 5 rows,
    // the size of the cropped pixmap.
    SetRectangle(view, 4, 3, 14, 8);
    HostWindow host;
    SetWindow(view, host);
    cPixmap* full = Output(view, 0, 20, 10);
    cPixmap* cropped = Output(view, 1, 10, 5, 1);
    ASSERT_EQ(RenderScene(*scene_, view), 0);
    const std::vector<Message> rows = host.Of(kRowDone);
    ASSERT_EQ(rows.size(), 5u);
    // The first row rendered is image row 3, reported as 4, and lParam stays the height of the
    // whole image and not of the rectangle.
    EXPECT_EQ(rows[0].wParam, WPARAM(4));
    EXPECT_EQ(rows[0].lParam, LPARAM(10));
    for (int y = 3; y < 8; ++y) {
        // The full-size pixmap is expected to hold the whole 20-pixel row, including the columns
        // left and right of the rectangle. The crop-sized one starts at image column 4.
        EXPECT_TRUE(HasPattern(*full, y, y)) << y;
        EXPECT_TRUE(HasPattern(*cropped, y - 3, y, 4)) << y;
    }
    EXPECT_FALSE(HasPattern(*full, 2, 2));
}

TEST_F(RowDelivery, BackgroundPixmapIsCentredOverTheBackgroundColour) {
    recorder().paint = false; // the rows stay as the bridge prepared them
    cPixmap back(1, 24, 50, 50, 0);
    // The row length comes from the pixmap, because rows may be padded beyond their 50 * 3 = 150
    // bytes.
    std::vector<uint8_t> bits(size_t(back.GetBytesPerRow()) * 50, 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            uint8_t* p = &bits[size_t(y) * back.GetBytesPerRow() + size_t(x) * 3];
            p[0] = 30, p[1] = 200, p[2] = 10; // blue, green, red
        }
    back.SetBits(bits.data());
    cFilmpack view;
    SetView(view, 6, 100, 100);
    cPixmap* b = &back;
    view.SetProperty(PROPERTY_VIEW_BACKGROUND_PIXMAP, &b, sizeof b);
    const float colour[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    view.SetProperty(PROPERTY_VIEW_BACKGROUND, colour, 16);
    cPixmap* out = Output(view, 0, 100, 100);
    ASSERT_EQ(RenderScene(*scene_, view), 0);
    std::vector<uint8_t> rgba(400);
    int covered = 0;
    for (int y = 0; y < 100; ++y) {
        out->GetRowRGBA(y, rgba.data(), 0);
        for (int x = 0; x < 100; ++x) {
            const uint8_t* p = &rgba[size_t(x) * 4];
            // The spare 50 pixels are split evenly, so the picture spans 25 to 74 in both
            // directions, which makes 50 * 50 = 2500 covered pixels.
            const bool inside = y >= 25 && y <= 74 && x >= 25 && x <= 74;
            if (inside) {
                ++covered;
                ASSERT_EQ(p[0], 10) << x << "," << y;
                ASSERT_EQ(p[1], 200) << x << "," << y;
                ASSERT_EQ(p[3], 255) << "the pixmap's row is read opaque";
            } else {
                ASSERT_EQ(p[0], 255) << x << "," << y;
                ASSERT_EQ(p[1], 0) << x << "," << y;
                // 0.5 * 255 is 127.5, and the expected 127 shows that the fraction is cut off and
                // not rounded up.
                ASSERT_EQ(p[2], 127) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(covered, 2500);
}

TEST_F(RowDelivery, RefusedErrorsAndForgivenDegenerateGeometry) {
    struct Case {
        const char* name;
        ZvStatus reported;
        int answer;
        int32_t status;
    };
    // A refused error makes RenderScene answer -10000 and stays in the status together with the
    // flags for the abort. Degenerate geometry leaves no trace in either value.
    const Case cases[] = {
        {"refused", NO_MEMORY, -10000, NO_MEMORY | ERROR_CALLBACK_ABORT | TERMINATE | RENDER_ERROR},
        {"degenerate geometry forgiven", DEGENERATE_GEOMETRY, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder().made.clear();
        // Set anew in each round, because the recorder keeps the value between renders.
        recorder().reported = c.reported;
        cFilmpack view;
        SetView(view, 6, 8, 6);
        cPixmap* out = Output(view, 0, 8, 6);
        EXPECT_EQ(RenderScene(*scene_, view), c.answer);
        EXPECT_EQ(Status(view), c.status);
        EXPECT_FALSE(out->IsConverting());
    }
}

TEST_F(RowDelivery, ExceptionInsideAnExpansionEndsTheFrameAndLeavesAfterIt) {
    // The exception is thrown as a pointer. RenderScene must not let it out to its caller but
    // answer -10000, and the part must not be expanded a second time.
    part_->emit = [](HQRenderTarget*) { throw new cQLOException; };
    HostWindow host;
    cFilmpack view;
    SetView(view, 6, 8, 6);
    SetWindow(view, host);
    cPixmap* out = Output(view, 0, 8, 6);
    EXPECT_EQ(RenderScene(*scene_, view), -10000);
    EXPECT_EQ(part_->emitted, 1);
    EXPECT_TRUE(host.Of(kRowDone).empty());
    EXPECT_FALSE(out->IsConverting());
    // Only the TERMINATE bit is tested, since other bits may be set with it.
    EXPECT_NE(Status(view) & TERMINATE, 0);
}

TEST_F(RowDelivery, ExceptionInsideARowCallbackEndsEveryConversion) {
    HostWindow host;
    host.reply = [](const Message& m) -> LRESULT {
        // The throw comes at the second row, when both pixmaps are in the middle of their
        // conversion. No third message may follow, and both conversions must be ended, not just
        // that of the first output.
        if (m.message == kRowDone && m.wParam == 2) throw new cQLOException;
        return 1;
    };
    cFilmpack view;
    SetView(view, 6, 8, 6);
    SetWindow(view, host);
    cPixmap* first = Output(view, 0, 8, 6);
    cPixmap* second = Output(view, 1, 8, 6);
    EXPECT_EQ(RenderScene(*scene_, view), -10000);
    EXPECT_EQ(host.Of(kRowDone).size(), 2u);
    EXPECT_FALSE(first->IsConverting());
    EXPECT_FALSE(second->IsConverting());
}
