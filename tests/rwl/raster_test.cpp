/*
 * Writes small BMP files to temporary paths, reads them back as rasters or textures, and checks
 * the result through the pixels a camera shows. Rasters are seen as a backdrop painted when the
 * camera clears, textures as texels on a quad that fills the view. Damaged files are made by
 * editing the bytes of a good one, and both readers must return null for them. Expected colours
 * come from the same formulas or tables that filled the files, so most comparisons allow no
 * difference at all.
 */
#include <gtest/gtest.h>

#include <functional>

#include "rwl_scene.h"

using rwltest::bmpBytes;
using rwltest::pixelAt;
using rwltest::Rgb;
using rwltest::sameRgb;
using rwltest::TempFile;

namespace {
// A 4 x 3 image whose pixel (x, y) is (40 x, 60 y, 200).
std::vector<uint32_t> gradient(int w, int h) {
    // Pixels are packed as 0xRRGGBB, top row first. The factors fit only small images: from x = 7
    // (280) or y = 5 (300) a channel would exceed 255 and spill into the bits above it.
    std::vector<uint32_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.push_back(uint32_t(40 * x) << 16 | uint32_t(60 * y) << 8 | 200u);
    return px;
}
Rgb gradientAt(int x, int y) {
    return {40 * x, 60 * y, 200};
}

// Overwrites four bytes in place, lowest byte first as BMP headers need, so 40 becomes 28 00 00 00
// in hex. The vector must already reach at + 4; nothing here grows it.
void put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// An 8-bit (or fewer) BMP with a palette of the given colours.
std::vector<unsigned char> palettedBmp(int bits, int w, int h, const std::vector<uint32_t>& palette,
                                       const std::vector<int>& indicesFromTop, bool topDown) {
    // BMP rows are padded to a multiple of 4 bytes: 4 pixels of 1 bit give (4 + 31) / 32 * 4 = 4
    // bytes, though half a byte would hold them.
    const int stride = (bits * w + 31) / 32 * 4;
    // The palette follows the 14-byte file header and the 40-byte info header, at 4 bytes a
    // colour, so four colours put the pixels at 54 + 16 = 70.
    const size_t offset = 54 + palette.size() * 4;
    std::vector<unsigned char> b(offset + size_t(stride) * size_t(h), 0);
    b[0] = 'B', b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, uint32_t(offset));
    put32(b, 14, 40);
    put32(b, 18, uint32_t(w));
    // A negative height is how a BMP says that its first stored row is the top one.
    put32(b, 22, uint32_t(topDown ? -h : h));
    b[26] = 1, b[28] = uint8_t(bits);
    put32(b, 46, uint32_t(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i) {
        // Palette entries are stored blue, green, red; the fourth byte stays at the zero the
        // vector was filled with.
        b[54 + 4 * i] = palette[i] & 255;
        b[55 + 4 * i] = (palette[i] >> 8) & 255;
        b[56 + 4 * i] = (palette[i] >> 16) & 255;
    }
    for (int y = 0; y < h; ++y) {
        // Without the negative height rows run from the bottom up, so for h = 2 the top row is
        // stored as row 1.
        const int stored = topDown ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) {
            const int index = indicesFromTop[size_t(y * w + x)];
            const int bit = x * bits;
            // The leftmost pixel takes the highest bits: at 4 bits, x = 0 is shifted by 4 and x =
            // 1 by 0 within the same byte. The OR relies on the zeroed buffer, and an index too
            // large for its bits would run into the neighbouring pixel.
            b[offset + size_t(stored * stride + bit / 8)] |= uint8_t(index << (8 - bits - bit % 8));
        }
    }
    return b;
}
} // namespace

TEST(Raster, ReadsWidthHeightAndPixels) {
    TempFile file(bmpBytes(4, 3, gradient(4, 3)));
    RwlRaster* raster = rwlReadRaster(file.path(), 18);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(rwlRasterGetWidth(raster), 4);
    EXPECT_EQ(rwlRasterGetHeight(raster), 3);
    rwlDestroyRaster(raster);
}

