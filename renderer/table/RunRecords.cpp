// Texels into run records, and neighbouring equal runs merged.
#include "renderer/table/TableRows.h"

namespace {

// Runs of equal texels; texels of three bytes get alpha 255. A run that would
// pass the count's range starts a new one.
void texelsToRuns(const uint8_t* texels, int32_t count, int32_t texelSize, SBRun* runs,
                  int32_t* runCount) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* t = texels + static_cast<size_t>(i) * static_cast<size_t>(texelSize);
        const uint8_t a = texelSize == 4 ? t[3] : 255;
        if (n > 0) {
            SBRun& last = runs[n - 1];
            if (last.r == t[0] && last.g == t[1] && last.b == t[2] && last.a == a &&
                last.count < INT16_MAX) {
                ++last.count;
                continue;
            }
        }
        runs[n] = SBRun{1, t[0], t[1], t[2], a};
        ++n;
    }
    *runCount = n;
}

} // namespace

ZvStatus rgb2sbrun(const uint8_t* texels, int32_t count, SBRun* runs, int32_t* runCount) {
    texelsToRuns(texels, count, 3, runs, runCount);
    return 0;
}

ZvStatus rgba2sbrun(const uint8_t* texels, int32_t count, SBRun* runs, int32_t* runCount) {
    texelsToRuns(texels, count, 4, runs, runCount);
    return 0;
}

// In place; a merged count never passes the 16-bit range.
ZvStatus compactSBrun(SBRun* runs, int32_t* runCount) {
    int32_t n = 0;
    for (int32_t i = 0; i < *runCount; ++i) {
        const SBRun& run = runs[i];
        if (n > 0) {
            SBRun& last = runs[n - 1];
            if (last.r == run.r && last.g == run.g && last.b == run.b && last.a == run.a &&
                static_cast<int32_t>(last.count) + run.count <= INT16_MAX) {
                last.count = static_cast<int16_t>(last.count + run.count);
                continue;
            }
        }
        runs[n] = run;
        ++n;
    }
    *runCount = n;
    return 0;
}
