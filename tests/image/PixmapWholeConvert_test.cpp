// Whole-image conversion: median-cut palettes, progress messages and their
// answers, resampling, key colours, thresholds, channels and the power table,
// and the destinations refused before anything is written.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/cQLOException.h"
#include "core/core_fixture.h"
#include "image/PixmapRecords.h"
#include "image/PixmapTables.h"
#include "image/cPixmap.h"
#include "image/cZEB_Exception.h"
#include "image_fixture.h"
#include "platform/win32/win32_window.h"

using core_test::Catch;
using image_test::Bytes;
using image_test::rgbaRows;

namespace {

// A window that records the progress messages and answers from a script
// (1 once the script runs out).
struct ProgressLog {
    // Each message is stored as its wParam and lParam, which the tests expect to be the rows done
    // so far and the total, such as (1, 3).
    std::vector<std::pair<WPARAM, LPARAM>> messages;
    std::vector<LRESULT> answers;
};
// A window procedure is a plain function without a pointer to its test object, so it reaches the
// log through this global. Only one ProgressWindow may therefore be alive at a time.
ProgressLog* g_log = nullptr;

LRESULT ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPixmapProgressMessage && g_log) {
        // The index is taken before the message is added, so the first message gets answers[0]. A
        // zero answer ends the conversion and any message beyond the script is answered with 1.
        const size_t n = g_log->messages.size();
        g_log->messages.emplace_back(wParam, lParam);
        return n < g_log->answers.size() ? g_log->answers[n] : 1;
    }
    // Everything else, including the messages sent while the window is created, needs the default
    // handling, or creation would fail.
    return DefWindowProcA(window, message, wParam, lParam);
}

class ProgressWindow {
  public:
    // The log is published before the window exists, so no progress message can arrive without a
    // place to go.
    explicit ProgressWindow(std::vector<LRESULT> answers) {
        m_log.answers = std::move(answers);
        g_log = &m_log;
        WNDCLASSA cls{};
        cls.lpfnWndProc = ProgressProc;
        cls.lpszClassName = "PixmapProgress";
        RegisterClassA(&cls);
        m_window = CreateWindowExA(0, "PixmapProgress", "progress", WS_OVERLAPPEDWINDOW, 0, 0, 50,
                                   50, 0, 0, 0, nullptr);
    }
    ~ProgressWindow() {
        // The order matters: a window class cannot be unregistered while one of its windows
        // exists. Releasing the name lets the next ProgressWindow register it again.
        DestroyWindow(m_window);
        UnregisterClassA("PixmapProgress", 0);
        g_log = nullptr;
    }
    // A copy would destroy the same window twice, while g_log kept pointing into the first object.
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;
    HWND window() const { return m_window; }
    const ProgressLog& log() const { return m_log; }

  private:
    ProgressLog m_log;
    HWND m_window = 0;
};

// What value means depends on the type: palette size, filter, threshold, channel, key operation,
// or the bits of a float exponent. Without a window no progress is reported.
PixmapConvertInfo Request(int type, int value = 0, HWND window = 0) {
    PixmapConvertInfo r{};
    r.type = type;
    r.window = window;
    r.value = value;
    return r;
}

// A 24-bit image whose pixels are the given RGB triples, row 0 first.
std::unique_ptr<cPixmap> Image24(int width, int height, const std::vector<int>& rgb) {
    auto p = std::make_unique<cPixmap>(1, 24, width, height, 0);
    for (int row = 0; row < height; ++row) {
        // The pixels are written straight into the memory of the pixmap, so neither SetBits nor
        // the padding is involved. The list must hold width * height * 3 numbers.
        uint8_t* out = p->GetRowBuffer(row);
        for (int x = 0; x < width; ++x) {
            const size_t at = (size_t(row) * width + x) * 3;
            // The components change places here: the tests list red, green, blue and the pixmap
            // stores blue first.
            out[3 * x] = uint8_t(rgb[at + 2]);
            out[3 * x + 1] = uint8_t(rgb[at + 1]);
            out[3 * x + 2] = uint8_t(rgb[at]);
        }
    }
    return p;
}

Bytes StoredRows(cPixmap& p) {
    Bytes out(size_t(p.GetBytesPerRow()) * p.GetSize().height);
    p.GetBits(out.data());
    return out;
}

