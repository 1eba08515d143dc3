// Mip and bump pyramids built from an image table, in memory or in a file.
#include <cstring>

#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"
#include "renderer/system/ZbMemory.h"
#include "renderer/table/DerivedTables.h"
#include "renderer/table/OwnFormat.h"
#include "renderer/table/TableFormat.h"

namespace {

// The source's texels, w x h of texel size d, bottom-up files row by row from the last.
ZvStatus readSource(Table* source, int32_t w, int32_t h, int32_t d, unsigned char* out) {
    // Both ways fill the buffer alike, with row y at y * w * d; only the order of reading differs.
    // The buffer must hold w * h * d bytes.
    int32_t delivered = 0;
    if ((source->flags & TBL_BOTTOM_UP) != 0) {
        for (int32_t y = h - 1; y >= 0; --y) {
            const RowPos at = {0, y};
            const ZvStatus status =
                source->getRows(source, &at, w, &delivered, out + int64_t{y} * w * d);
            if (status != 0) return status;
        }
        return 0;
    }
    const RowPos origin = {0, 0};
    return source->getRows(source, &origin, w * h, &delivered, out);
}

// Writes one level of a file pyramid from a buffer.
ZvStatus writeLevel(Table* destination, int32_t level, int32_t count, const void* texels) {
    // The position counts inside the selected level, so the level's entry must be filled in before
    // the call. The destination stays on this level afterwards, which is why the builders set
    // currentLevel back to 0 at the end.
    ZvStatus status = setTableLevel(destination, level);
    if (status != 0) return status;
    const RowPos origin = {0, 0};
    int32_t taken = 0;
    return destination->putRows(destination, &origin, count, &taken, texels);
}

} // namespace

// Common start of both pyramid builders: reads the options, works out the number of levels,
// creates the destination and describes level 0. A source without two positive sides returns 0
// with *levels at 0, which the callers turn into INFO_MISSING.
ZvStatus setupMipTable(Table* source, Table* destination, const char* name, int32_t mode,
                       const char* options, int32_t dataType, int32_t organisation, int32_t* levels,
                       int32_t* repeat, int32_t* minDim) {
    float bias = 0.0f;
    int32_t levelLimit = -1;
    *repeat = 0;
    *levels = 0;
    *minDim = 0;
    if (options != nullptr && options[0] != '\0') {
        // The value of "repeat" goes straight into the caller's variable, so the zero stored above
        // is its default.
        const ParamDesc desc[] = {{"bias", &bias, PT_FLOAT, 1},
                                  {"levels", &levelLimit, PT_INT, 1},
                                  {"repeat", repeat, PT_INT, 1},
                                  {nullptr, nullptr, 0, 0}};
        const ZvStatus status = parseOptions(desc, options);
        if (status != 0) return status;
    }
    const int32_t w = source->resolution[0];
    const int32_t h = source->lastDim >= 1 ? source->resolution[1] : 0;
    if (w <= 0 || h <= 0) return 0;
    *minDim = w < h ? w : h;
    // Counts the halvings until the shorter side is 2 or 3, and one more level is added below. A
    // side of 256 gives n = 8 for the sides 256 to 2, and so 9 levels; 256 x 64 gives n = 6 and 7
    // levels.
    int32_t n = 1;
    for (int32_t m = *minDim; m >= 4; m /= 2)
        ++n;
    // The "levels" option can only lower the count and does not include the extra last level: 3
    // gives four levels. Values below 1 or above n are ignored.
    if (levelLimit >= 1 && levelLimit <= n) n = levelLimit;
    *levels = n + 1;
    destination->flags |= TBL_MIPPED;
    const int32_t resolution[3] = {w, h, 1};
    // Of the caller's mode only the exclusive bit is kept; reading and writing are always asked
    // for.
    ZvStatus status = createTable(destination, dataType, resolution, organisation, name,
                                  (mode & 0x20) | TBL_MODE_READ_WRITE, nullptr);
    if (status != 0) return status;
    MipInfo* mip = tableMipInfo(destination);
    if (mip == nullptr) return tableStatus(TABLE_NOT_MIPPED);
    destination->formatExtra = mip;
    setTableBias(destination, bias);
    mip->levels[0] = MipLevel{static_cast<int16_t>(w), static_cast<int16_t>(h), 0};
    // At this point only level 0 is described; the builders add the other levels and flush again
    // when they are done.
    status = flushTable(destination);
    if (status == 0) status = finishTableRows(destination);
    return status;
}

