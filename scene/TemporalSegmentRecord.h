#pragma once

#include <cstdint>

class CArchive;

// The 76 bytes of an animation segment, kept for the host and never
// interpreted by the library.
struct TemporalSegmentRecord {
    int32_t words[19] = {};
};
static_assert(sizeof(TemporalSegmentRecord) == 76, "TemporalSegmentRecord is 76 bytes");

// Archive form: the 19 words in order. Reading takes the first count words
// (an older record is shorter) and leaves the rest as they are.
void WriteSegmentRecord(CArchive& ar, const TemporalSegmentRecord& record);
void ReadSegmentRecord(CArchive& ar, TemporalSegmentRecord& record, int words);
