// The matching step of the weld over bare positions, so that a generator
// whose corners outnumber 16-bit indices welds exactly as a mesh would: each
// position joins the first record (an earlier surviving position) within
// 1e-6 on each axis in the same hash bucket (WeldHashBucket among 3 n + 333
// buckets). Invariant of the answer: records are numbered in order of their
// first position, first[r] <= the index of every position mapped to r, and
// remap[first[r]] == r.
#pragma once

#include <cstdint>
#include <vector>

struct WeldMap {
    std::vector<int32_t> first; // the position each record was first seen at
    std::vector<int32_t> remap; // the record of each position
};

// Positions i < n are (x[i], y[i], z[i]); a null channel reads 0, and -0
// counts as 0.
WeldMap WeldPositions(const float* const (&channel)[3], int n);
// The same with the bucket count given: the weld of a longer sequence whose
// further members repeat exact, finite positions of these (which join the
// record of their first occurrence) matches over the first occurrences
// alone with that sequence's bucket count.
WeldMap WeldPositions(const float* const (&channel)[3], int n, uint32_t buckets);
