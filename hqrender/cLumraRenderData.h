// What one high-quality render keeps between its passes: the library
// context and table cache, the output descriptor and camera block filled from
// the view, the row buffer the renderer writes each row into, and the view's
// background as a pixel and as one row of its pixmap.
//
// Invariants: the context and the cache exist for the object's life; the row
// buffer holds width x 4 + 1 bytes and the output descriptor's row pointer
// names its start; the background row holds the background pixmap's width x
// 4 bytes, or nothing without a background pixmap; the camera pointer is the
// camera block or null; renderer is set only while a pass runs.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/classlib/CException.h"
#include "platform/classlib/CObject.h"
#include "renderer/core/Camera.h"
#include "renderer/core/OutputImage.h"

class cFilmpack;
class cScene;
struct LibContext;
struct Renderer;
struct TableCache;

// The renderer's output mode and edge subsamples of a render mode.
struct OutputModeEntry {
    int16_t outputMode;
    int16_t edgeSubsamples;
};
OutputModeEntry OutputModeOf(int32_t renderMode);

// The exceptions a guarded callback keeps for what is not a class-library
// exception.
CException* MemoryExceptionForKeeping();
CException* ModelExceptionForKeeping();

class cLumraRenderData : public CObject {
    DECLARE_DYNAMIC(cLumraRenderData)
  public:
    // Makes the context and cache and fills the descriptor and camera from
    // the view. A renderer failure raises the render exception; a view whose
    // image cannot be rendered into its outputs raises the model's exception.
    cLumraRenderData(cFilmpack* view, cScene* scene);
    cLumraRenderData(const cLumraRenderData&) = delete;
    cLumraRenderData& operator=(const cLumraRenderData&) = delete;
    ~cLumraRenderData() override;

    struct ContextRelease {
        void operator()(LibContext* context) const;
    };
    struct CacheRelease {
        void operator()(TableCache* cache) const;
    };

    std::unique_ptr<LibContext, ContextRelease> context;
    Renderer* renderer = nullptr;
    std::unique_ptr<TableCache, CacheRelease> cache;
    std::vector<uint8_t> rowBuffer;
    unsigned char* rowPointer = nullptr; // the descriptor's row pointer points here
    OutputSpec output{};
    Camera cameraBlock{};
    Camera* camera = nullptr;
    cFilmpack* view = nullptr;
    cScene* scene = nullptr;
    uint8_t backgroundPixel[4] = {0, 0, 0, 0};
    std::vector<uint8_t> backgroundRow;
    bool converting[2] = {false, false}; // an output's conversion has begun and not ended

    // Keeps an exception caught inside a renderer callback until the pass
    // has finished its renderer; a later one is dropped. TakeKept hands it on.
    void Keep(CException* e);
    CException* TakeKept();
    // Catches what the call throws and keeps it; answers whether it threw.
    template <typename Call> bool Guard(Call&& call);

    // The first image row the renderer delivers: the crop's top when
    // cropping, else 0; and the number of rows it delivers.
    int32_t FirstRow() const;
    int32_t RowCount() const;

  private:
    CException* m_pKept = nullptr;
    void FillCamera();
    void FillOutput();
    // Refuses an image size the descriptor cannot hold and outputs that
    // cannot take the rows and pixels they will be given.
    void CheckOutputs() const;
};

// Exceptions of the class library come by pointer; anything else becomes the
// model's exception, and running out of memory the memory exception.
template <typename Call> bool cLumraRenderData::Guard(Call&& call) {
    try {
        call();
        return false;
    } catch (CException* e) {
        Keep(e);
    } catch (const std::bad_alloc&) {
        Keep(MemoryExceptionForKeeping());
    } catch (...) {
        Keep(ModelExceptionForKeeping());
    }
    return true;
}