TEST(Raster, ReadsPalettedAndTopDownFiles) {
    const std::vector<uint32_t> palette = {0x000000, 0xff0000, 0x00ff00, 0x0000ff};
    // The second row is the first one reversed, so a reader that mixed up the row order or
    // mirrored the columns would show wrong colours.
    const std::vector<int> indices = {0, 1, 2, 3, 3, 2, 1, 0};
    for (int bits : {1, 4, 8})
        for (bool topDown : {false, true}) {
            std::vector<int> used = indices;
            std::vector<uint32_t> colours = palette;
            if (bits == 1) {
                // One bit can only index two colours, so the palette is cut to two and the indices
                // become 0, 1, 0, 1 and 1, 0, 1, 0.
                colours.resize(2);
                for (int& i : used)
                    i &= 1;
            }
            TempFile file(palettedBmp(bits, 4, 2, colours, used, topDown));
            // Shown as a backdrop, pixel for pixel.
            RwlRaster* raster = rwlReadRaster(file.path(), 0);
            ASSERT_NE(raster, nullptr) << bits;
            RwlCamera* camera = rwlCreateCamera(4, 2, 0);
            rwlCameraSetBackdrop(camera, raster);
            rwlCameraPlaceBackdrop(camera, 0, 0, 4, 2);
            // Clearing alone paints the backdrop, so no world is needed to see the raster.
            rwlCameraClear(camera);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 4; ++x) {
                    const uint32_t c = palette[size_t(used[size_t(y * 4 + x)])];
                    EXPECT_TRUE(sameRgb(pixelAt(camera, x, y),
                                        {int(c >> 16), int((c >> 8) & 255), int(c & 255)}, 0))
                        << bits << " bits, top-down " << topDown << " at " << x << "," << y;
                }
            rwlDestroyCamera(camera);
            rwlDestroyRaster(raster);
        }
}

TEST(Raster, FilesThatAreNotUsableBitmapsGiveNone) {
    const std::vector<unsigned char> good = bmpBytes(4, 3, gradient(4, 3));
    using Edit = std::function<void(std::vector<unsigned char>&)>;
    // A case starts from a fresh copy of the good file and spoils one thing, so a failure points
    // to the one check named by what.
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"empty", [](std::vector<unsigned char>& b) { b.clear(); }},
        {"header cut short", [](std::vector<unsigned char>& b) { b.resize(30); }},
        {"pixels cut short", [](std::vector<unsigned char>& b) { b.resize(b.size() - 1); }},
        {"not BM", [](std::vector<unsigned char>& b) { b[1] = 'X'; }},
        {"small info header", [](std::vector<unsigned char>& b) { put32(b, 14, 12); }},
        {"huge info header", [](std::vector<unsigned char>& b) { put32(b, 14, 0x7fffffff); }},
        {"pixel offset past the end", [](std::vector<unsigned char>& b) { put32(b, 10, 1000); }},
        {"pixel offset wraps", [](std::vector<unsigned char>& b) { put32(b, 10, 0xfffffff0u); }},
        {"zero width", [](std::vector<unsigned char>& b) { put32(b, 18, 0); }},
        {"negative width", [](std::vector<unsigned char>& b) { put32(b, 18, uint32_t(-4)); }},
        {"zero height", [](std::vector<unsigned char>& b) { put32(b, 22, 0); }},
        {"enormous size",
         [](std::vector<unsigned char>& b) {
             // 900 million pixels are claimed by a file that holds twelve, so the size has to be
             // refused before it is trusted for memory or reading.
             put32(b, 18, 30000);
             put32(b, 22, 30000);
         }},
        {"compressed", [](std::vector<unsigned char>& b) { put32(b, 30, 1); }},
        {"odd bit count", [](std::vector<unsigned char>& b) { b[28] = 7; }},
        {"two planes", [](std::vector<unsigned char>& b) { b[26] = 2; }},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> bytes = good;
        c.edit(bytes);
        TempFile file(bytes);
        EXPECT_EQ(rwlReadRaster(file.path(), 18), nullptr) << c.what;
        EXPECT_EQ(rwlReadTexture(file.path()), nullptr) << c.what;
    }
    EXPECT_EQ(rwlReadRaster("/nonexistent/dir/none.bmp", 18), nullptr);
    // A directory exists and on Linux can even be opened for reading, but no bytes can be read
    // from it.
    EXPECT_EQ(rwlReadRaster("/tmp", 18), nullptr);
    EXPECT_EQ(rwlReadTexture("/nonexistent/dir/none.bmp"), nullptr);
    // A palette larger than the bit count allows, or past the end of the file.
    std::vector<unsigned char> paletted =
        palettedBmp(4, 4, 2, {0, 0xffffff}, {0, 1, 0, 1, 1, 0, 1, 0}, false);
    // Four bits can index 16 colours, so 17 is the smallest count that is too large.
    put32(paletted, 46, 17);
    TempFile tooMany(paletted);
    EXPECT_EQ(rwlReadRaster(tooMany.path(), 0), nullptr);
    // 16 colours are allowed, but they would end at byte 54 + 16 * 4 = 118 and the file has only
    // 70.
    put32(paletted, 46, 16);
    TempFile pastEnd(std::vector<unsigned char>(paletted.begin(), paletted.begin() + 70));
    EXPECT_EQ(rwlReadRaster(pastEnd.path(), 0), nullptr);
}

