// Parsing native glyph outlines and building the glyph's contours.
#include "geometry/GlyphOutline.h"

#include <memory>

#include "core/DeleteAllObjects.h"
#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/cPath.h"

namespace {
constexpr uint32_t kPolygonHeaderBytes = 16;
constexpr uint32_t kCurveHeaderBytes = 4;
constexpr uint32_t kPointBytes = 8;
constexpr uint32_t kPolygonType = 24;
constexpr uint16_t kLineRecord = 1;
constexpr uint16_t kQuadraticRecord = 2;
constexpr int kContourFormat = 1;

// Put together byte by byte, low byte first, so the buffer needs no particular alignment.
uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A point in raw 16.16 values.
struct FixedPoint {
    int32_t x = 0, y = 0;
};

FixedPoint ReadPoint(const uint8_t* p) {
    return {static_cast<int32_t>(Read32(p)), static_cast<int32_t>(Read32(p + 4))};
}

// The averages of the quadratic-to-cubic conversion, in 64 bits so that no
// sum overflows, truncated as integer division truncates.
int32_t Midpoint(int32_t a, int32_t b) {
    return static_cast<int32_t>((int64_t(a) + b) / 2);
}
int32_t Third(int32_t near, int32_t far) { // (2 near + far) / 3
    return static_cast<int32_t>((2 * int64_t(near) + far) / 3);
}

// The count refers to the caller's own counter, so it is right even when parsing stops early. Put
// does not check for room; the arrays must have been sized with GlyphOutlineCapacity.
struct Writer {
    float* x;
    float* y;
    int32_t* kinds;
    int& count;
    void Put(const FixedPoint& p, int32_t kind) {
        x[count] = FixedToFloat(p.x);
        y[count] = FixedToFloat(p.y);
        kinds[count] = kind;
        ++count;
    }
};

// One quadratic spline record of m points after the point a: each quadratic
// a-b-c becomes a cubic with inner points (a + 2b)/3 and (2b + c)/3.
void WriteSpline(Writer& out, FixedPoint& a, const uint8_t* record, int m) {
    // A record lists control points and, last, an end point. Three points b0, b1, b2 make two
    // quadratics: the first ends at the midpoint of b0 and b1, the second has control point b1 and
    // ends at b2, which writes six cubic points.
    for (int i = 0; i < m;) {
        const FixedPoint b = ReadPoint(record + i * kPointBytes);
        FixedPoint c;
        if (i + 2 == m) {
            c = ReadPoint(record + (i + 1) * kPointBytes);
            i += 2;
        } else if (i + 1 == m) {
            c = b; // a record of one point: the quadratic ends at its control point
            i += 1;
        } else {
            const FixedPoint next = ReadPoint(record + (i + 1) * kPointBytes);
            c = {Midpoint(b.x, next.x), Midpoint(b.y, next.y)};
            i += 1;
        }
        // With a = 0, b = 3 and c = 6 in one coordinate, the three points written are 2, 4 and 6.
        out.Put({Third(b.x, a.x), Third(b.y, a.y)}, PATH_CURVE);
        out.Put({Third(b.x, c.x), Third(b.y, c.y)}, PATH_CURVE);
        out.Put(c, PATH_CURVE);
        // The reference carries the end point to the next quadratic and, after the return, to the
        // caller's next record, which starts where this one stopped.
        a = c;
    }
}
} // namespace

int GlyphOutlineCapacity(uint32_t bytes) {
    // For example, 40 bytes give 5 x 3 + 1 = 16 entries.
    return static_cast<int>(bytes / kPointBytes * 3 + 1);
}

float FixedToFloat(int32_t value) {
    const uint32_t raw = static_cast<uint32_t>(value);
    // The shift rounds towards minus infinity, which is why the fraction is added even for
    // negative numbers: -0.5 is stored as 0xFFFF8000 and becomes 0.5 + (-1).
    return static_cast<float>(raw & 0xFFFFu) / 65536.0f + static_cast<float>(value >> 16);
}

