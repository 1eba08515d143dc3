// Image resizing: separable filtering through per-column contributions and a
// ring of horizontally filtered source rows.
#include <cmath>
#include <cstring>

#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/ImageOps.h"
#include "renderer/table/TableSample.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The normalised sinc, sin(pi y) / (pi y). Zero is handled apart because the quotient would be 0 /
// 0 there.
float sinc(float y) {
    if (y == 0.0f) return 1.0f;
    const float a = static_cast<float>(kPi) * y;
    return std::sin(a) / a;
}

// Counted blocks freed on every path.
struct Block {
    void* p = nullptr;
    // Like the row buffer of the key-colour code, an empty request still asks for one byte, so
    // null means failure alone.
    explicit Block(size_t n) : p(allocBytes(n > 0 ? n : 1)) {}
    ~Block() { freeBytes(p); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

// A stored channel: the integer part of the clamped sum. Sums of normalised
// weights that float rounding leaves just under a whole value count as it,
// so a flat image stays flat.
unsigned char storeChannel(float v) {
    // 199.9995 is stored as 200, while 199.5 is still cut to 199. The limits below come before the
    // cast because filters with negative lobes can push a sum outside 0 to 255, where the
    // conversion is undefined.
    v += 0.001f;
    if (v < 0.0f) return 0;
    if (v > 255.0f) return 255;
    return static_cast<unsigned char>(v);
}

} // namespace

// The distance from the centre beyond which resizeFilter gives 0 for the same type. The two must
// change together: a support that is too small cuts off weights, and one that is too large only
// adds zero weights and buffer space.
float resizeSupport(int32_t type) {
    switch (type) {
    case 0:
        return 0.5f;
    case 1:
        return 1.0f;
    case 2:
        return 1.5f;
    case 3:
    case 5:
        return 2.0f;
    case 4:
        return 3.0f;
    default:
        return 1.0f;
    }
}

// Unnormalised weight at distance t from the centre, in source texels when enlarging and in
// destination texels when shrinking.
float resizeFilter(int32_t type, float t) {
    const float x = std::fabs(t);
    switch (type) {
    case 0:
        // Half open, so a centre midway between two texels takes exactly one of them: t = 0.5
        // counts and t = -0.5 does not.
        return t > -0.5f && t <= 0.5f ? 1.0f : 0.0f;
    case 1:
        return x < 1.0f ? 1.0f - x : 0.0f;
    case 2:
        // Quadratic B-spline.
        if (x < 0.5f) return 0.75f - x * x;
        if (x < 1.5f) return 0.5f * (x - 1.5f) * (x - 1.5f);
        return 0.0f;
    case 3:
        // Cubic B-spline. It weighs the centre 2/3 and each direct neighbour 1/6, so it smooths
        // even at scale 1.
        if (x < 1.0f) return 0.5f * x * x * x - x * x + 2.0f / 3.0f;
        if (x < 2.0f) return (2.0f - x) * (2.0f - x) * (2.0f - x) / 6.0f;
        return 0.0f;
    case 4:
        return x < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f;
    case 5:
        // Mitchell-Netravali cubic with B = C = 1/3; its outer part goes slightly negative.
        if (x < 1.0f) return (7.0f * x * x * x - 12.0f * x * x + 16.0f / 3.0f) / 6.0f;
        if (x < 2.0f)
            return (-(7.0f / 3.0f) * x * x * x + 12.0f * x * x - 20.0f * x + 32.0f / 3.0f) / 6.0f;
        return 0.0f;
    default:
        // Hermite cubic, used for type 6, the default of resizeTable, and for every type without a
        // case of its own.
        return x < 1.0f ? 2.0f * x * x * x - 3.0f * x * x + 1.0f : 0.0f;
    }
}

// Weights are normalised to sum 1 in both directions: an enlargement with a
// filter that is not a partition of unity (Lanczos3) would otherwise change
// a flat image.
int32_t resizeContributions(int32_t type, double scale, int32_t n, int32_t i,
                            ResizeContribution* out, int32_t room) {
    const double s = resizeSupport(type);
    // Shrinking stretches the filter by 1 / scale so that it spans all the source texels that fall
    // on one destination texel. For 4 texels to 2 with type 1, support is 2; i = 1 has its centre
    // at 2 and visits j = 0 to 4. The raw weights 0, 0.5, 1, 0.5, 0 become 0.25, 0.5, 0.25 on
    // texels 1, 2 and 3.
    const double support = scale >= 1.0 ? s : s / scale;
    const double centre = i * (1.0 / scale);
    const int32_t first = static_cast<int32_t>(std::ceil(centre - support));
    const int32_t last = static_cast<int32_t>(std::floor(centre + support));
    int32_t made = 0;
    float sum = 0.0f;
    for (int32_t j = first; j <= last && made < room; ++j) {
        const double t = scale < 1.0 ? (centre - j) * scale : centre - j;
        const float w = resizeFilter(type, static_cast<float>(t));
        if (w == 0.0f) continue;
        // Positions outside are reflected about the edge texel without repeating it: with n = 4,
        // -1 reads 1 and 4 reads 2. The two limits that follow catch sources narrower than the
        // filter; with n = 1 everything lands on 0. An index may occur in several entries, whose
        // weights simply add up.
        int32_t index = j < 0 ? -j : j >= n ? 2 * n - j - 2 : j;
        if (index < 0) index = 0;
        if (index > n - 1) index = n - 1;
        out[made++] = ResizeContribution{index, w};
        sum += w;
    }
    const float factor = sum != 0.0f ? 1.0f / sum : static_cast<float>(scale);
    for (int32_t k = 0; k < made; ++k)
        out[k].weight *= factor;
    return made;
}

// Column weights are computed once and reused for every source row; row weights are computed anew
// for each output row. The scale comes from the two resolutions alone.
ZvStatus resizeTable(Table* source, Table* destination, const char* options) {
    if (source->lastDim != 1 || destination->lastDim != 1)
        return tableStatus(NUM_DIMENSIONS_NOT_SUPPORTED);
    if (source->dataType != TD_RGBA8 && source->dataType != TD_RGB8)
        return tableStatus(DATATYPE_NOT_SUPPORTED);
    if (source->dataType != destination->dataType) return tableStatus(CANT_CONVERT_DATA);
    int8_t type = 6;
    {
        // The inner scope frees the descriptors before the working buffers are allocated.
        Block descBlock(3 * sizeof(ParamDesc));
        auto* desc = static_cast<ParamDesc*>(descBlock.p);
        if (desc == nullptr) return tableStatus(NO_MEMORY);
        desc[0] = ParamDesc{"type", &type, PT_INT8, 1};
        desc[1] = ParamDesc{nullptr, nullptr, 0, 0};
        if (options != nullptr) {
            const ZvStatus status = parseOptions(desc, options);
            if (status != 0) return status;
        }
    }
    // Going through uint8_t turns a negative type into 128 to 255, which selects the default
    // filter.
    const int32_t filter = static_cast<uint8_t>(type);
    const int32_t sw = source->resolution[0];
    const int32_t sh = source->resolution[1];
    const int32_t dw = destination->resolution[0];
    const int32_t dh = destination->resolution[1];
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1) return tableStatus(INVALID_ARGUMENT);
    const int32_t channels = source->dataType == TD_RGBA8 ? 4 : 3;
    const double xScale = static_cast<double>(dw) / sw;
    const double yScale = static_cast<double>(dh) / sh;
    const double s = resizeSupport(filter);
    const double xSupport = xScale >= 1.0 ? s : s / xScale;
    const double ySupport = yScale >= 1.0 ? s : s / yScale;
    // An interval of length 2 x support holds at most floor(2 x support + 1) whole numbers, so
    // this is room for every contribution. From 8 texels to 2 with type 1, the support is 4 and
    // the room 9.
    const int32_t xRoom = static_cast<int32_t>(std::floor(2.0 * xSupport + 1.0));
    const int32_t slots = static_cast<int32_t>(std::floor(2.0 * ySupport + 1.0));
    // The products are formed in 64 bits, so an oversized request is refused here instead of
    // wrapping.
    if (int64_t{xRoom} * dw > INT32_MAX / 8 || int64_t{slots} * dw * channels > INT32_MAX / 4)
        return tableStatus(NO_MEMORY);

