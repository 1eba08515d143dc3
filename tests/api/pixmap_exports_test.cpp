// The pixmap exports: what each hands the host, and failures that answer
// -10000 with the out pointer untouched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cQLOobarray.h"
#include "image/cPixmap.h"
#include "platform/win32/win32_window.h"
#include "quilo20.h"
#include "win32/gdi_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A handle made by the exports, deleted with the test.
struct Image {
    // Null until an export fills it, so a test that stops at a failed creation has nothing to
    // delete.
    QLOOBJECT handle = nullptr;
    // The cast steps through cQLOobj because static_cast from a base to cPixmap adjusts the
    // address if the two differ. Deleting a null handle does nothing.
    ~Image() { delete static_cast<cPixmap*>(static_cast<cQLOobj*>(handle)); }
    // The handle must be set first. That is why the creations are checked with ASSERT, which
    // leaves the test before a null image can be used.
    cPixmap& operator*() const { return *static_cast<cPixmap*>(static_cast<cQLOobj*>(handle)); }
};

// A scratch directory for one test. It is declared ahead of the images, so they are destroyed
// before the directory is removed.
class Folder {
  public:
    Folder() {
        // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/pixmap_exports_XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "/tmp";
    }
    ~Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const char* name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A file that cannot be opened gives an empty result, which the size checks of the callers then
// report.
Bytes FileBytes(const std::string& path) {
    Bytes out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int, not a byte: fgetc returns 0xFF for a data byte and EOF for the end, and a
        // narrower type could confuse the two.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            out.push_back(uint8_t(c));
        std::fclose(f);
    }
    return out;
}

// A value that is not null and is never dereferenced. It tells an out pointer left alone from one
// that was set to null.
QLOOBJECT const kUntouched = reinterpret_cast<QLOOBJECT>(0x1234);

// Answers 0 to the progress message, which ends a conversion after the row just done. The other
// messages must reach DefWindowProcA, since a 0 for WM_NCCREATE would make CreateWindowExA fail.
LRESULT StopAtOnce(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == QLO_PIXMAP_PROGRESS_MESSAGE) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

