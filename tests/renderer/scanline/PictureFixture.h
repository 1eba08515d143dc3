// Whole pictures through the scanline renderer as a host drives it: surface
// and light descriptions by text, polygons and meshes added as primitives,
// rows kept by the progress callback, the picture written as a TGA through
// the table module and read back by ImageMagick. Everything is counted memory.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/core/Camera.h"
#include "renderer/core/LibContext.h"
#include "renderer/core/MeshPrim.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/PolygonPrim.h"
#include "renderer/core/Prim.h"
#include "renderer/core/PrimClass.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/VertexLayout.h"
#include "renderer/core/createRenderer.h"
#include "renderer/core/renderFrame.h"
#include "renderer/system/CountedMemoryTest.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableFormat.h"

namespace pics {

using Bytes = std::vector<unsigned char>;

// The picture the progress callback assembles, RGBA rows from the top.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    Bytes row;
    unsigned char* rowPointer = nullptr;
    Bytes rgba;
};

inline Picture& picture() {
    static Picture p;
    return p;
}

inline int32_t keepRow(OutputSpec*, int32_t row, int32_t /*total*/) {
    Picture& p = picture();
    if (row >= 1 && row <= p.height)
        std::memcpy(p.rgba.data() + static_cast<size_t>(row - 1) * p.row.size(), p.row.data(),
                    p.row.size());
    std::fill(p.row.begin(), p.row.end(), 0);
    return 0;
}

// A frame of width x height pixels in the output mode, one subsample, square
// pixels, its rows going through *rowPointer.
inline OutputSpec outputFrame(int16_t width, int16_t height, int16_t mode,
                              unsigned char** rowPointer) {
    OutputSpec outSpec{};
    outSpec.width = width;
    outSpec.height = height;
    outSpec.pixelAspectX = 1.0f;
    outSpec.pixelAspectY = 1.0f;
    outSpec.outputMode = mode;
    outSpec.edgeSubsamples = 1;
    outSpec.rowBuffer = rowPointer;
    return outSpec;
}

// The picture made empty at width x height, and a frame whose rows go to it.
inline OutputSpec pictureFrame(int16_t width, int16_t height, int16_t mode = 1) {
    Picture& p = picture();
    p = Picture{};
    p.width = width;
    p.height = height;
    p.row.assign(static_cast<size_t>(width) * 4, 0);
    p.rowPointer = p.row.data();
    p.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    return outputFrame(width, height, mode, &p.rowPointer);
}

inline std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

inline bool haveImageMagick() {
    return std::system(
               "command -v convert >/dev/null 2>&1 && command -v compare >/dev/null 2>&1") == 0;
}

// A file name of this test process in the temporary folder.
inline std::string scratchFile(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/quilo_pics_" +
           std::to_string(::getpid()) + "_" + name;
}

// RGBA rows from the top written as a 32-bit TGA by the table module.
inline ZvStatus writeTga(LibContext* context, const std::string& path, const Bytes& rgba,
                         int32_t width, int32_t height, const char* options = "") {
    Table* table = nullptr;
    ZvStatus status = newTable(&table, &context->table, TABLE_IN_FILE);
    if (status != 0) return status;
    const int32_t resolution[3] = {width, height, 1};
    status =
        createTable(table, TD_RGBA8, resolution, FMT_TGA, path.c_str(), TBL_MODE_WRITE, options);
    // From the bottom row up, the order of the file, as compressed files need.
    for (int32_t y = height - 1; status == 0 && y >= 0; --y) {
        const RowPos at = {0, y};
        int32_t taken = 0;
        status = table->putRows(table, &at, width, &taken,
                                rgba.data() + static_cast<size_t>(y) * width * 4);
    }
    if (status == 0) status = flushTable(table);
    const ZvStatus released = releaseTable(table);
    return status != 0 ? status : released;
}

// What ImageMagick reads from an image file: RGBA rows from the top, empty
// when it reads nothing.
inline Bytes readByImageMagick(const std::string& path) {
    const std::string raw = path + ".rgba";
    commandOutput("convert '" + path + "' -auto-orient -depth 8 rgba:'" + raw + "' 2>&1");
    Bytes out;
    if (FILE* f = std::fopen(raw.c_str(), "rb")) {
        unsigned char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        std::fclose(f);
    }
    std::remove(raw.c_str());
    return out;
}

// ImageMagick's peak absolute difference of any channel between two images,
// in 8-bit steps, or -1 when it answers no number.
inline double peakDifference(const std::string& a, const std::string& b) {
    // The answer is "absolute (normalised)".
    const std::string text =
        commandOutput("compare -metric PAE '" + a + "' '" + b + "' null: 2>&1");
    const size_t open = text.find('(');
    if (open == std::string::npos) return -1.0;
    char* end = nullptr;
    const double normalised = std::strtod(text.c_str() + open + 1, &end);
    return end == text.c_str() + open + 1 ? -1.0 : normalised * 255.0;
}

// ImageMagick's count of differing pixels between two images, or -1 when
// it answers no number.
inline long differingPixels(const std::string& a, const std::string& b, const char* fuzz = "") {
    const std::string text = commandOutput("compare -metric AE " + std::string(fuzz) + " '" + a +
                                           "' '" + b + "' null: 2>&1");
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? -1 : n;
}