Bytes Palette(const cPixmap& p, int entries) {
    Bytes out;
    for (int i = 0; i < entries; ++i) {
        // Entries come out as red, green, blue, so expected palettes can be written in the same
        // order as picture colours.
        const RGBQUAD& e = p.GetPalette()[i];
        out.insert(out.end(), {e.rgbRed, e.rgbGreen, e.rgbBlue});
    }
    return out;
}

// Copying the bytes reinterprets the bit pattern. A cast would convert the number instead, and
// turn 0x3F800000 into about 1.07e9.
float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
// The inverse of FloatOf, needed because the exponent of the power table travels in an integer
// field.
int BitsOf(float f) {
    int v;
    std::memcpy(&v, &f, 4);
    return v;
}

} // namespace

TEST(PixmapMedianCut, PalettesOfFewColours) {
    {
        auto image = Image24(2, 2, std::vector<int>(12, 100));
        cPixmap out(1, 8, 2, 2, 0);
        // A copy of the entry is taken before the conversion, because only one colour exists and
        // entry 1 must stay as it was.
        const RGBQUAD second = out.GetPalette()[1];
        const PixmapConvertInfo r = Request(PIXMAP_CONVERT_MEDIAN_CUT, 256);
        image->Convert(&out, &r);
        // Colours are counted in cells of 8 per channel: 100 >> 3 is 12, and 12 * 8 gives 96, so
        // the palette holds the cell value and not the exact colour.
        EXPECT_EQ(Palette(out, 1), (Bytes{96, 96, 96}));      // the cell's mean, 8 x 12
        EXPECT_EQ(out.GetPalette()[1].rgbRed, second.rgbRed); // entries past the cut stay
        for (int row = 0; row < 2; ++row)
            EXPECT_EQ(Bytes(out.ReadRow(row), out.ReadRow(row) + 2), Bytes(2, 0));
    }
    {
        // Red and blue: the box of the larger red cells comes first.
        auto image = Image24(2, 1, {255, 0, 0, 0, 0, 255});
        cPixmap out(1, 8, 2, 1, 0);
        const PixmapConvertInfo r = Request(PIXMAP_CONVERT_MEDIAN_CUT, 2);
        image->Convert(&out, &r);
        // Full channels come back as 31 * 8 = 248. Red receives index 0, which is why the row
        // below reads 0, 1.
        EXPECT_EQ(Palette(out, 2), (Bytes{248, 0, 0, 0, 0, 248}));
        const uint8_t* row = out.ReadRow(0);
        EXPECT_EQ(Bytes(row, row + 2), (Bytes{0, 1}));
    }
}

TEST(PixmapMedianCut, PaletteSizesAreClampedAndMappingUsesOnlyTheCutEntries) {
    struct Case {
        const char* name;
        int n;
        int entries; // how many the cut writes
    };
    // The cut cannot write more entries than there are occupied cells, so a request for 1000 ends
    // at 4 with this picture. Zero and negative sizes still produce one entry.
    const Case cases[] = {{"n = 0 is one entry", 0, 1},
                          {"negative n is one entry", -5, 1},
                          {"n = 3", 3, 3},
                          {"n past 256", 1000, 4}};
    // Four colours far apart.
    const std::vector<int> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Image24(4, 1, rgb);
        cPixmap out(1, 8, 4, 1, 0);
        // Past the cut, an entry equal to a picture colour that the mapping must not pick.
        RGBQUAD palette[256] = {};
        // Every entry is filled with pure red, the exact colour of pixel 0. The cut itself writes
        // at most 248 for red, so a search through all 256 entries would prefer a leftover one.
        for (RGBQUAD& e : palette)
            e = {0, 0, 255, 0};
        ASSERT_EQ(out.SetProperty(PROPERTY_PIXMAP_PALETTE, palette, sizeof palette), kPropertyOk);
        const PixmapConvertInfo r = Request(PIXMAP_CONVERT_MEDIAN_CUT, c.n);
        image->Convert(&out, &r);
        const uint8_t* row = out.ReadRow(0);
        for (int x = 0; x < 4; ++x)
            EXPECT_LT(row[x], c.entries) << "pixel " << x;
        EXPECT_EQ(out.GetPalette()[c.entries].rgbRed, 255); // untouched past the cut
    }
}