// Builds an image pyramid by repeated halving, ending in a single mean texel. A memory destination
// is filled in place, each level read from the one before it; a file destination goes through one
// work buffer that holds one level at a time.
ZvStatus img2txr(Table* source, Table* destination, const char* name, int32_t mode,
                 const char* options) {
    if (source->dataType != TD_RGBA8 && source->dataType != TD_RGB8)
        return tableStatus(DATATYPE_NOT_SUPPORTED);
    const int32_t d = source->dataType == TD_RGBA8 ? 4 : 3;
    const bool memory = destination->access == TABLE_IN_MEMORY;
    int32_t levels = 0, repeat = 0, minDim = 0;
    ZvStatus status = setupMipTable(source, destination, name, mode, options, source->dataType,
                                    memory ? ORG_MIPMAP : FMT_OWN_MIP, &levels, &repeat, &minDim);
    if (status != 0) return status;
    if (levels == 0) return tableStatus(INFO_MISSING);
    // The texels are stored as raw bytes of the source's type, so the created table must have the
    // same type.
    if (destination->dataType != source->dataType) return tableStatus(CANT_CONVERT_DATA);
    MipInfo* mip = tableMipInfo(destination);
    int32_t w = source->resolution[0];
    int32_t h = source->resolution[1];
    // Level 0 is the largest level, so a buffer of its size is enough for each later one.
    const int64_t level0 = int64_t{w} * h * d;
    unsigned char* work = nullptr;
    unsigned char* texels = destination->data;
    if (!memory) {
        work = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(level0)));
        if (work == nullptr) return NO_MEMORY;
        texels = work;
    }
    if (texels == nullptr) return tableStatus(NO_MEMORY);
    status = readSource(source, w, h, d, texels);
    mip->levelCount = 1;
    for (int32_t y = 0; !memory && status == 0 && y < h; ++y) {
        const RowPos at = {0, y};
        int32_t taken = 0;
        status = destination->putRows(destination, &at, w, &taken, texels + int64_t{y} * w * d);
    }
    // Only four-byte texels can earn TBL_NO_ALPHA, and one alpha below 255 rules it out. The scan
    // has to come before the loop below, which overwrites level 0 in the work buffer.
    bool opaque = d == 4;
    for (int64_t i = 3; opaque && i < level0; i += 4)
        opaque = texels[i] == 255;

    // Middle levels: each texel the truncated mean of a 2 x 2 box of the level above.
    int32_t offset = 0;
    for (int32_t level = 1; status == 0 && level < levels - 1; ++level) {
        const int32_t pw = w;
        const int32_t previous = offset;
        // Levels lie one after another. For 8 x 8 texels of 4 bytes, the levels of side 4, 2 and 1
        // start at bytes 256, 320 and 336, and the total is 340.
        offset += w * h * d;
        w /= 2;
        h /= 2;
        // The entry and the raised count come before the texels, because writeLevel selects this
        // level.
        mip->levels[level] = MipLevel{static_cast<int16_t>(w), static_cast<int16_t>(h), offset};
        mip->levelCount = static_cast<int16_t>(level + 1);
        const unsigned char* from = memory ? destination->data + previous : work;
        unsigned char* to = memory ? destination->data + offset : work;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < d; ++c) {
                    // With an odd side the last column or row has no partner and is left out: 5
                    // texels become 2. In the shared work buffer each result lands no further on
                    // than its own box, so texels still to be read are not overwritten.
                    const unsigned char* a = from + (int64_t{2 * y} * pw + 2 * x) * d + c;
                    const int32_t sum = a[0] + a[d] + a[int64_t{pw} * d] + a[int64_t{pw} * d + d];
                    to[(int64_t{y} * w + x) * d + c] = static_cast<unsigned char>(sum / 4);
                }
        if (!memory) status = writeLevel(destination, level, w * h, work);
    }
    // The last level: one texel, the mean of the level before it. Integer
    // division keeps an opaque or flat level exactly at its value.
    if (status == 0) {
        // With two levels in all, the loop above does not run and this is the mean of level 0
        // itself. The level need not be square: a 256 x 64 image arrives here as 8 x 2, and 16
        // texels are averaged.
        const unsigned char* from = memory ? destination->data + offset : work;
        const int64_t n = int64_t{w} * h;
        unsigned char mean[4] = {0, 0, 0, 0};
        for (int32_t c = 0; c < d; ++c) {
            int64_t sum = 0;
            for (int64_t i = 0; i < n; ++i)
                sum += from[i * d + c];
            mean[c] = static_cast<unsigned char>(sum / n);
        }
        const int32_t last = levels - 1;
        offset += w * h * d;
        mip->levels[last] = MipLevel{1, 1, offset};
        mip->levelCount = static_cast<int16_t>(levels);
        if (memory)
            std::memcpy(destination->data + offset, mean, static_cast<size_t>(d));
        else
            status = writeLevel(destination, last, 1, mean);
    }
    if (status == 0) {
        mip->currentLevel = 0;
        mip->levelCount = static_cast<int16_t>(levels);
        // The offset is that of the last level, which is one texel of d bytes.
        mip->totalBytes = offset + d;
        mip->baseMinDim = static_cast<int16_t>(minDim);
        if (opaque) destination->flags |= TBL_NO_ALPHA;
        status = flushTable(destination);
    }
    freeBytes(work);
    return status;
}