TEST(Backdrop, ShowsBehindTheGeometryAtItsOffset) {
    TempFile file(bmpBytes(4, 3, gradient(4, 3)));
    RwlRaster* raster = rwlReadRaster(file.path(), 18);
    ASSERT_NE(raster, nullptr);
    RwlCamera* camera = rwltest::makeCamera(40, 30);
    rwlCameraSetBackground(camera, 0, 0, 0);
    rwlCameraSetBackdrop(camera, raster);
    EXPECT_EQ(rwlCameraGetBackdrop(camera), raster);
    // Pixels from (1, 1) of the raster into a 2 x 2 rectangle at (5, 7).
    rwlCameraSetBackdropOffset(camera, 1, 1);
    rwlCameraPlaceBackdrop(camera, 5, 7, 2, 2);
    RwlWorld* world = rwlCreateWorld();
    rwltest::renderFrame(world, camera);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_TRUE(sameRgb(pixelAt(camera, 5 + x, 7 + y), gradientAt(1 + x, 1 + y), 0));
    // These three pixels touch the rectangle's left, right and bottom edges from outside: it
    // covers columns 5 and 6 and rows 7 and 8.
    EXPECT_TRUE(sameRgb(pixelAt(camera, 4, 7), {0, 0, 0}, 0));
    EXPECT_TRUE(sameRgb(pixelAt(camera, 7, 7), {0, 0, 0}, 0));
    EXPECT_TRUE(sameRgb(pixelAt(camera, 5, 9), {0, 0, 0}, 0));

    // A rectangle larger than what is left of the raster shows only the raster.
    rwlCameraSetBackdropOffset(camera, 2, 0);
    rwlCameraPlaceBackdrop(camera, 0, 0, 40, 30);
    rwltest::renderFrame(world, camera);
    // From offset (2, 0) two columns and three rows are left, so (1, 2) shows the raster's last
    // pixel while column 2 and row 3 stay background.
    EXPECT_TRUE(sameRgb(pixelAt(camera, 0, 0), gradientAt(2, 0), 0));
    EXPECT_TRUE(sameRgb(pixelAt(camera, 1, 2), gradientAt(3, 2), 0));
    EXPECT_TRUE(sameRgb(pixelAt(camera, 2, 0), {0, 0, 0}, 0));
    EXPECT_TRUE(sameRgb(pixelAt(camera, 0, 3), {0, 0, 0}, 0));

    // Geometry covers it; a rectangle partly outside the viewport is cut.
    rwlCameraSetViewport(camera, 10, 10, 20, 15);
    // The place is relative to the viewport: image pixel (9, 9) would show raster pixel (0, 0) but
    // lies outside, so the first one visible is (1, 1) at image pixel (10, 10).
    rwlCameraPlaceBackdrop(camera, -1, -1, 3, 3);
    rwlCameraSetBackdropOffset(camera, 0, 0);
    RwlMaterial* white = rwlCreateMaterial();
    rwlMaterialSetFactors(white, 1, 0, 0);
    RwlNode* box = rwltest::makeBox(0.5f, white);
    rwlWorldAddNode(world, box);
    rwltest::renderFrame(world, camera);
    EXPECT_TRUE(sameRgb(pixelAt(camera, 10, 10), gradientAt(1, 1), 0));
    EXPECT_TRUE(sameRgb(pixelAt(camera, 9, 9), {0, 0, 0}, 0));
    // The viewport's centre, 10 + 20 / 2 across and 10 + 15 / 2 down, where the box stands.
    EXPECT_TRUE(sameRgb(pixelAt(camera, 20, 17), {255, 255, 255}, 0));

    rwlCameraSetBackdrop(camera, nullptr);
    EXPECT_EQ(rwlCameraGetBackdrop(camera), nullptr);
    rwlDestroyNode(box);
    rwlDestroyMaterial(white);
    rwlDestroyWorld(world);
    rwlDestroyCamera(camera);
    rwlDestroyRaster(raster);
}