TEST(PixmapMedianCut, ManyColoursAndSkewedImages) {
    // A long ramp along one axis splits into a deep chain of boxes.
    const int width = 256;
    std::vector<int> rgb;
    // Red rises steadily, green jumps from 0 to 255 at x = 128 and blue wraps around several
    // times, which spreads the 256 colours unevenly over the cube.
    for (int x = 0; x < width; ++x)
        rgb.insert(rgb.end(), {x, x < 128 ? 0 : 255, (x * 7) & 255});
    // The second row repeats the first. A copy is extended because inserting a vector's own range
    // into itself is not allowed.
    auto image = Image24(width, 2, [&] {
        std::vector<int> two = rgb;
        two.insert(two.end(), rgb.begin(), rgb.end());
        return two;
    }());
    cPixmap out(1, 8, width, 2, 0);
    const PixmapConvertInfo r = Request(PIXMAP_CONVERT_MEDIAN_CUT, 256);
    image->Convert(&out, &r);
    // Every pixel maps onto an entry within one cell of its colour on most
    // pixels; the mean error stays small.
    const Bytes ours = rgbaRows(out);
    const Bytes theirs = rgbaRows(*image);
    long total = 0;
    // Every fourth byte is alpha and is left out, so the divisor counts three components a pixel:
    // 256 * 2 * 3 = 1536.
    for (size_t i = 0; i < ours.size(); ++i)
        if (i % 4 != 3) total += std::abs(int(ours[i]) - int(theirs[i]));
    // The bound lies below the cell width of 8, so an average component must stay within less than
    // one cell of its source.
    EXPECT_LT(double(total) / (width * 2 * 3), 6.0);
}

TEST(PixmapMedianCut, AnEmptyImageKeepsItsPalette) {
    // With no pixels the histogram is empty and there is no box to split. The request for 16
    // entries must then write none at all.
    cPixmap image(1, 24, 0, 0, 0);
    cPixmap out(1, 8, 0, 0, 0);
    const Bytes before = Palette(out, 256);
    const PixmapConvertInfo r = Request(PIXMAP_CONVERT_MEDIAN_CUT, 16);
    image.Convert(&out, &r);
    EXPECT_EQ(Palette(out, 256), before);
}

TEST(PixmapConvertProgress, MessagesAndTheirAnswers) {
    auto image = Image24(2, 3, std::vector<int>(18, 200));
    {
        ProgressWindow w({});
        cPixmap out(1, 24, 2, 3, 0);
        const PixmapConvertInfo r = Request(3, 0, w.window());
        image->Convert(&out, &r);
        // A message follows each finished row, counting from 1, so the last one reports all rows
        // done.
        EXPECT_EQ(w.log().messages,
                  (std::vector<std::pair<WPARAM, LPARAM>>{{1, 3}, {2, 3}, {3, 3}}));
        EXPECT_EQ(rgbaRows(out), rgbaRows(*image));
    }
    {
        // A zero answer at once: one row converted, the conversion ended.
        ProgressWindow w({0});
        cPixmap out(1, 24, 2, 3, 0);
        const Bytes before = StoredRows(out);
        const PixmapConvertInfo r = Request(3, 0, w.window());
        image->Convert(&out, &r);
        // The answer comes after the row has been written. Stopping at the first message therefore
        // leaves row 0 converted and the rows below it untouched.
        EXPECT_EQ(w.log().messages.size(), 1u);
        EXPECT_FALSE(out.IsConverting());
        EXPECT_EQ(Bytes(out.ReadRow(0), out.ReadRow(0) + 6), Bytes(6, 200));
        // Two 24-bit pixels take 6 bytes of an 8-byte row. The middle of three rows starts at 8
        // whether rows are stored from the top or from the bottom.
        EXPECT_EQ(Bytes(out.ReadRow(1), out.ReadRow(1) + 6),
                  Bytes(before.begin() + 8, before.begin() + 14));
    }
    {
        // Type 7: a zero answer to the first message of the histogram pass
        // leaves the destination as it was, palette and rows.
        ProgressWindow w({0});
        cPixmap out(1, 8, 2, 3, 0);
        const Bytes palette = Palette(out, 256);
        const Bytes rows = StoredRows(out);
        const PixmapConvertInfo r = Request(PIXMAP_CONVERT_MEDIAN_CUT, 4, w.window());
        image->Convert(&out, &r);
        EXPECT_EQ(w.log().messages.size(), 1u);
        // The palette is written only after the histogram pass has finished, so stopping in that
        // pass must leave the colours as well as the rows alone.
        EXPECT_EQ(Palette(out, 256), palette);
        EXPECT_EQ(StoredRows(out), rows);
    }
    {
        // Type 7 in full: one message a row in each pass.
        ProgressWindow w({});
        cPixmap out(1, 8, 2, 3, 0);
        const PixmapConvertInfo r = Request(PIXMAP_CONVERT_MEDIAN_CUT, 4, w.window());
        image->Convert(&out, &r);
        // Three rows in the histogram pass and three in the mapping pass make six messages. The
        // count restarts nowhere in this log, which simply collects both passes.
        EXPECT_EQ(w.log().messages.size(), 6u);
    }
}

