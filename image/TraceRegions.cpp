// The edge image, the span fill of a region and the walk along its outline.
#include "image/TraceImage.h"

TraceImage makeEdgeImage(const TraceImage& grey, int edgeThreshold) {
    TraceImage edge(grey.width, grey.height);
    const int w = grey.width;
    // Column sums of three rows, so each 3 x 3 box costs three additions:
    // the response 8c - s is 9c minus the box.
    std::vector<int> columns(static_cast<size_t>(w));
    // The border rows and columns are never written and keep the 0 of construction; an image under
    // three rows or columns stays all 0.
    for (int y = 1; y < grey.height - 1; ++y) {
        const uint8_t* above = &grey.pixels[static_cast<size_t>(y - 1) * static_cast<size_t>(w)];
        const uint8_t* here = above + w;
        const uint8_t* below = here + w;
        for (int x = 0; x < w; ++x)
            columns[static_cast<size_t>(x)] = above[x] + here[x] + below[x];
        uint8_t* out = &edge.at(0, y);
        for (int x = 1; x < w - 1; ++x) {
            const int box = columns[static_cast<size_t>(x - 1)] + columns[static_cast<size_t>(x)] +
                            columns[static_cast<size_t>(x + 1)];
            // A pixel of 200 among eight of 100 has a box of 1000 and a response of 1800 - 1000 =
            // 800.
            out[x] = 9 * here[x] - box > edgeThreshold ? kEdgeUnvisited : kEdgeNone;
        }
    }
    return edge;
}

namespace {

// A span is kept only when the row it fills lies in the image.
void pushSpan(SpanStack& stack, int height, int row, int left, int right, int direction) {
    const int target = row + direction;
    if (target < 0 || target >= height) return;
    stack.push_back({row, left, right, direction});
}

} // namespace

int fillRegion(TraceImage& image, int x, int y, uint8_t oldValue, uint8_t newValue,
               SpanStack& stack) {
    // With equal values a filled pixel would still match oldValue and the fill would not end.
    if (oldValue == newValue) return 1;
    stack.clear();
    const int h = image.height, w = image.width;
    pushSpan(stack, h, y, x, x, +1);
    // Popped first, this span fills row y itself; the one pushed before it then continues into row
    // y + 1. Its own row may lie below the image, as only row + direction is read.
    pushSpan(stack, h, y + 1, x, x, -1);
    int count = 1;
    while (!stack.empty()) {
        const FillSpan span = stack.back();
        stack.pop_back();
        const int dy = span.direction;
        const int row = span.row + dy;
        const int x1 = span.left, x2 = span.right;
        int cx = x1;
        for (; cx >= 0 && image.at(cx, row) == oldValue; --cx) {
            image.at(cx, row) = newValue;
            ++count;
        }
        int left = 0;
        bool filling = cx < x1;
        if (filling) {
            left = cx + 1;
            // The run reaches left of its parent span, so the row it came from may hold unfilled
            // pixels there. For a span 5..7 and a run 3..10, 3..4 goes back, 3..10 goes onward and
            // 8..10 goes back.
            if (left < x1) pushSpan(stack, h, row, left, x1 - 1, -dy);
            cx = x1 + 1;
        }
        // Alternate runs to fill and runs to skip along the span's columns.
        for (;;) {
            if (filling) {
                for (; cx < w && image.at(cx, row) == oldValue; ++cx) {
                    image.at(cx, row) = newValue;
                    ++count;
                }
                pushSpan(stack, h, row, left, cx - 1, dy);
                if (cx > x2 + 1) pushSpan(stack, h, row, x2 + 1, cx - 1, -dy);
            }
            // Skipping stops at the span's end: pixels beyond it belong to this region only if a
            // run reaches them.
            while (cx <= x2 && image.at(cx, row) != oldValue)
                ++cx;
            left = cx;
            if (cx > x2) break;
            filling = true;
        }
    }
    return count;
}

int fillRegion(TraceImage& image, int x, int y, uint8_t oldValue, uint8_t newValue) {
    SpanStack stack;
    return fillRegion(image, x, y, oldValue, newValue, stack);
}

namespace {

// Directions 0..7 with rows growing downward.
constexpr int kDx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
// Direction 0 is up, 2 left, 4 down and 6 right, so adding 1 turns anticlockwise on screen and
// adding 4 reverses.
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kMaxTries = 10;

bool holds(const TraceImage& image, int x, int y, int d, uint8_t value) {
    const int nx = x + kDx[d], ny = y + kDy[d];
    return nx >= 0 && ny >= 0 && nx < image.width && ny < image.height && image.at(nx, ny) == value;
}

} // namespace

int followOutline(TraceImage& image, int x, int y, int step, uint8_t value, Vector3* points) {
    int d = 0;
    int tries = 0;
    // Looks clockwise from up for a first neighbour; a lone pixel has none and gives 0.
    while (!holds(image, x, y, d, value)) {
        if (++tries >= kMaxTries) return 0;
        d = (d + 7) % 8;
    }
    const int startX = x, startY = y;
    int written = 0;
    int countdown = 0;
    for (;;) {
        if (countdown == 0) {
            if (written == kMaxOutlinePoints) return 0;
            points[written++] =
                Vector3(static_cast<float>(x), static_cast<float>(image.height - y), 0.0f);
            // A step of 2 writes the pixels 0, 3, 6 and so on of the walk.
            countdown = step;
        } else if (countdown > 0) {
            --countdown; // a negative step never counts down to another point
        }
        int next = d;
        tries = 0;
        do {
            if (++tries > kMaxTries) return 0;
            next = (next + 1) % 8;
        } while (!holds(image, x, y, next, value));
        // Points back to the pixel just left, so the next search starts one turn past it and tries
        // it last.
        d = (next + 4) % 8;
        x += kDx[next];
        y += kDy[next];
        // Zeroed pixels cannot be walked twice. The start keeps its value until the walk steps
        // back onto it, which is how the outline closes.
        image.at(x, y) = kEdgeNone;
        if (x == startX && y == startY) return written;
    }
}
