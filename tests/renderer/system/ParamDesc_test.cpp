// Option tables and their parser.
#include <gtest/gtest.h>

#include <string>

#include "CountedMemoryTest.h"
#include "renderer/system/ParamDesc.h"
#include "renderer/system/ParamType.h"

namespace {

// The scanline renderer's options, as its table looks.
class ParseOptionsTest : public CountedMemoryTest {
  protected:
    // The fields start at values that no text in these tests stores, so a field still at -7 or
    // "unset" proves that the parser left it alone.
    int32_t flags = -7;
    int32_t depth = -7;
    float threshold = -7.0f;
    float contrast = -7.0f;
    char name[PT_STRING32_SIZE] = "unset";
    // Each row ties an option name to the address of a field of this fixture and to its type code;
    // the row with the null name ends the table.
    ParamDesc table[6] = {
        {"flags", &flags, PT_INT, 1},
        {"rayTreeDepth", &depth, PT_INT, 1},
        {"rayTracePruningThreshold", &threshold, PT_FLOAT, 1},
        {"aaaContrastTolerance", &contrast, PT_FLOAT, 1},
        {"name", name, PT_STRING32, 1},
        {nullptr, nullptr, 0, 0},
    };
};

TEST_F(ParseOptionsTest, StoresNamedValues) {
    EXPECT_EQ(parseOptions(table, "flags=1 rayTreeDepth=3"), 0);
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(depth, 3);
    EXPECT_EQ(threshold, -7.0f);
}

TEST_F(ParseOptionsTest, LaterTokensWinAndCaseMatters) {
    // A tab parts tokens as a blank does. The second rayTreeDepth overwrites 3 with 5, while
    // "Flags" matches no row and is passed over without an error.
    EXPECT_EQ(parseOptions(table, "rayTreeDepth=3\trayTreeDepth=5 Flags=9"), 0);
    EXPECT_EQ(depth, 5);
    EXPECT_EQ(flags, -7);
}

TEST_F(ParseOptionsTest, OddTokensAreIgnoredOrDefaulted) {
    const std::string text = "rayTracePruningThreshold=abc flags unknown=4 =3 name=\"a b\"";
    EXPECT_EQ(parseOptions(table, text.c_str()), 0);
    EXPECT_EQ(threshold, 0.0f); // not a number: 0
    EXPECT_EQ(flags, -7);       // no "=": no value
    EXPECT_STREQ(name, "a b");
    // The caller's text comes back unchanged, quotes and blanks included, although the parser has
    // to split it.
    EXPECT_EQ(text, "rayTracePruningThreshold=abc flags unknown=4 =3 name=\"a b\"");
}

TEST_F(ParseOptionsTest, EmptyTextsAnswerZero) {
    EXPECT_EQ(parseOptions(table, nullptr), 0);
    EXPECT_EQ(parseOptions(table, ""), 0);
    EXPECT_EQ(parseOptions(table, "   "), 0);
    EXPECT_EQ(flags, -7);
}

TEST_F(ParseOptionsTest, OnlyTheFirst32TokensCount) {
    std::string text;
    // These 32 tokens use up the whole allowance, the last one storing 31. The 33rd,
    // rayTreeDepth=8, is dropped and the answer is still 0.
    for (int i = 0; i < 32; ++i)
        text += "flags=" + std::to_string(i) + " ";
    text += "rayTreeDepth=8";
    EXPECT_EQ(parseOptions(table, text.c_str()), 0);
    EXPECT_EQ(flags, 31);
    EXPECT_EQ(depth, -7);
}

} // namespace