TEST(PixmapConvert, Resampling) {
    // Box filter, 4 x 4 to 8 x 8: each pixel twice across and down.
    std::vector<int> rgb;
    // All 16 colours differ in every channel, so a pixel taken from a wrong neighbour cannot go
    // unnoticed.
    for (int i = 0; i < 16; ++i)
        rgb.insert(rgb.end(), {i * 16, 255 - i * 16, i});
    auto image = Image24(4, 4, rgb);
    for (int bits : {16, 24, 32}) {
        SCOPED_TRACE(bits);
        cPixmap out(1, bits, 8, 8, 0);
        const PixmapConvertInfo r = Request(PIXMAP_CONVERT_RESAMPLE, 0);
        image->Convert(&out, &r);
        const Bytes big = rgbaRows(out);
        const Bytes small = rgbaRows(*image);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Halving the coordinates finds the source pixel: (5, 3) in the large image
                    // comes from (2, 1) in the small one, at byte (1 * 4 + 2) * 4.
                    int want = small[(size_t(y / 2) * 4 + x / 2) * 4 + c];
                    // Sixteen-bit destinations keep only the upper five bits of each channel.
                    if (bits == 16) want &= 0xF8;
                    ASSERT_EQ(big[(size_t(y) * 8 + x) * 4 + c], want) << x << ", " << y;
                }
    }
    // Filter numbers past the named ones are Hermite: a flat image stays flat.
    auto flat = Image24(4, 4, std::vector<int>(48, 90));
    // The destination is narrower and taller than the source, so one call both shrinks and
    // enlarges. Filter weights that did not add up to one would shift the value 90.
    cPixmap out(1, 24, 3, 5, 0);
    const PixmapConvertInfo hermite = Request(PIXMAP_CONVERT_RESAMPLE, 262);
    flat->Convert(&out, &hermite);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(Bytes(out.ReadRow(row), out.ReadRow(row) + 9), Bytes(9, 90));
}

TEST(PixmapConvert, KeyColours) {
    // Opaque red and green; key (255, 0, 0, 255) clears the red pixel.
    auto image = Image24(2, 1, {255, 0, 0, 0, 255, 0});
    cPixmap out(1, 32, 2, 1, 0);
    PixmapConvertInfo r = Request(PIXMAP_CONVERT_KEY, 1);
    // The key is given as red, green, blue, alpha. Its alpha has to be 255 to match, since pixels
    // from a 24-bit image count as opaque.
    const uint8_t key[4] = {255, 0, 0, 255};
    std::memcpy(r.key, key, 4);
    image->Convert(&out, &r);
    const uint8_t* row = out.ReadRow(0);
    EXPECT_EQ(row[3], 0);
    // The pixel that does not match keeps its colour and full alpha, stored as blue, green, red,
    // alpha.
    EXPECT_EQ(Bytes(row + 4, row + 8), (Bytes{0, 255, 0, 255}));

    // Operation 2 takes the key from texel (0, 0), the top-left pixel.
    cPixmap byCorner(1, 32, 2, 1, 0);
    // The key bytes stay zero in this request. Red is cleared all the same, which shows that the
    // key comes from the picture.
    PixmapConvertInfo corner = Request(PIXMAP_CONVERT_KEY, 2);
    image->Convert(&byCorner, &corner);
    EXPECT_EQ(byCorner.ReadRow(0)[3], 0);
    EXPECT_EQ(byCorner.ReadRow(0)[7], 255);

    // Operation 0: alpha from colour; white gives 255.
    auto white = Image24(1, 1, {255, 255, 255});
    cPixmap alpha(1, 32, 1, 1, 0);
    const PixmapConvertInfo fromColour = Request(PIXMAP_CONVERT_KEY, 0);
    white->Convert(&alpha, &fromColour);
    EXPECT_EQ(alpha.ReadRow(0)[3], 255);

    // Operation 5: the renderer's status as cZEB_Exception, nothing written.
    cPixmap refused(1, 32, 2, 1, 0);
    const Bytes before = StoredRows(refused);
    const PixmapConvertInfo five = Request(PIXMAP_CONVERT_KEY, 5);
    const auto e = Catch<cZEB_Exception>([&] { image->Convert(&refused, &five); });
    ASSERT_TRUE(e);
    // The exception carries the combined status bits, so callers can test for the table error and
    // the invalid argument separately.
    EXPECT_EQ(e->GetStatus(), TABLE_ERROR | INVALID_ARGUMENT);
    EXPECT_EQ(StoredRows(refused), before);
}