    Block columnsBlock(sizeof(ResizeContribution) * static_cast<size_t>(xRoom) * dw);
    Block countsBlock(sizeof(int32_t) * static_cast<size_t>(dw));
    Block rowContribBlock(sizeof(ResizeContribution) * static_cast<size_t>(slots));
    Block ringBlock(sizeof(float) * static_cast<size_t>(slots) * dw * channels);
    Block slotRowBlock(sizeof(int32_t) * static_cast<size_t>(slots));
    Block sourceRowBlock(static_cast<size_t>(sw) * channels);
    Block outRowBlock(static_cast<size_t>(dw) * channels);
    auto* columns = static_cast<ResizeContribution*>(columnsBlock.p);
    auto* counts = static_cast<int32_t*>(countsBlock.p);
    auto* rowContrib = static_cast<ResizeContribution*>(rowContribBlock.p);
    auto* ring = static_cast<float*>(ringBlock.p);
    auto* slotRow = static_cast<int32_t*>(slotRowBlock.p);
    auto* sourceRow = static_cast<unsigned char*>(sourceRowBlock.p);
    auto* outRow = static_cast<unsigned char*>(outRowBlock.p);
    if (columns == nullptr || counts == nullptr || rowContrib == nullptr || ring == nullptr ||
        slotRow == nullptr || sourceRow == nullptr || outRow == nullptr)
        return tableStatus(NO_MEMORY);

