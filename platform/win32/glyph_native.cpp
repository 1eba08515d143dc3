// Native outlines: every contour starts at an on-curve point (or, when all
// its neighbours are control points, at the implied midpoint) and is walked
// once round, back to its start.
#include "platform/win32/glyph_native.h"

#include <algorithm>

#include "platform/win32/win32_font.h"

namespace qlowin {
namespace {

struct Point {
    int32_t x, y; // 16.16
    int kind;     // TT_PRIM_LINE for on-curve points, else the spline type
};

int32_t fixedOf(FT_Pos v) {
    const int64_t f = int64_t(v) * 1024; // 26.6 to 16.16
    return int32_t(std::clamp<int64_t>(f, INT32_MIN, INT32_MAX));
}

Point pointOf(const FT_Outline& o, int i) {
    const int tag = FT_CURVE_TAG(o.tags[i]);
    const int kind = tag == FT_CURVE_TAG_ON      ? TT_PRIM_LINE
                     : tag == FT_CURVE_TAG_CUBIC ? TT_PRIM_CSPLINE
                                                 : TT_PRIM_QSPLINE;
    return Point{fixedOf(o.points[i].x), fixedOf(o.points[i].y), kind};
}

class Writer {
  public:
    void put16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void put32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void patch16(size_t at, uint16_t v) {
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    }
    void patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    void putPoint(const Point& p) {
        put32(uint32_t(p.x));
        put32(uint32_t(p.y));
    }

    // Curve records: a type and a point count, patched when the record ends.
    void append(int type, const Point& p) {
        if (type != recordType_ || recordCount_ == 0xFFFF) {
            endRecord();
            recordType_ = type;
            recordAt_ = bytes.size();
            put16(uint16_t(type));
            put16(0);
        }
        putPoint(p);
        ++recordCount_;
    }
    void endRecord() {
        if (recordType_ != 0) patch16(recordAt_ + 2, recordCount_);
        recordType_ = 0;
        recordCount_ = 0;
    }

    std::vector<uint8_t> bytes;

  private:
    int recordType_ = 0;
    size_t recordAt_ = 0;
    uint16_t recordCount_ = 0;
};

void writeContour(Writer& w, const std::vector<Point>& points) {
    const size_t n = points.size();
    Point start;
    size_t from = 0, to = n; // the points walked after the start
    if (points[0].kind == TT_PRIM_LINE) {
        start = points[0];
        from = 1;
    } else if (points[n - 1].kind == TT_PRIM_LINE) {
        start = points[n - 1];
        to = n - 1;
    } else {
        // Two control points in a row imply the on-curve point between them.
        start = Point{int32_t((int64_t(points[0].x) + points[n - 1].x) / 2),
                      int32_t((int64_t(points[0].y) + points[n - 1].y) / 2), TT_PRIM_LINE};
    }
    std::vector<Point> walk;
    walk.reserve(to - from + 1);
    for (size_t i = from; i < to; ++i)
        walk.push_back(points[i]);
    walk.push_back(start);

    const size_t header = w.bytes.size();
    w.put32(0);
    w.put32(TT_POLYGON_TYPE);
    w.putPoint(start);
    int spline = 0; // the spline record that is open, waiting for its end point
    for (const Point& p : walk) {
        if (p.kind == TT_PRIM_LINE) {
            // An on-curve point ends an open spline, else it is a line.
            w.append(spline ? spline : TT_PRIM_LINE, p);
            if (spline) w.endRecord();
            spline = 0;
        } else {
            if (spline != p.kind) w.endRecord();
            spline = p.kind;
            w.append(p.kind, p);
        }
    }
    w.endRecord();
    w.patch32(header, uint32_t(w.bytes.size() - header));
}

} // namespace

std::vector<uint8_t> nativeOutline(const FT_Outline& outline) {
    Writer w;
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        const int last = outline.contours[c];
        if (last - first + 1 >= 2 && last < outline.n_points) {
            std::vector<Point> points;
            for (int i = first; i <= last; ++i)
                points.push_back(pointOf(outline, i));
            writeContour(w, points);
        }
        first = last + 1;
    }
    return w.bytes;
}

} // namespace qlowin