TEST(PixmapConvert, ThresholdChannelAndGamma) {
    auto image = Image24(3, 1, {10, 20, 30, 100, 150, 200, 16, 16, 16});
    {
        cPixmap grey(1, 3, 1, 256);
        // The first pixel has exactly level 20 and becomes 0, so a level must lie above the
        // threshold to turn white.
        const PixmapConvertInfo r = Request(PIXMAP_CONVERT_THRESHOLD, 20);
        image->Convert(&grey, &r);
        // grey levels 20, 150, 16
        EXPECT_EQ(Bytes(grey.ReadRow(0), grey.ReadRow(0) + 3), (Bytes{0, 255, 0}));
    }
    for (int channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        cPixmap out(1, 8, 3, 1, 0);
        const PixmapConvertInfo r = Request(PIXMAP_CONVERT_CHANNEL, channel);
        image->Convert(&out, &r);
        // Channels 0 to 3 are red, green, blue and alpha. The 24-bit source has no alpha of its
        // own and gives 255 for each pixel.
        const Bytes want[4] = {{10, 100, 16}, {20, 150, 16}, {30, 200, 16}, {255, 255, 255}};
        EXPECT_EQ(Bytes(out.ReadRow(0), out.ReadRow(0) + 3), want[channel]);
    }
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        cPixmap same(1, bits, 3, 1, 0);
        // This pattern is 1.0f, the exponent that maps each value to itself, as the last check of
        // the test confirms.
        const PixmapConvertInfo identity = Request(PIXMAP_CONVERT_GAMMA, 0x3F800000);
        image->Convert(&same, &identity);
        EXPECT_EQ(rgbaRows(same), rgbaRows(*image));
        cPixmap squared(1, bits, 3, 1, 0);
        // The power is applied to the byte value itself, without scaling to the range 0 to 1, and
        // only the low byte of the result is kept.
        const PixmapConvertInfo two = Request(PIXMAP_CONVERT_GAMMA, BitsOf(2.0f));
        image->Convert(&squared, &two);
        const Bytes rgba = rgbaRows(squared);
        // 10^2 = 100, 20^2 = 400 -> 144, 30^2 = 900 -> 132; 16^2 = 256 -> 0
        EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 3), (Bytes{100, 144, 132}));
        EXPECT_EQ(Bytes(rgba.begin() + 8, rgba.begin() + 11), (Bytes{0, 0, 0}));
        // Only a 32-bit destination stores alpha, so only there can the table be seen to act on
        // it.
        if (bits == 32) {
            EXPECT_EQ(rgba[3], 1); // 255^2 = 65025 -> 1, alpha included
        }
    }
    EXPECT_EQ(FloatOf(0x3F800000), 1.0f);
}

TEST(PixmapConvert, FileBackedDestinationsKeepThresholds) {
    image_test::TempFolder folder;
    const std::string path = folder.file("threshold.bmp");
    auto image =
        Image24(3, 2, {10, 10, 10, 200, 200, 200, 90, 90, 90, 0, 0, 0, 255, 255, 255, 50, 50, 50});
    {
        // The destination is created as a grey ramp of 256 levels, which a threshold requires.
        // Closing the scope finishes the file before it is opened again.
        cPixmap out(path.c_str(), 8, 3, 2, 1, 256);
        const PixmapConvertInfo r = Request(PIXMAP_CONVERT_THRESHOLD, 60);
        image->Convert(&out, &r);
    }
    cPixmap back(path.c_str(), 1);
    // Against a threshold of 60, the levels 10, 200, 90 give 0, 255, 255, and the second row's 0,
    // 255, 50 give 0, 255, 0.
    EXPECT_EQ(Bytes(back.ReadRow(0), back.ReadRow(0) + 3), (Bytes{0, 255, 255}));
    EXPECT_EQ(Bytes(back.ReadRow(1), back.ReadRow(1) + 3), (Bytes{0, 255, 0}));
}