int ParseGlyphOutline(const uint8_t* buffer, uint32_t bytes, float* x, float* y, int32_t* kinds,
                      int& points, int& contours) {
    points = 0;
    contours = 0;
    Writer out{x, y, kinds, points};
    uint32_t at = 0;
    while (at < bytes) {
        if (bytes - at < kPolygonHeaderBytes) return 0;
        const uint8_t* polygon = buffer + at;
        const uint32_t size = Read32(polygon);
        // A size of at least one header makes every round advance, so the loop ends. Comparing
        // with the bytes left, rather than adding to the position, avoids wrapping around.
        if (size < kPolygonHeaderBytes || size > bytes - at) return 0;
        const uint32_t type = Read32(polygon + 4);
        FixedPoint last = ReadPoint(polygon + 8);
        // The start point's kind depends on what follows it, so the first record's type is read
        // ahead, and only if the polygon is long enough to hold it.
        const bool lineFirst = size >= kPolygonHeaderBytes + kCurveHeaderBytes &&
                               Read16(polygon + kPolygonHeaderBytes) == kLineRecord;
        // Written before the type is checked, so a polygon of another type still leaves its start
        // point in the count when the answer is 0.
        out.Put(last, lineFirst ? PATH_MOVE_LINE : PATH_MOVE_CURVE);
        if (type != kPolygonType) return 0;
        uint32_t inside = kPolygonHeaderBytes;
        while (inside < size) {
            if (size - inside < kCurveHeaderBytes) return 0;
            const uint8_t* curve = polygon + inside;
            const uint16_t kind = Read16(curve);
            const uint32_t count = Read16(curve + 2);
            // The count has 16 bits, so the product is at most 524,280 and cannot overflow; the
            // check above keeps the subtraction from going below zero.
            if (count * kPointBytes > size - inside - kCurveHeaderBytes) return 0;
            const uint8_t* record = curve + kCurveHeaderBytes;
            if (kind == kLineRecord) {
                // Each point also becomes the last one, so a spline record after the lines starts
                // at their end.
                for (uint32_t i = 0; i < count; ++i)
                    out.Put(last = ReadPoint(record + i * kPointBytes), PATH_LINE);
            } else if (kind == kQuadraticRecord) {
                WriteSpline(out, last, record, static_cast<int>(count));
            } else {
                return 0;
            }
            inside += kCurveHeaderBytes + count * kPointBytes;
        }
        // Counted only when the whole polygon has been read; after a failure, points can include
        // part of a polygon that contours does not.
        ++contours;
        at += size;
    }
    return 1;
}

int BuildGlyphContours(cQLOobarray& contours, const float* x, const float* y, const int32_t* kinds,
                       int points, int contourCount) {
    DeleteAllObjects(contours.GetArray());
    auto isStart = [&](int i) { return kinds[i] == PATH_MOVE_LINE || kinds[i] == PATH_MOVE_CURVE; };
    int first = 0;
    while (first < points && !isStart(first))
        ++first;
    for (int c = 0; c < contourCount; ++c) {
        std::unique_ptr<cPath> path(new cPath(kContourFormat));
        path->SetClosed(1);
        // Kinds 0 1 1 2 3 3 3 give one path of points 0 to 2 and one of points 3 to 6. Once the
        // starts run out, first equals points and the remaining paths are made empty, so the array
        // still gets contourCount entries.
        int end = first < points ? first + 1 : first;
        while (end < points && !isStart(end))
            ++end;
        const int n = end - first;
        cVertArray* v = path->GetPoints();
        cQLOwordarray* k = path->GetKinds();
        v->SetSize(n);
        k->SetSize(n);
        for (int i = 0; i < n; ++i) {
            v->SetValue(0, i, x[first + i]);
            v->SetValue(1, i, y[first + i]);
            const uint16_t kind = static_cast<uint16_t>(kinds[first + i]);
            k->SetAt(i, &kind);
        }
        // The path stays owned here until Add has returned, so it is freed if Add throws; after
        // the release it belongs to the array.
        CObject* element = path.get();
        contours.Add(&element);
        path.release();
        first = end;
    }
    return 1;
}
