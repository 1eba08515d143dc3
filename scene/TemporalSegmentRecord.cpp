/*
 * Streams the segment's words in index order; a count above 19 stops at 19, and zero or less reads
 * nothing.
 */
#include "scene/TemporalSegmentRecord.h"

#include "platform/classlib/CArchive.h"

// Archive form
void WriteSegmentRecord(CArchive& ar, const TemporalSegmentRecord& record) {
    for (const int32_t word : record.words)
        ar << word;
}
void ReadSegmentRecord(CArchive& ar, TemporalSegmentRecord& record, int words) {
    for (int i = 0; i < words && i < 19; ++i)
        ar >> record.words[i];
}