// Builds a pyramid of slopes, two floats per texel, from the brightness of the image taken as
// height. The image is read into a buffer of its own, because the slopes need neighbouring texels
// and take 8 bytes where the image has 3 or 4.
ZvStatus img2bmp(Table* source, Table* destination, const char* name, int32_t mode,
                 const char* options) {
    if (source->dataType != TD_RGBA8 && source->dataType != TD_RGB8)
        return tableStatus(NOT_SUPPORTED);
    const int32_t d = source->dataType == TD_RGBA8 ? 4 : 3;
    const bool memory = destination->access == TABLE_IN_MEMORY;
    int32_t levels = 0, repeat = 0, minDim = 0;
    ZvStatus status = setupMipTable(source, destination, name, mode, options, TD_BUMP,
                                    memory ? ORG_MIPMAP : FMT_OWN_BUMP, &levels, &repeat, &minDim);
    if (status != 0) return status;
    if (levels == 0) return tableStatus(INFO_MISSING);
    MipInfo* mip = tableMipInfo(destination);
    int32_t w = source->resolution[0];
    int32_t h = source->resolution[1];
    const int64_t n = int64_t{w} * h;
    auto* image = static_cast<unsigned char*>(allocBytes(static_cast<size_t>(n * d)));
    auto* slopes = memory ? reinterpret_cast<float*>(destination->data)
                          : static_cast<float*>(allocBytes(static_cast<size_t>(n * 8)));
    if (image == nullptr || slopes == nullptr) {
        freeBytes(image);
        // For a memory destination the slopes are the table's own texel memory, so only the buffer
        // made for a file is freed here and at the end.
        if (!memory) freeBytes(slopes);
        return tableStatus(NO_MEMORY);
    }
    status = readSource(source, w, h, d, image);
    // The sum of three bytes over 765 gives a height from 0 to 1, and alpha plays no part. The
    // width is captured by reference, so this holds only until w is halved for level 1.
    auto height = [&](int32_t x, int32_t y) {
        const unsigned char* t = image + (int64_t{y} * w + x) * d;
        return static_cast<float>(t[0] + t[1] + t[2]) / 765.0f;
    };
    // Level 0: differences to the right and downward; the last column and row
    // wrap with "repeat", else reuse the pair before them.
    for (int32_t y = 0; status == 0 && y < h; ++y) {
        const bool lastRow = y == h - 1;
        // Without "repeat" the last row takes its heights from the row before: with h = 4, row 3
        // compares rows 2 and 3, just as row 2 does.
        const int32_t ry = lastRow && repeat == 0 && h > 1 ? y - 1 : y;
        for (int32_t x = 0; x < w; ++x) {
            int32_t a = x, b = x + 1;
            // In a row of 4, the last texel compares columns 2 and 3, or columns 3 and 0 with
            // "repeat".
            if (x == w - 1) {
                a = repeat != 0 ? x : x - 1;
                b = repeat != 0 ? 0 : x;
            }
            // A side of one texel has no neighbour; equal indexes make its slope zero and keep x -
            // 1 from being used.
            if (w < 2) a = b = x;
            int32_t c = ry, e = ry + 1;
            if (lastRow && repeat != 0) {
                c = y;
                e = 0;
            }
            if (h < 2) c = e = y;
            float* out = slopes + 2 * (int64_t{y} * w + x);
            // Multiplying by the side turns a step per texel into a slope over the whole texture:
            // a drop of 0.25 between neighbours at width 256 gives 64. The first value is positive
            // where height falls to the right, the second where it rises downward.
            out[0] = (height(a, ry) - height(b, ry)) * static_cast<float>(w);
            out[1] = -(height(x, c) - height(x, e)) * static_cast<float>(h);
        }
    }
    mip->levelCount = 1;
    if (status == 0 && !memory) {
        const RowPos origin = {0, 0};
        int32_t taken = 0;
        status =
            destination->putRows(destination, &origin, static_cast<int32_t>(n), &taken, slopes);
        if (status == 0) status = finishTableRows(destination);
    }
    // Further levels: the mean of each 2 x 2 block of slopes.
    int32_t offset = 0;
    float* from = slopes;
    // Unlike in img2txr, the last level is halved like the others, so it need not be a single
    // texel: 16 x 4 goes to 8 x 2 and then 4 x 1.
    for (int32_t level = 1; status == 0 && level < levels; ++level) {
        const int32_t pw = w;
        offset += w * h * 8;
        w /= 2;
        h /= 2;
        mip->levels[level] = MipLevel{static_cast<int16_t>(w), static_cast<int16_t>(h), offset};
        mip->levelCount = static_cast<int16_t>(level + 1);
        float* to = memory ? reinterpret_cast<float*>(destination->data + offset) : slopes;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < 2; ++c) {
                    const float* a = from + (int64_t{2 * y} * pw + 2 * x) * 2 + c;
                    to[(int64_t{y} * w + x) * 2 + c] =
                        (a[0] + a[2] + a[int64_t{pw} * 2] + a[int64_t{pw} * 2 + 2]) * 0.25f;
                }
        // In memory the next level reads from where this one was written; for a file both stay at
        // the start of the one buffer.
        from = to;
        if (!memory) status = writeLevel(destination, level, w * h, slopes);
    }
    if (status == 0) {
        mip->currentLevel = 0;
        mip->levelCount = static_cast<int16_t>(levels);
        // Here w and h are those of the last level. An 8 x 8 source has levels at 0, 512, 640 and
        // 672, and 680 bytes in all.
        mip->totalBytes = offset + w * h * 8;
        mip->baseMinDim = static_cast<int16_t>(minDim);
        status = flushTable(destination);
    }
    freeBytes(image);
    if (!memory) freeBytes(slopes);
    return status;
}