TEST(PixmapConvert, DestinationsAreCheckedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        int type, value;
        int bits, width, height;
        bool grey;
    };
    // The source is 3 x 2 at 24 bits, and each destination breaks a rule of its type. Resampling
    // may change the size, so its 6 x 4 is acceptable and only the depth is wrong.
    const Case cases[] = {
        {"median cut into 24 bits", 7, 16, 24, 3, 2, false},
        {"median cut of another width", 7, 16, 8, 4, 2, false},
        {"median cut of another height", 7, 16, 8, 3, 1, false},
        {"resample into 8 bits", 8, 0, 8, 6, 4, false},
        {"threshold into 24 bits", 9, 10, 24, 3, 2, false},
        {"threshold into a colour palette", 9, 10, 8, 3, 2, false},
        {"channel 4", 11, 4, 8, 3, 2, false},
        {"channel -1", 11, -1, 8, 3, 2, false},
        {"channel into 24 bits", 11, 0, 24, 3, 2, false},
        {"gamma into 16 bits", 12, 0x3F800000, 16, 3, 2, false},
        {"gamma into 8 bits", 12, 0x3F800000, 8, 3, 2, false},
        {"key into 24 bits", 13, 0, 24, 3, 2, false},
        {"key of another size", 13, 0, 32, 3, 3, false},
        {"direct colour into 8 bits", 3, 0, 8, 3, 2, false},
        {"copy of another width", 0, 0, 24, 2, 2, false},
        {"unknown type of another size", 10, 0, 24, 3, 3, false},
    };
    auto image = Image24(3, 2, std::vector<int>(18, 77));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = c.grey ? std::make_unique<cPixmap>(1, c.width, c.height, 256)
                          : std::make_unique<cPixmap>(1, c.bits, c.width, c.height, 0);
        const Bytes rows = StoredRows(*out);
        // The palette is compared apart from the rows because a median cut writes it first, and a
        // late check would already have replaced it.
        const Bytes palette = Palette(*out, out->GetColours());
        const PixmapConvertInfo r = Request(c.type, c.value);
        EXPECT_TRUE(Catch<cQLOException>([&] { image->Convert(out.get(), &r); }));
        EXPECT_EQ(StoredRows(*out), rows);
        EXPECT_EQ(Palette(*out, out->GetColours()), palette);
        EXPECT_FALSE(out->IsConverting());
    }
}

TEST(PixmapConvert, UnknownTypesConvertNothing) {
    auto image = Image24(3, 2, std::vector<int>(18, 77));
    // With matching sizes an unknown type is accepted and does nothing. A different size is
    // refused even then, as the table above has it for type 10.
    for (int type : {10, 14, -1}) {
        SCOPED_TRACE(type);
        cPixmap out(1, 24, 3, 2, 0);
        const Bytes rows = StoredRows(out);
        const PixmapConvertInfo r = Request(type);
        image->Convert(&out, &r);
        EXPECT_EQ(StoredRows(out), rows);
    }
}

TEST(PixmapConvert, TheWholeImageOperationsCheckTheirOwnDestinations) {
    auto image = Image24(3, 2, std::vector<int>(18, 77));
    // These calls bypass Convert, so each operation must check the destination for itself. The
    // narrow images have a suitable depth but the wrong width, and rows24 has the right size but
    // no alpha.
    cPixmap narrow8(1, 8, 2, 2, 0), narrow32(1, 32, 2, 2, 0), rows24(1, 24, 3, 2, 0);
    const uint8_t key[4] = {};
    EXPECT_TRUE(Catch<cQLOException>([&] { image->KeyMerge(&rows24, 0, key); }));
    EXPECT_TRUE(Catch<cQLOException>([&] { image->KeyMerge(&narrow32, 0, key); }));
    EXPECT_TRUE(Catch<cQLOException>([&] { image->Threshold(&narrow8, 0); }));
    EXPECT_TRUE(Catch<cQLOException>([&] { image->ExtractChannel(&narrow8, 0); }));
    EXPECT_TRUE(Catch<cQLOException>([&] { image->ApplyGamma(&narrow32, 1.0f); }));
    // The requested size of 3 x 2 matches the source, but not the 2 x 2 destination, so the rows
    // would not fit.
    EXPECT_TRUE(Catch<cQLOException>([&] { ResamplePixmap(image.get(), 3, 2, 0, &narrow32); }));
}
