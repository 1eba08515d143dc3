#include "core/FindKeySegment.h"

#include <cmath>
#include <vector>

#include "core/RequireChannel.h"
#include "core/cVertArray.h"
#include "platform/classlib/CException.h"

namespace {
constexpr int kTimeChannel = 29;

// The key count every channel of the key array must reach: the channel-29
// count when the keys have times, else the count of the first channel.
int KeyCount(const cVertArray* keys) {
    const int timed = ChannelSize(keys, kTimeChannel);
    return timed ? timed : keys->GetCount();
}

// A key map: the first entry from 0 whose next time reaches t.
KeySegment SearchKeyMap(const cVertArray* keys, const cVertArray* aux, float t) {
    const int n = ChannelSize(aux, 1);
    if (n < 2) CNotSupportedException::Throw();
    const float* index = RequireChannel(aux, 0, n);
    const float* time = RequireChannel(aux, 1, n);
    int k = 0;
    if (t >= 1.0f) {
        k = n - 2;
    } else if (t > 0.0f) {
        while (k <= n - 2 && !(t <= time[k + 1]))
            ++k;
        if (k > n - 2) CNotSupportedException::Throw(); // the map ends before t
    }
    const float dt = time[k + 1] - time[k];
    KeySegment s;
    s.u = std::fabs(dt) > 1e-6f ? (t - time[k]) / dt : 0.0f;
    // The key named must have a successor in the key array.
    const float named = index[k];
    if (!(named >= 0.0f) || named >= static_cast<float>(KeyCount(keys) - 1))
        CNotSupportedException::Throw();
    s.k = static_cast<int>(named);
    return s;
}

// Key times of the key array, normalised into the time of t.
KeySegment SearchKeyTimes(const cVertArray* keys, float t, float span, float start) {
    const int n = ChannelSize(keys, kTimeChannel);
    if (n < 2) CNotSupportedException::Throw();
    const float* raw = RequireChannel(keys, kTimeChannel, n);
    std::vector<float> time(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        time[i] = (raw[i] - start) / span;
        // The segment parameter divides by successive differences.
        if (i > 0 && !(time[i] > time[i - 1])) CNotSupportedException::Throw();
    }
    KeySegment s;
    if (time[n - 1] <= t) {
        s.k = n - 2;
        s.u = 1.0f;
        return s;
    }
    int next = 1;
    while (next < n - 1 && time[next] < t)
        ++next;
    s.k = next - 1;
    s.u = (t - time[s.k]) / (time[next] - time[s.k]);
    return s;
}
} // namespace

// Key search
KeySegment FindKeySegment(const cVertArray* keys, const cVertArray* aux, float t, float span,
                          float start) {
    if (!keys) CNotSupportedException::Throw();
    if (aux && aux->GetChannel(1)) return SearchKeyMap(keys, aux, t);
    return SearchKeyTimes(keys, t, span, start);
}