    for (int32_t i = 0; i < dw; ++i)
        counts[i] = resizeContributions(filter, xScale, sw, i, columns + int64_t{i} * xRoom, xRoom);
    // No row is numbered -1, so an unfilled slot cannot be mistaken for row 0.
    for (int32_t k = 0; k < slots; ++k)
        slotRow[k] = -1;

    // A source row filtered to the destination width into its ring slot.
    auto fetch = [&](int32_t row) -> ZvStatus {
        const RowPos at = {0, row};
        int32_t delivered = 0;
        const ZvStatus status = source->getRows(source, &at, sw, &delivered, sourceRow);
        if (status != 0) return status;
        float* slot = ring + int64_t{row % slots} * dw * channels;
        for (int32_t i = 0; i < dw; ++i) {
            // Sums stay unclamped floats until the vertical pass is done, so overshoot from
            // negative weights can still cancel out there.
            float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const ResizeContribution* c = columns + int64_t{i} * xRoom;
            for (int32_t k = 0; k < counts[i]; ++k) {
                const unsigned char* t = sourceRow + int64_t{c[k].index} * channels;
                for (int32_t ch = 0; ch < channels; ++ch)
                    sum[ch] += c[k].weight * byteToFloat[t[ch]];
            }
            for (int32_t ch = 0; ch < channels; ++ch)
                slot[int64_t{i} * channels + ch] = sum[ch];
        }
        // Recorded only after the slot is filled. A failed read returns earlier, leaving the old
        // row and its number in agreement.
        slotRow[row % slots] = row;
        return 0;
    };

    int32_t fetched = -1;
    for (int32_t k = 0; k < dh; ++k) {
        const int32_t n = resizeContributions(filter, yScale, sh, k, rowContrib, slots);
        const double centre = k * (1.0 / yScale);
        // The last source row the filter reaches. Going from 4 rows to 8 with type 1, k = 0
        // fetches rows 0 and 1, k = 1 needs nothing new, and k = 2 fetches row 2.
        int32_t upTo = static_cast<int32_t>(std::floor(centre + ySupport));
        if (upTo > sh - 1) upTo = sh - 1;
        for (int32_t row = fetched + 1; row <= upTo; ++row) {
            const ZvStatus status = fetch(row);
            if (status != 0) return status | TABLE_ERROR;
            // Only this loop advances the mark; fetching a reflected row again below must not move
            // it back.
            fetched = row;
        }
        // A reflected row that has left the ring is fetched again.
        for (int32_t c = 0; c < n; ++c) {
            const int32_t row = rowContrib[c].index;
            // The slot formula has to match the one in fetch, since the number stored there is
            // what tells a current row from an overwritten one.
            if (slotRow[row % slots] != row) {
                const ZvStatus status = fetch(row);
                if (status != 0) return status | TABLE_ERROR;
            }
        }
        for (int32_t i = 0; i < dw; ++i)
            for (int32_t ch = 0; ch < channels; ++ch) {
                float v = 0.0f;
                for (int32_t c = 0; c < n; ++c)
                    v += rowContrib[c].weight *
                         ring[(int64_t{rowContrib[c].index % slots} * dw + i) * channels + ch];
                outRow[int64_t{i} * channels + ch] = storeChannel(v);
            }
        const RowPos at = {0, k};
        int32_t taken = 0;
        const ZvStatus status = destination->putRows(destination, &at, dw, &taken, outRow);
        if (status != 0) return status | TABLE_ERROR;
    }
    // Reached only when all rows were written; an earlier error returns without finishing the
    // destination.
    const ZvStatus status = finishTableRows(destination);
    return status != 0 ? status | TABLE_ERROR : 0;
}
