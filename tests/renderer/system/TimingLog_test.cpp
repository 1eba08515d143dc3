// The timing log writes only while started.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "TempDir.h"
#include "renderer/system/TimingLog.h"

namespace {

TEST(TimingLog, WritesSecondsCountersAndLabelWhileOpen) {
    logTimer("never started"); // nothing open: nothing happens
    TempDir dir;
    const std::string path = dir.file("timing.log");
    ASSERT_EQ(startTimer(path.c_str()), 0);
    logTimer("Table Cache");
    stopTimer();
    logTimer("after stop");
    std::ifstream in(path);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // "%7.2f secs: %8ld curr, %8ld high,  label": fixed widths up to the label.
    ASSERT_EQ(text.size(), 7 + 7 + 8 + 7 + 8 + 5 + 3 + 11 + 1u) << text;
    EXPECT_EQ(text.substr(4, 10), ".00 secs: ") << text;
    EXPECT_EQ(text.substr(22, 7), " curr, ") << text;
    EXPECT_EQ(text.substr(37), " high,  Table Cache\n") << text;
    EXPECT_EQ(startTimer(dir.file("no/such/dir").c_str()), 1);
    char stamp[64];
    EXPECT_GT(std::string(timeStamp(stamp, sizeof stamp)).size(), 10u);
}

} // namespace
