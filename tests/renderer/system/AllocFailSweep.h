// The out-of-memory sweep shared by the renderer's test folders: an operation
// runs with the counted allocator refusing after n = 0, 1, 2, ... allocations
// until it succeeds. Every refused run must answer the stated out-of-memory
// status and give back all counted memory it took.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "renderer/system/ZbMemory.h"
#include "renderer/system/ZvStatus.h"

// A status word as its text form, for failure messages.
inline std::string statusText(ZvStatus status) {
    char text[256];
    statusToText(status, 0, text, sizeof text);
    std::string s = text;
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// Lifts the allocator's limit when a sweep ends, also on a failed assertion.
class AllocLimit {
  public:
    explicit AllocLimit(int32_t n) { setAllocFailAfter(n); }
    ~AllocLimit() { setAllocFailAfter(-1); }
    AllocLimit(const AllocLimit&) = delete;
    AllocLimit& operator=(const AllocLimit&) = delete;
};

// The out-of-memory statuses an operation may answer: one, or several where
// the failing allocation decides.
struct StatedStatuses {
    StatedStatuses(ZvStatus status) : list{status} {}
    StatedStatuses(std::initializer_list<ZvStatus> statuses) : list(statuses) {}
    bool has(ZvStatus status) const {
        for (ZvStatus s : list)
            if (s == status) return true;
        return false;
    }
    std::string text() const {
        std::string t;
        for (ZvStatus s : list)
            t += (t.empty() ? "" : " or ") + statusText(s);
        return t;
    }
    std::vector<ZvStatus> list;
};

// `setup` runs without a limit before every attempt; `attempt` runs under the
// limit and answers a status, giving back on failure what setup and it made;
// on success `undo` gives back everything. Answers how many allocations the
// operation needed.
inline int32_t sweepAllocFailures(const StatedStatuses& expected,
                                  const std::function<void()>& setup,
                                  const std::function<ZvStatus()>& attempt,
                                  const std::function<void()>& undo) {
    constexpr int32_t kMostAllocations = 100000;
    for (int32_t n = 0; n < kMostAllocations; ++n) {
        SCOPED_TRACE(::testing::Message() << "allocations allowed: " << n);
        const int32_t start = bytesCurr();
        setup();
        ZvStatus status = 0;
        int32_t refused = 0;
        {
            AllocLimit limit(n);
            status = attempt();
            refused = allocFailures();
        }
        if (status == 0) {
            undo();
            EXPECT_EQ(bytesCurr(), start) << "counted memory leaked after success";
            return n;
        }
        EXPECT_TRUE(expected.has(status))
            << "answered " << statusText(status) << ", expected " << expected.text();
        EXPECT_GT(refused, 0) << "the operation failed without running out of memory";
        EXPECT_EQ(bytesCurr(), start) << "counted memory leaked";
        if (::testing::Test::HasFailure()) return n;
    }
    ADD_FAILURE() << "the operation never succeeded";
    return kMostAllocations;
}

// The sweep of an operation that needs no set-up.
inline int32_t sweepAllocFailures(const StatedStatuses& expected,
                                  const std::function<ZvStatus()>& attempt,
                                  const std::function<void()>& undo) {
    return sweepAllocFailures(
        expected, [] {}, attempt, undo);
}
