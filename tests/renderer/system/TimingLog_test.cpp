// The timing log writes only while started.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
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
    EXPECT_TRUE(std::regex_match(
        text, std::regex(" +[0-9]+\\.[0-9]{2} secs: +-?[0-9]+ curr, +[0-9]+ high,  Table Cache\n")))
        << text;
    EXPECT_EQ(startTimer(dir.file("no/such/dir").c_str()), 1);
    char stamp[64];
    EXPECT_GT(std::string(timeStamp(stamp, sizeof stamp)).size(), 10u);
}

} // namespace
