/*
 * Takes finished rows from the renderer to the view's two output pixmaps and the host window, and
 * lays the background for the row that follows. A main pass runs beginRows, then rowDone for
 * finished lines, then endRows; a pre-pass only reports its progress. The callbacks share the
 * render data behind the output's appData, above all one row buffer that is reused from row to
 * row. Work on the pixmaps runs inside Guard, and the frame callbacks turn its true result into a
 * return of 1.
 */
#include "hqrender/PassCallbacks.h"

#include <algorithm>
#include <cstring>

#include "hqrender/SceneWalk.h"
#include "hqrender/cLumraRender.h"
#include "hqrender/cLumraRenderData.h"
#include "image/cPixmap.h"
#include "platform/win32/win32_window.h"
#include "renderer/core/OutputImage.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/RendererCallbacks.h"
#include "scene/cFilmpack.h"

namespace {
// The cast is unchecked: appData must point to the render's cLumraRenderData before any frame
// callback runs.
cLumraRenderData& DataOf(const OutputSpec* output) {
    return *static_cast<cLumraRenderData*>(output->appData);
}

// Serves as both the begin and the end callback of the pre-pass, which opens no conversions and so
// has nothing to close.
int32_t answerBeginning(OutputSpec*) {
    return 0;
}

// The host's answer to a progress message: 0 aborts (-1 ends the frame).
int32_t Progress(const cLumraRenderData& data, unsigned message, int32_t line, int32_t total) {
    const HWND window = data.view->GetWindow();
    if (!window) return 0;
    // SendMessageA returns only after the window has handled the message, so rendering waits for
    // the host here. The host must answer non-zero to go on.
    return SendMessageA(window, message, static_cast<WPARAM>(line), static_cast<LPARAM>(total)) == 0
               ? -1
               : 0;
}

// Where a centred span of n pixels starts in a span of m: (m + 1) / 2 - (n + 1) / 2.
int32_t CentredStart(int32_t m, int32_t n) {
    // Halving each span separately decides the rounding: m = 5, n = 2 gives 3 - 1 = 2, where (m -
    // n) / 2 would give 1. The result is negative when n is clearly larger than m.
    return (m + 1) / 2 - (n + 1) / 2;
}

// The background pixmap's row that covers the image row, or -1.
int32_t BackgroundRowOf(int32_t row, int32_t height, int32_t pixmapHeight) {
    // For a taller pixmap the start is zero or negative, so subtracting it skips rows at the top:
    // height 100 and pixmap height 200 give -50, and image row 0 shows pixmap row 50.
    if (pixmapHeight >= height) return row - CentredStart(height, pixmapHeight);
    const int32_t top = CentredStart(height, pixmapHeight);
    return row >= top && row < top + pixmapHeight ? row - top : -1;
}

// The rendered row to the memory the host names for it.
void DeliverToHost(const cLumraRenderData& data, int32_t row) {
    const HWND window = data.view->GetWindow();
    if (!data.view->GetRowDelivery() || !window) return;
    // The host answers with an address in this process that must have room for width * 4 bytes; 0
    // skips the row.
    const LRESULT address = SendMessageA(window, kMessageRowAddress, 0, static_cast<LPARAM>(row));
    if (address != 0)
        std::memcpy(reinterpret_cast<void*>(address), data.rowBuffer.data(),
                    static_cast<size_t>(data.output.width) * 4);
}
} // namespace

void installPassCallbacks(bool isPrePass, Renderer* renderer) {
    if (isPrePass)
        RequireRendered(
            setFrameCallbacks(renderer, answerBeginning, shadowProgress, answerBeginning));
    else
        RequireRendered(setFrameCallbacks(renderer, beginRows, rowDone, endRows));
    RequireRendered(setExpandCallbacks(renderer, expandPart, releasePrimCallback));
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    errorColor(renderer, red);
}

void EndConversions(cLumraRenderData& data) {
    // The flag is cleared before EndConvert so that a conversion that throws is not ended twice.
    // Each slot has its own Guard, so a failure in one still lets the other end.
    for (int slot = 0; slot < 2; ++slot) {
        if (!data.converting[slot]) continue;
        data.converting[slot] = false;
        if (cPixmap* out = data.view->GetOutput(slot)) data.Guard([out] { out->EndConvert(); });
    }
}

void prepareRow(cLumraRenderData& data, int32_t row) {
    const int32_t width = data.output.width;
    uint8_t* buffer = data.rowBuffer.data();
    for (int32_t x = 0; x < width; ++x)
        std::memcpy(buffer + size_t(x) * 4, data.backgroundPixel, 4);
    cPixmap* back = data.view->GetBackgroundPixmap();
    if (!back) return;
    const PixmapSize size = back->GetSize();
    const int32_t from = BackgroundRowOf(row, data.output.height, size.height);
    if (from < 0 || from >= size.height) return;
    back->GetRowRGBA(from, data.backgroundRow.data(), 255);
    // At most one of the two offsets is non-zero. Width 400 with a 300 pixel pixmap gives at = 50
    // and skip = 0; width 300 with 400 pixels gives at = 0 and skip = 50. Both copy 300 pixels.
    const int32_t at = size.width < width ? CentredStart(width, size.width) : 0;
    const int32_t skip = size.width < width ? 0 : CentredStart(size.width, width);
    const int32_t n = std::min(width - at, size.width - skip);
    std::memcpy(buffer + size_t(at) * 4, data.backgroundRow.data() + size_t(skip) * 4,
                size_t(n) * 4);
}

int32_t beginRows(OutputSpec* output) {
    cLumraRenderData& data = DataOf(output);
    const bool threw = data.Guard([&data] {
        const int32_t first = data.FirstRow();
        for (int slot = 0; slot < 2; ++slot) {
            cPixmap* out = data.view->GetOutput(slot);
            if (!out) continue;
            // A crop-sized output counts its rows from the crop's top, so it starts at 0; a
            // full-sized one starts at the first rendered row.
            out->BeginConvert(data.view->GetOutputConversion(slot),
                              data.view->GetOutputCropSized(slot) ? 0 : first);
            // Set only once BeginConvert has returned, so EndConversions never ends a conversion
            // that failed to begin.
            data.converting[slot] = true;
        }
        prepareRow(data, first);
    });
    return threw ? 1 : 0;
}

// The order matters: the outputs and the host must read the row buffer before prepareRow
// overwrites it. Since line counts finished rows, line - 1 is the row just done and line the next
// one; after the last row or an abort nothing is prepared.
int32_t rowDone(OutputSpec* output, int32_t line, int32_t total) {
    cLumraRenderData& data = DataOf(output);
    int32_t answer = 0;
    const bool threw = data.Guard([&] {
        const int32_t left = data.view->GetCrop()[0];
        for (int slot = 0; slot < 2; ++slot) {
            cPixmap* out = data.view->GetOutput(slot);
            if (!out || !data.converting[slot]) continue;
            const int32_t x = data.view->GetOutputCropSized(slot) ? left : 0;
            out->ConvertRow(data.rowBuffer.data() + size_t(x) * 4);
        }
        DeliverToHost(data, line - 1);
        answer = Progress(data, kMessageRowDone, line, total);
        if (answer == 0 && line < total) prepareRow(data, line);
    });
    return threw ? 1 : answer;
}

int32_t endRows(OutputSpec* output) {
    EndConversions(DataOf(output));
    return 0;
}

int32_t shadowProgress(OutputSpec* output, int32_t line, int32_t total) {
    return Progress(DataOf(output), kMessageShadowDone, line, total);
}