TEST(PixmapExports, WhatTheHostGetsBack) {
    Folder folder;
    {
        SCOPED_TRACE("grey level count 16 makes an 8-bit grey image whatever the bits say");
        Image p;
        ASSERT_EQ(QLO_PixmapCreateMemory(nullptr, 4, 2, 24, 16, 0, &p.handle), QLO_OK);
        EXPECT_EQ((*p).GetBitsPerPixel(), 8);
        // Sixteen levels spread over 0 to 255 are 255 / 15 = 17 apart, so entry 1 is 17 and entry
        // 15 is 15 * 17 = 255.
        EXPECT_EQ((*p).GetPalette()[15].rgbRed, 255);
        EXPECT_EQ((*p).GetPalette()[1].rgbRed, 17);
    }
    {
        SCOPED_TRACE("a single-row image copies one row");
        Image p;
        ASSERT_EQ(QLO_PixmapCreateMemory(nullptr, 4, 3, 8, 0, 1, &p.handle), QLO_OK);
        // Room for all three rows of 4 bytes. The 0xEE filler shows which bytes the export wrote:
        // here the first 4, with the other 8 left as they were.
        Bytes bits(12, 0xEE);
        ASSERT_EQ(QLO_PixmapGetBits(nullptr, p.handle, bits.data()), QLO_OK);
        EXPECT_EQ(bits, (Bytes{0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    }
    {
        SCOPED_TRACE("a whole 8-bit image of height 3 holds its initial fill");
        Image p;
        ASSERT_EQ(QLO_PixmapCreateMemory(nullptr, 4, 3, 8, 0, 0, &p.handle), QLO_OK);
        Bytes bits(12, 0xEE);
        ASSERT_EQ(QLO_PixmapGetBits(nullptr, p.handle, bits.data()), QLO_OK);
        // Each row of the buffer is filled with its own index, so a missing or repeated row would
        // show.
        EXPECT_EQ(bits, (Bytes{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
        // Three different row values make the order visible: 7 is in the last 4 bytes and comes
        // back from row 0.
        const Bytes back = {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7};
        ASSERT_EQ(QLO_PixmapSetBits(nullptr, p.handle, back.data()), QLO_OK);
        EXPECT_EQ((*p).ReadRow(0)[0], 7); // the last buffer row is the top row
    }
    {
        SCOPED_TRACE("format 7 saves a BMP file");
        Image p;
        ASSERT_EQ(QLO_PixmapCreateMemory(nullptr, 3, 2, 24, 0, 0, &p.handle), QLO_OK);
        const std::string path = folder.file("seven.bmp");
        ASSERT_EQ(QLO_PixmapSave(nullptr, p.handle, 7, path.c_str()), QLO_OK);
        const Bytes b = FileBytes(path);
        // 14 bytes of file header, 40 of info header and two rows: 3 pixels * 3 bytes = 9, padded
        // to 12, so 54 + 24 = 78.
        ASSERT_EQ(b.size(), 78u);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        Image opened;
        ASSERT_EQ(QLO_PixmapOpenFile(nullptr, path.c_str(), 1, &opened.handle), QLO_OK);
        EXPECT_FALSE((*opened).IsFileBacked());
    }
    {
        SCOPED_TRACE("the DIB of a 24-bit 3 x 2 image: 64 bytes, bottom row first");
        Image p;
        ASSERT_EQ(QLO_PixmapCreateMemory(nullptr, 3, 2, 24, 0, 0, &p.handle), QLO_OK);
        void* dib = nullptr;
        ASSERT_EQ(QLO_PixmapGetDIB(nullptr, p.handle, &dib), QLO_OK);
        const auto* bytes = static_cast<const uint8_t*>(dib);
        uint32_t headerSize = 0;
        // Copied out rather than read through a cast pointer, which avoids alignment and aliasing
        // trouble.
        std::memcpy(&headerSize, bytes, 4);
        EXPECT_EQ(headerSize, 40u);
        // Both ReadRow calls must return the same address, or the two pointers would not form a
        // range. The 12 bytes are 9 of pixels and 3 of padding, and the headers make it 40 + 2 *
        // 12 = 64.
        Bytes rows((*p).ReadRow(1), (*p).ReadRow(1) + 12);
        rows.insert(rows.end(), (*p).ReadRow(0), (*p).ReadRow(0) + 12);
        EXPECT_EQ(Bytes(bytes + 40, bytes + 64), rows);
        EXPECT_EQ((*p).GetDIBSize(), 64);
        std::free(dib); // the host frees the block with the runtime's free
    }
    {
        SCOPED_TRACE("a file-backed image writes its rows to its file");
        const std::string path = folder.file("made.bmp");
        {
            // The inner block destroys the image before the file is read, so the check sees what
            // remains on disk afterwards.
            Image p;
            ASSERT_EQ(QLO_PixmapCreateFile(nullptr, path.c_str(), 2, 1, 8, 4, &p.handle), QLO_OK);
            // Two pixels, 3 and 1, then two padding bytes that bring the row to a multiple of 4.
            const Bytes row = {3, 1, 0, 0};
            ASSERT_EQ(QLO_PixmapSetBits(nullptr, p.handle, row.data()), QLO_OK);
        }
        const Bytes b = FileBytes(path);
        // 14 + 40 bytes of headers and a palette of 256 * 4 = 1024 bytes give 1078. The palette is
        // written whole although only four levels were asked for.
        ASSERT_EQ(b.size(), 1078u + 4u);
        // The palette starts at byte 54 with 4 bytes an entry, so this is the first byte of entry
        // 3, the last of the four levels.
        EXPECT_EQ(b[54 + 4 * 3], 255); // four grey levels end in white
        EXPECT_EQ(Bytes(b.begin() + 1078, b.end()), (Bytes{3, 1, 0, 0}));
    }
}

TEST(PixmapExports, EffectsMergesAndConversions) {
    // Two sources of one row each and a target of two rows, so the merge can put one source in
    // each row.
    Image a, b, merged;
    ASSERT_EQ(QLO_PixmapCreateMemory(nullptr, 2, 1, 24, 0, 0, &a.handle), QLO_OK);
    ASSERT_EQ(QLO_PixmapCreateMemory(nullptr, 2, 1, 24, 0, 0, &b.handle), QLO_OK);
    ASSERT_EQ(QLO_PixmapCreateMemory(nullptr, 2, 2, 24, 0, 0, &merged.handle), QLO_OK);
    QLO_PixmapFXInfo fx{};
    fx.fill.type = QLO_PIXMAP_FX_FILL;
    // The colour is given red first, while ReadRow holds blue first, so the red value is looked
    // for at index 2.
    const uint8_t red[4] = {255, 0, 0, 255};
    std::memcpy(fx.fill.colour, red, 4);
    ASSERT_EQ(QLO_PixmapFX(nullptr, a.handle, &fx), QLO_OK);
    EXPECT_EQ((*a).ReadRow(0)[2], 255);

    // The Image objects delete a and b. An owning array would delete them a second time.
    cQLOobarray array(0); // does not own its elements
    // Add takes the address of a CObject pointer, so the image is first converted to that base
    // type in a variable of its own.
    CObject* element = &*a;
    array.Add(&element);
    element = &*b;
    array.Add(&element);
    ASSERT_EQ(QLO_PixmapMerge(nullptr, merged.handle, &array), QLO_OK);
    EXPECT_EQ((*merged).ReadRow(0)[2], 255);
    // Nothing filled b, so its red byte is 0. A 255 here would mean that a had been used for both
    // rows.
    EXPECT_EQ((*merged).ReadRow(1)[2], 0);

    // A row conversion whose window answers 0 at once: one row, status 0.
    WNDCLASSA cls{};
    cls.lpfnWndProc = StopAtOnce;
    cls.lpszClassName = "PixmapExportsProgress";
    RegisterClassA(&cls);
    // The style has no WS_VISIBLE, so nothing is shown. The window has to live until the
    // conversion returns, because progress is sent to it.
    const HWND window = CreateWindowExA(0, "PixmapExportsProgress", "", WS_OVERLAPPEDWINDOW, 0, 0,
                                        10, 10, 0, 0, 0, nullptr);
    Image into;
    ASSERT_EQ(QLO_PixmapCreateMemory(nullptr, 2, 2, 24, 0, 0, &into.handle), QLO_OK);
    const uint8_t second = (*into).ReadRow(1)[0];
    QLO_PixmapConvertInfo request{};
    request.type = 0;
    request.window = window;
    ASSERT_EQ(QLO_PixmapConvert(nullptr, merged.handle, into.handle, &request), QLO_OK);
    // Type 0 copies the RGBA bytes: red, then alpha 255.
    EXPECT_EQ(Bytes((*into).ReadRow(0), (*into).ReadRow(0) + 4), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ((*into).ReadRow(1)[0], second); // not reached
    // Stopping early must also clear the converting state, not just end the loop over the rows.
    EXPECT_FALSE((*into).IsConverting());
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    DestroyWindow(window);
    UnregisterClassA("PixmapExportsProgress", 0);
}

TEST(PixmapExports, ShowDrawsARowIntoAMemoryDC) {
    Image p;
    ASSERT_EQ(QLO_PixmapCreateMemory(nullptr, 3, 2, 24, 0, 0, &p.handle), QLO_OK);
    // One blue, one green and one red pixel in blue-green-red byte order. The last three bytes are
    // left zero as row padding.
    const uint8_t row[12] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    (*p).WriteRow(1, row);
    MemoryDC m(8, 8);
    ASSERT_EQ(QLO_PixmapShow(nullptr, p.handle, m.dc(), 1, 2, 5), QLO_OK);
    // A COLORREF keeps blue in its high colour byte, so 0xFF0000 is blue. Row 1 starts at x 2, y
    // 5, and its third pixel falls on x 4.
    EXPECT_EQ(GetPixel(m.dc(), 2, 5), COLORREF(0xFF0000));
    EXPECT_EQ(GetPixel(m.dc(), 4, 5), COLORREF(0x0000FF));
    // Exactly three lit pixels: row 0 was not drawn, nor anything beside the row.
    EXPECT_EQ(m.lit().size(), 3u);
}

TEST(PixmapExports, FailuresAnswerFailedAndLeaveTheOutPointer) {
    Folder folder;
    struct Case {
        const char* name;
        // A plain function pointer, which lambdas without captures convert to. The folder is
        // therefore passed in as an argument.
        int32_t (*call)(const Folder&, QLOOBJECT*);
    };
    const Case cases[] = {
        {"grey level count 1",
         [](const Folder&, QLOOBJECT* out) {
             return QLO_PixmapCreateMemory(nullptr, 2, 2, 8, 1, 0, out);
         }},
        {"grey level count 300",
         [](const Folder&, QLOOBJECT* out) {
             // 300 levels would not fit the 256 entries of an 8-bit palette.
             return QLO_PixmapCreateMemory(nullptr, 2, 2, 8, 300, 0, out);
         }},
        {"rows past a 32-bit size",
         [](const Folder&, QLOOBJECT* out) {
             // A row is 2^26 * 4 = 2^28 bytes, and 31 of them come to 8,321,499,136, past the
             // 4,294,967,295 that 32 bits can hold.
             return QLO_PixmapCreateMemory(nullptr, 1 << 26, 31, 32, 0, 0, out);
         }},
        {"a file that cannot be created",
         [](const Folder& f, QLOOBJECT* out) {
             // The directories no/such do not exist in the new folder, so opening the file for
             // writing fails.
             return QLO_PixmapCreateFile(nullptr, f.file("no/such/file.bmp").c_str(), 2, 2, 24, 0,
                                         out);
         }},
        {"a missing file",
         [](const Folder& f, QLOOBJECT* out) {
             return QLO_PixmapOpenFile(nullptr, f.file("missing.bmp").c_str(), 1, out);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLOOBJECT out = kUntouched;
        EXPECT_EQ(c.call(folder, &out), QLO_ERR_FAILED);
        EXPECT_EQ(out, kUntouched);
    }

    Image p;
    ASSERT_EQ(QLO_PixmapCreateMemory(nullptr, 3, 2, 24, 0, 0, &p.handle), QLO_OK);
    EXPECT_EQ(QLO_PixmapSave(nullptr, p.handle, 0, folder.file("no/such/file.bmp").c_str()),
              QLO_ERR_FAILED);
    EXPECT_EQ(QLO_PixmapSave(nullptr, p.handle, 1, folder.file("sun.ras").c_str()),
              QLO_ERR_FAILED); // Sun raster needs 8 bits
    QLO_PixmapFXInfo corners{};
    corners.type = QLO_PIXMAP_FX_CORNERS;
    Image eight;
    ASSERT_EQ(QLO_PixmapCreateMemory(nullptr, 3, 2, 8, 0, 0, &eight.handle), QLO_OK);
    EXPECT_EQ(QLO_PixmapFX(nullptr, eight.handle, &corners), QLO_ERR_FAILED);
    QLO_PixmapConvertInfo key{};
    key.type = 13;
    key.value = 5;
    EXPECT_EQ(QLO_PixmapConvert(nullptr, p.handle, eight.handle, &key), QLO_ERR_FAILED);
    // Images are not copied: the object export answers -10000 with no copy.
    QLOSESSION session = nullptr;
    ASSERT_EQ(QLO_SessionBegin(&session, QLO_INTERFACE_VERSION, 0, 0), QLO_OK);
    QLOOBJECT copy = kUntouched;
    EXPECT_EQ(QLO_ObjectDuplicate(session, p.handle, &copy), QLO_ERR_FAILED);
    // Unlike the creations above, this export does write on failure: the marker value is replaced
    // by null.
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(QLO_SessionFinish(session), QLO_OK);
}