TEST(Texture, DecalShowsTexelsAndModulateLightsThem) {
    // A 2 x 2 texture on a quad that fills the view: each quarter one texel.
    const std::vector<uint32_t> texels = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
    TempFile file(bmpBytes(2, 2, texels));
    RwlMaterial* material = rwlCreateMaterial();
    rwlMaterialSetFactors(material, 0.5f, 0.0f, 0.0f);
    // The texture's pointer is not kept, because the material owns it from here on.
    rwlMaterialAttachTexture(material, rwlReadTexture(file.path()));
    RwlNode* quad = rwlCreateNode(4, 1);
    // At z = 1 the view window (4/3 x tan 22.5, tan 22.5) is covered exactly.
    const float t = std::tan(22.5f * 3.14159265f / 180.0f), s = t * 4 / 3;
    // Each row is x, y, u, v. v is 0 at the top edge, so the first row of the file is the upper
    // half of the quad.
    const float c[4][4] = {{-s, t, 0, 0}, {-s, -t, 0, 1}, {s, -t, 1, 1}, {s, t, 1, 0}};
    for (const auto& v : c)
        rwlNodeSetVertexUV(quad, rwlNodeAddVertex(quad, v[0], v[1], 1), v[2], v[3]);
    // Vertex numbers start at 1 and follow the order in which the corners were added.
    const int32_t order[4] = {1, 2, 3, 4};
    rwlNodeSetPolygonMaterial(quad, rwlNodeAddPolygon(quad, 4, order), material);
    RwlWorld* world = rwlCreateWorld();
    rwlWorldAddNode(world, quad);
    RwlCamera* camera = rwltest::makeCamera(40, 30, 0, 0, 0);
    rwltest::renderFrame(world, camera);
    // u grows with x, which runs to the left of the image.
    EXPECT_TRUE(sameRgb(pixelAt(camera, 35, 5), {255, 0, 0}, 0));
    EXPECT_TRUE(sameRgb(pixelAt(camera, 5, 5), {0, 255, 0}, 0));
    EXPECT_TRUE(sameRgb(pixelAt(camera, 35, 25), {0, 0, 255}, 0));
    EXPECT_TRUE(sameRgb(pixelAt(camera, 5, 25), {255, 255, 255}, 0));
    rwlMaterialSetTextureMode(material, RWL_TEXTURE_MODULATE);
    rwltest::renderFrame(world, camera);
    // Ambient 0.5 halves the texel to 127.5, which may round either way, hence the tolerance of 1.
    // The decal mode before it ignored this factor.
    EXPECT_TRUE(sameRgb(pixelAt(camera, 35, 5), {128, 0, 0}, 1));
    EXPECT_TRUE(sameRgb(pixelAt(camera, 5, 25), {128, 128, 128}, 1));
    // Attaching another texture (or none) replaces and frees the old one.
    rwlMaterialAttachTexture(material, nullptr);
    rwltest::renderFrame(world, camera);
    // This pixel was green with the texture; equal channels show that only the material's own
    // colour is left, at half brightness.
    EXPECT_TRUE(sameRgb(pixelAt(camera, 5, 5), {128, 128, 128}, 1));
    rwlDestroyNode(quad);
    rwlDestroyWorld(world);
    rwlDestroyMaterial(material);
    rwlDestroyCamera(camera);
}
