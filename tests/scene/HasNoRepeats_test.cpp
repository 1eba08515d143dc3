// Repeat detection in object arrays, on both sides of the length where the
// check changes from comparing pairs to sorting.
#include <gtest/gtest.h>

#include <vector>

#include "platform/classlib/CObArray.h"
#include "scene/HasNoRepeats.h"

namespace {
struct Case {
    const char* name;
    int size;
    int repeatFrom; // -1: no repeat; else element repeatFrom is stored again last
    bool nullsInside;
    bool expected;
};

TEST(HasNoRepeats, FindsARepeatAnywhereAndIgnoresNulls) {
    const Case cases[] = {
        {"empty", 0, -1, false, true},
        {"short, distinct", 5, -1, false, true},
        {"short, first repeated last", 5, 0, false, false},
        {"short, nulls repeated", 5, -1, true, true},
        {"long, distinct", 300, -1, false, true},
        {"long, first repeated last", 300, 0, false, false},
        {"long, middle repeated last", 300, 150, false, false},
        {"long, nulls repeated", 300, -1, true, true},
        {"long, nulls and a repeat", 300, 7, true, false},
    };
    std::vector<CObArray> targets(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObArray array;
        for (int i = 0; i < c.size; ++i)
            array.Add(c.nullsInside && i % 3 == 0 ? nullptr : &targets[static_cast<size_t>(i)]);
        if (c.repeatFrom >= 0) {
            const int from =
                c.nullsInside && c.repeatFrom % 3 == 0 ? c.repeatFrom + 1 : c.repeatFrom;
            array.Add(array.GetAt(from));
        }
        EXPECT_EQ(HasNoRepeats(array), c.expected);
    }
}
} // namespace
