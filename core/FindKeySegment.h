#pragma once

class cVertArray;

// Where a normalised time falls among animation keys: the index k of the key
// that starts the segment (k + 1 ends it) and the local parameter u, which
// lies outside [0, 1] when t lies before the first key.
struct KeySegment {
    int k = 0;
    float u = 0.0f;
};

// With an auxiliary array that has a channel 1 (a key map: channel 0 key
// indices, channel 1 times in normalised time) the map chooses the key;
// otherwise the key times in channel 29, normalised by span and start, do.
// Too few keys, times that do not increase, a map that runs out before t or
// names a key outside the key array raise the not-supported exception.
KeySegment FindKeySegment(const cVertArray* keys, const cVertArray* aux, float t, float span,
                          float start);
