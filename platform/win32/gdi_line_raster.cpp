// Line rasterisation: each pixel of the line is found directly from its step
// along the major axis, so that a line far off the surface costs only the
// steps that lie over it and coordinates never overflow.
#include "platform/win32/gdi_line_raster.h"

#include <algorithm>

namespace qlowin {
namespace {

// Dash patterns of one-pixel pens, in pixels: on, off, on, off ... Every
// pattern's length divides kPatternCycle.
constexpr int kPatternCycle = 24;
struct DashPattern {
    int count;
    int runs[6];
};
constexpr DashPattern kDash{2, {18, 6}};
constexpr DashPattern kDot{2, {3, 3}};
constexpr DashPattern kDashDot{4, {9, 6, 3, 6}};
constexpr DashPattern kDashDotDot{6, {9, 3, 3, 3, 3, 3}};

const DashPattern* patternOf(int style) {
    switch (style) {
    case PS_DASH:
        return &kDash;
    case PS_DOT:
        return &kDot;
    case PS_DASHDOT:
        return &kDashDot;
    case PS_DASHDOTDOT:
        return &kDashDotDot;
    default:
        return nullptr;
    }
}

bool patternOn(const DashPattern& pattern, int position) {
    int p = position % kPatternCycle;
    for (int run = 0;; run = (run + 1) % pattern.count) {
        if (p < pattern.runs[run]) return run % 2 == 0;
        p -= pattern.runs[run];
    }
}

// Offsets of a round pen tip of the given width.
std::vector<POINT> penTip(int width) {
    std::vector<POINT> tip;
    const double r = width * 0.5;
    const double centre = width % 2 == 0 ? 0.5 : 0.0;
    const double limit = r * r;
    const int lo = -(width / 2);
    const int hi = width % 2 == 0 ? width / 2 - 1 : width / 2;
    for (int oy = lo; oy <= hi; ++oy)
        for (int ox = lo; ox <= hi; ++ox) {
            const double fx = ox + centre, fy = oy + centre;
            if (fx * fx + fy * fy <= limit) tip.push_back(POINT{ox, oy});
        }
    return tip;
}

void plot(Surface& s, int64_t x, int64_t y, uint32_t pixel) {
    if (s.contains(x, y)) s.at(x, y) = pixel;
}

} // namespace

LinePen linePenOf(const DCState& state) {
    LinePen pen;
    if (state.penObject) {
        pen.style = state.penObject->style;
        pen.width = state.penObject->width;
        pen.color = pixelFromColor(state.penObject->color);
    }
    if (pen.width > 1) pen.tip = penTip(pen.width);
    pen.opaqueGaps = state.bkMode == OPAQUE;
    pen.gapColor = pixelFromColor(state.bkColor);
    return pen;
}

void drawLine(Surface& surface, const LinePen& pen, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
              int& dashPhase) {
    if (pen.style == PS_NULL) return;
    const bool wide = pen.width > 1;
    // Wide pens are solid whatever their style, as on the platform.
    const DashPattern* pattern = wide ? nullptr : patternOf(pen.style);
    const std::vector<POINT>& tip = pen.tip;

    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const int64_t steps = xMajor ? adx : ady;
    const int64_t minorSteps = xMajor ? ady : adx;
    const int64_t majorStart = xMajor ? x0 : y0, minorStart = xMajor ? y0 : x0;
    const int majorSign = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorSign = (xMajor ? dy : dx) < 0 ? -1 : 1;

    auto put = [&](int64_t x, int64_t y, uint32_t pixel) {
        if (!wide) {
            plot(surface, x, y, pixel);
            return;
        }
        for (const POINT& o : tip)
            plot(surface, x + o.x, y + o.y, pixel);
    };

    if (steps == 0) {
        if (wide) put(x0, y0, pen.color);
        return;
    }

    // Only the steps whose major coordinate lies over the surface (widened by
    // the pen) are visited.
    const int64_t last = wide ? steps : steps - 1;
    const int64_t margin = wide ? pen.width : 0;
    const int64_t lo = -margin;
    const int64_t hi = int64_t(xMajor ? surface.width : surface.height) - 1 + margin;
    int64_t first = majorSign > 0 ? lo - majorStart : majorStart - hi;
    int64_t end = majorSign > 0 ? hi - majorStart : majorStart - lo;
    first = std::max<int64_t>(first, 0);
    end = std::min<int64_t>(end, last);

    for (int64_t i = first; i <= end; ++i) {
        // The minor coordinate rounds i * minorSteps / steps to the nearest.
        const __int128 num = __int128(2) * i * minorSteps + steps;
        const int64_t minorOffset = int64_t(num / (__int128(2) * steps));
        const int64_t major = majorStart + majorSign * i;
        const int64_t minor = minorStart + minorSign * minorOffset;
        const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
        if (!pattern || patternOn(*pattern, int((dashPhase + i) % kPatternCycle)))
            put(x, y, pen.color);
        else if (pen.opaqueGaps)
            put(x, y, pen.gapColor);
    }
    dashPhase = int((dashPhase + steps) % kPatternCycle);
}

} // namespace qlowin
