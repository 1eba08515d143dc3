// The version table of the renderer's modules.
#include <gtest/gtest.h>

#include "renderer/system/ModuleVersion.h"

namespace {

// Looks up three names and pins the answers: a real module carries its version numbers and an
// empty date, a stubbed one a major of -1 and placeholder text, an unknown name null.
TEST(ModuleVersionTest, RealAndStubbedModules) {
    const ModuleVersion* system = moduleVersion("ZbSystem");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->major, 2);
    EXPECT_EQ(system->minor, 7);
    EXPECT_EQ(system->patch, 3);
    EXPECT_STREQ(system->date, "");
    const ModuleVersion* scan = moduleVersion("ZbScanLn");
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->major, -1);
    EXPECT_STREQ(scan->date, "00/00/00");
    EXPECT_STREQ(scan->text, "Stubbed Out");
    EXPECT_EQ(moduleVersion("ZbNothing"), nullptr);
}

} // namespace