// A square in the plane z from (x0, y0) to (x1, y1) shaded by surface s,
// with a box one unit deep on either side, added to the renderer.
inline void addSquare(LibContext* context, Renderer* r, float x0, float y0, float x1, float y1,
                      float z, int16_t s) {
    PolyData* data = makePolyData(4, 3);
    ASSERT_NE(data, nullptr);
    const float v[12] = {x0, y0, z, x0, y1, z, x1, y1, z, x1, y0, z};
    std::memcpy(data->vertices, v, sizeof(v));
    data->attribute = s;
    Prim* prim = nullptr;
    ASSERT_EQ(createPrim(context, &prim, data, PRIM_POLYGON), 0);
    prim->flags |= PRIM_RENDERER_MADE;
    const float box[6] = {x0, y0, z - 1, x1, y1, z + 1};
    ASSERT_EQ(r->addPrim(r, prim, box), 0);
}

} // namespace pics

// An orthographic camera looking along +z at the plane z = 0, viewSize world
// units across a width x height picture; a scanline renderer over it.
class PictureTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
        camera_ = newDefaultCamera();
        ASSERT_NE(camera_, nullptr);
        takeObject(&camera_->header);
    }
    void TearDown() override {
        if (renderer_ != nullptr) releaseObject(&renderer_->header);
        releaseObject(&camera_->header);
        destroyLibContext(context_);
        // A failing test leaves its pictures for a look, and so does every
        // test with QUILO_KEEP_PICTURES set.
        const bool keepAll = std::getenv("QUILO_KEEP_PICTURES") != nullptr;
        for (const std::string& f : files_) {
            if (HasFailure() || keepAll)
                std::printf("picture kept: %s\n", f.c_str());
            else
                std::remove(f.c_str());
        }
        CountedMemoryTest::TearDown();
    }

    // The renderer with its surfaces (one group, linked by index), lights and
    // renderer options.
    void open(int16_t width, int16_t height, float viewSize, std::vector<const char*> surfaces,
              std::vector<const char*> lights, int16_t mode = 1, const char* options = "") {
        spec_ = pics::pictureFrame(width, height, mode);
        camera_->type = 1; // orthographic
        camera_->viewSize = viewSize;
        ASSERT_EQ(createRenderer(context_, RENDERER_SCANLINE, &renderer_, nullptr, &spec_, camera_,
                                 nullptr, options),
                  0);
        takeObject(&renderer_->header);
        renderer_->lineDone = pics::keepRow;
        const int16_t starts[] = {0};
        ASSERT_EQ(renderer_->setSurfaces(renderer_, surfaces.data(),
                                         static_cast<int32_t>(surfaces.size()), starts, 1),
                  0);
        // Each light text is a group of its own: one light.
        std::vector<int16_t> lightStarts;
        for (size_t i = 0; i < lights.size(); ++i)
            lightStarts.push_back(static_cast<int16_t>(i));
        if (!lights.empty()) {
            ASSERT_EQ(renderer_->setLights(renderer_, lights.data(),
                                           static_cast<int32_t>(lights.size()), lightStarts.data(),
                                           static_cast<int32_t>(lightStarts.size())),
                      0);
        }
    }

    // A polygon of vertices of the given layout (position first).
    void polygon(int16_t layout, const std::vector<float>& vertices) {
        const int32_t k = cntPLVrtVars(layout);
        const auto n = static_cast<int32_t>(vertices.size()) / k;
        PolyData* data = makePolyData(n, k);
        ASSERT_NE(data, nullptr);
        data->layout = layout;
        std::memcpy(data->vertices, vertices.data(), vertices.size() * sizeof(float));
        addPrim(data, PRIM_POLYGON, vertices, k);
    }

    // A triangle mesh of vertices with normals.
    void mesh(const std::vector<float>& vertices, const std::vector<int32_t>& indices) {
        MeshDataShape shape{};
        shape.vertexCount = static_cast<int32_t>(vertices.size() / 6);
        shape.triangleCount = static_cast<int32_t>(indices.size() / 3);
        shape.floatsPerVertex = 6;
        shape.indexCount = static_cast<int32_t>(indices.size());
        MeshData* data = makeMeshData(&shape);
        ASSERT_NE(data, nullptr);
        data->layout = PL_NORMAL;
        std::memcpy(data->vertices, vertices.data(), vertices.size() * sizeof(float));
        std::memcpy(data->indices, indices.data(), indices.size() * sizeof(int32_t));
        addPrim(data, PRIM_TRIMESH, vertices, 6);
    }

    // Renders the frame and writes it as a TGA (with the table's file
    // options); the file's path.
    std::string render(const std::string& name, const char* options = "") {
        EXPECT_EQ(renderFrame(renderer_, nullptr), 0);
        const std::string path = keep(pics::scratchFile(name));
        const pics::Picture& p = pics::picture();
        EXPECT_EQ(pics::writeTga(context_, path, p.rgba, p.width, p.height, options), 0);
        return path;
    }

    std::string keep(const std::string& file) {
        files_.push_back(file);
        return file;
    }

    LibContext* context_ = nullptr;
    Camera* camera_ = nullptr;
    Renderer* renderer_ = nullptr;
    OutputSpec spec_{};

  private:
    void addPrim(void* data, int32_t type, const std::vector<float>& vertices, int32_t k) {
        Prim* prim = nullptr;
        ASSERT_EQ(createPrim(context_, &prim, data, type), 0);
        prim->flags |= PRIM_RENDERER_MADE;
        // The bounds with a unit margin, so that a flat primitive has depth.
        float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
        for (size_t v = 0; v + 2 < vertices.size(); v += static_cast<size_t>(k))
            for (int c = 0; c < 3; ++c) {
                box[c] = std::fmin(box[c], vertices[v + c] - 1.0f);
                box[3 + c] = std::fmax(box[3 + c], vertices[v + c] + 1.0f);
            }
        ASSERT_EQ(renderer_->addPrim(renderer_, prim, box), 0);
    }

    std::vector<std::string> files_;
};
