// Outline tracing: the bright regions of an image as closed cubic outlines.
#include <cstring>
#include <memory>

#include "core/cQLOException.h"
#include "image/CurveFit.h"
#include "image/PixmapRecords.h"
#include "image/TraceImage.h"
#include "image/TraceOutlines.h"
#include "image/TraceParams.h"
#include "image/cPixmap.h"
#include "platform/classlib/CException.h"

namespace {

// The image as 0 and 255 by grey level against the threshold, as the
// pixmap's own conversion makes it.
TraceImage thresholdImage(cPixmap& source, int greyThreshold) {
    const PixmapSize size = source.GetSize();
    TraceImage grey(size.width, size.height);
    cPixmap work(1, size.width, size.height, 256);
    PixmapConvertInfo request{};
    // Type 9 needs an 8-bit destination of the source's size; with greyThreshold 128, level 128
    // becomes 0 and 129 becomes 255.
    request.type = 9;
    request.value = greyThreshold;
    source.Convert(&work, &request);
    // Copying width bytes a row leaves out the padding that brings pixmap rows to a multiple of 4.
    for (int y = 0; y < size.height; ++y)
        std::memcpy(&grey.at(0, y), work.ReadRow(y), static_cast<size_t>(size.width));
    return grey;
}

// The chain of control points of the fitted segments.
OutlineChain chainOf(const std::vector<CubicSegment>& segments) {
    OutlineChain chain;
    // Neighbouring segments share an end point, so n segments give 3n + 1 points: 2 give 7.
    // front() needs a non-empty list; the caller skips an outline whose fit returned 0.
    chain.reserve(3 * segments.size() + 1);
    chain.push_back(segments.front().p[0]);
    for (const CubicSegment& s : segments)
        for (int i = 1; i < 4; ++i)
            chain.push_back(s.p[i]);
    return chain;
}

} // namespace

TracedOutlines traceOutlineChains(cPixmap& source, const TraceParams& params) {
    TracedOutlines outlines;
    const PixmapSize size = source.GetSize();
    if (size.width < 3 || size.height < 3) return outlines; // no inner pixels to trace
    TraceImage edge =
        makeEdgeImage(thresholdImage(source, params.greyThreshold), params.edgeThreshold);
    std::vector<Vector3> points(kMaxOutlinePoints);
    std::vector<float> parameters(kMaxOutlinePoints);
    SpanStack spans;
    OutlineFit fit;
    for (int y = 0; y < edge.height; ++y) {
        for (int x = 0; x < edge.width; ++x) {
            if (edge.at(x, y) != kEdgeUnvisited) continue;
            // Repainting the region from unvisited to filled makes the scan skip its other pixels,
            // so a region is tried once, even if a test below rejects it.
            const int filled = fillRegion(edge, x, y, kEdgeUnvisited, kEdgeFilled, spans);
            if (static_cast<uint32_t>(filled) < params.minimumSize) continue;
            const int m =
                followOutline(edge, x, y, params.samplingStep, kEdgeFilled, points.data());
            // m counts outline points, not pixels, so a region that passed the size test can still
            // fail here; the 3 holds even when minimumSize is smaller.
            if (static_cast<uint32_t>(m) < params.minimumSize || m < 3) continue;
            if (fitOutline(points.data(), m, params.fittingTolerance, parameters.data(), fit) == 0)
                continue;
            outlines.push_back(chainOf(fit.segments));
            // Regions further along the scan are dropped once the limit is reached.
            if (static_cast<int>(outlines.size()) == kMaxTracedOutlines) return outlines;
        }
    }
    return outlines;
}

cQLOobj* cPixmap::TraceOutlines(const void* request) {
    if (request == nullptr) ThrowException();
    const auto& params = *static_cast<const TraceParams*>(request);
    const TraceHooks& hooks = GetTraceHooks();
    // Checked before tracing, so a missing hook costs no work.
    if (hooks.makeOutlineGroup == nullptr) CNotSupportedException::Throw();
    const TracedOutlines outlines = traceOutlineChains(*this, params);
    // Null means that no outline was found; failures throw instead.
    if (outlines.empty()) return nullptr;
    return hooks.makeOutlineGroup(outlines);
}
