// A fixture that holds every test to giving back all counted memory it took.
#pragma once

#include <gtest/gtest.h>

#include "renderer/system/ZbMemory.h"

class CountedMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override { startBytes_ = bytesCurr(); }
    void TearDown() override { EXPECT_EQ(bytesCurr(), startBytes_) << "counted memory leaked"; }

    int32_t startBytes_ = 0;
};
