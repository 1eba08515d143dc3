// Value parsers of the typed parameter codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CountedMemoryTest.h"
#include "renderer/system/ParamType.h"

namespace {

// Float lists: the components given, then the code's defaults.
struct FloatListCase {
    // Type code passed to storeParamValue; it settles how many floats are written and what a
    // missing one becomes.
    int16_t type;
    const char* text;
    // Only as many floats as are listed here get compared, so the list length must match the width
    // of the type.
    std::vector<float> expected;
};

TEST(ParamValue, FloatListsFillDefaults) {
    // An empty or unreadable component takes its default but keeps its place, and surplus ones are
    // dropped. For PT_COLOR2 the second colour copies the first unless a fifth value is given:
    // "0.5" yields 0.5, 1, 1, 1 twice, while "0,0,0,0,1" starts a second colour of its own. A
    // trailing comma with nothing after it does not count as a fifth value.
    const FloatListCase cases[] = {
        {PT_COLOR, "0.5", {0.5f, 1, 1, 1}},
        {PT_COLOR, "", {1, 1, 1, 1}},
        {PT_COLOR, "0.1,,0.3", {0.1f, 1, 0.3f, 1}},
        {PT_COLOR, "0.1, x ,0.3,0.4,9", {0.1f, 1, 0.3f, 0.4f}},
        {PT_COLOR2, "0.2,0.3,0.4,0.5", {0.2f, 0.3f, 0.4f, 0.5f, 0.2f, 0.3f, 0.4f, 0.5f}},
        {PT_COLOR2, "0,0,0,0,1", {0, 0, 0, 0, 1, 1, 1, 1}},
        {PT_COLOR2, "0.5", {0.5f, 1, 1, 1, 0.5f, 1, 1, 1}},
        {PT_COLOR2, "0,0,0,0,", {0, 0, 0, 0, 0, 0, 0, 0}},
        {PT_FLOAT3, "1,2", {1, 2, 0}},
        {PT_FLOAT3, "-1.5e1, 2 ,3,4", {-15, 2, 3}},
        {PT_FLOAT2, "abc", {0, 0}},
        {PT_FLOAT, "2.5x", {2.5f}},
        {PT_FLOAT, "x", {0}},
    };
    for (const FloatListCase& c : cases) {
        float out[8];
        // The fill value is no default of any type, so a component that was never written shows up
        // as -99.
        std::fill(out, out + 8, -99.0f);
        ASSERT_TRUE(storeParamValue(c.type, c.text, out)) << c.text;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_FLOAT_EQ(out[i], c.expected[i])
                << "type " << c.type << " '" << c.text << "' [" << i << "]";
        }
    }
}

TEST(ParamValue, IntegerAndFixedForms) {
    uint8_t c8[4];
    // Full intensity is 255 here and the fraction is cut off: 0.5 * 255 = 127.5 gives 127. Missing
    // components become 0, whereas the 16-bit form below fills them with its full value, 1024.
    getParamColor8("1,0.5", c8);
    EXPECT_EQ(std::vector<int>(c8, c8 + 4), (std::vector<int>{255, 127, 0, 0}));
    int16_t c16[4];
    getParamColor16("0.5", c16);
    EXPECT_EQ(std::vector<int>(c16, c16 + 4), (std::vector<int>{512, 1024, 1024, 1024}));

    int32_t fixed = -1;
    // One unit is 65536, so 1.5 is stored as 1.5 * 65536 = 98304.
    getParamFixed("1.5", &fixed);
    EXPECT_EQ(fixed, 98304);
    getParamFixed("-0.5", &fixed);
    EXPECT_EQ(fixed, -32768);
    getParamFixed("1e30", &fixed); // beyond 16.16: saturates instead of overflowing
    EXPECT_EQ(fixed, INT32_MAX);
    int32_t f3[3];
    getParamFixed3("1,,2", f3);
    EXPECT_EQ(std::vector<int32_t>(f3, f3 + 3), (std::vector<int32_t>{65536, 0, 131072}));

    int32_t i2[2] = {9, 9};
    getParamInt2("7", i2);
    EXPECT_EQ(i2[0], 7);
    EXPECT_EQ(i2[1], 0);
    int8_t i8 = 0;
    // The narrow form keeps the low eight bits, 257 - 256 = 1, while getParamLong below stops at
    // the largest 32-bit value.
    getParamInt8("257", &i8);
    EXPECT_EQ(i8, 1);
    int16_t i16 = 0;
    getParamInt16("-3", &i16);
    EXPECT_EQ(i16, -3);
    int32_t i = 5;
    getParamInt("", &i);
    EXPECT_EQ(i, 0);
    getParamLong("99999999999", &i);
    EXPECT_EQ(i, INT32_MAX);
    char ch = 'x';
    // Just the first character is stored, and an empty text stores the terminator.
    getParamChar("", &ch);
    EXPECT_EQ(ch, '\0');
    getParamChar("yes", &ch);
    EXPECT_EQ(ch, 'y');
}

TEST(ParamValue, VaryingCodesFillAllSamples) {
    float samples[32];
    std::fill(samples, samples + 32, 0.0f);
    // Adding PT_VARYING to a type code repeats the one parsed value over all 32 samples, so the
    // target must hold 32 times the plain type.
    ASSERT_TRUE(storeParamValue(PT_VARYING + PT_FLOAT, "2", samples));
    for (float s : samples)
        EXPECT_EQ(s, 2.0f);

    float pairs[32 * 8];
    ASSERT_TRUE(storeParamValue(PT_VARYING + PT_COLOR2, "0.25", pairs));
    // The last sample starts at float 31 * 8 = 248. Its second colour, from offset 4, again copies
    // the first, and offset 7 holds the default 1.
    EXPECT_EQ(pairs[31 * 8 + 0], 0.25f);
    EXPECT_EQ(pairs[31 * 8 + 4], 0.25f);
    EXPECT_EQ(pairs[31 * 8 + 7], 1.0f);

    int32_t ints[32 * 2];
    ASSERT_TRUE(storeParamValue(PT_VARYING + PT_INT2, "3,4", ints));
    EXPECT_EQ(ints[62], 3);
    EXPECT_EQ(ints[63], 4);

    // A code that storeParamValue does not handle answers false; matrices go through
    // getParamMatrix instead.
    EXPECT_FALSE(storeParamValue(16, "1", samples));
    EXPECT_FALSE(storeParamValue(PT_MATRIX3, "1", samples));
}

TEST(ParamValue, String32IsBoundedAndUnquoted) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"\"wood grain\"", "wood grain"},
        {"plain", "plain"},
        {"\"", ""},
        {"\"\"", ""},
        {"", ""},
        {"0123456789012345678901234567890123456789", "0123456789012345678901234567890"},
    };
    for (const Case& c : cases) {
        // Four spare bytes follow the 32 so that a write past the end can be seen. The
        // 40-character text is cut to 31 characters to leave room for the terminator.
        char out[PT_STRING32_SIZE + 4];
        std::memset(out, 'z', sizeof out);
        ASSERT_TRUE(storeParamValue(PT_STRING32, c.text, out));
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(out[PT_STRING32_SIZE], 'z'); // nothing written past the 32 bytes
    }
}

using ParamStrAllocTest = CountedMemoryTest;

TEST_F(ParamStrAllocTest, ReplacesTheOldCopy) {
    char* text = nullptr;
    EXPECT_EQ(getParamStrAlloc("\"maps/wood.tex\"", &text), 0);
    EXPECT_STREQ(text, "maps/wood.tex");
    EXPECT_EQ(getParamStrAlloc("other", &text), 0);
    EXPECT_STREQ(text, "other");
    // Six bytes are the five letters of "other" and the terminator, so the first copy must have
    // been freed when the second replaced it.
    EXPECT_EQ(bytesCurr(), startBytes_ + 6);
    freeBytes(text);
}

TEST(ParamMatrix, ValuesGoColumnByColumnFromIdentity) {
    float m[9];
    getParamMatrix("1,2,3", m, 3, 3);
    // The three values go to elements 0, 3 and 6, the first column of a row-by-row layout; the
    // rest keeps the identity.
    const float expected[9] = {1, 0, 0, 2, 1, 0, 3, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], expected[i]) << i;

    // The matrix is reset to the identity first, so element 3 does not keep the 2 of the earlier
    // call. The ninth value, 6, lands in element 8, and the 7 and 8 after it are ignored.
    getParamMatrix("5,x,7,1,2,3,4,5,6,7,8", m, 3, 3);
    EXPECT_EQ(m[0], 5);
    EXPECT_EQ(m[3], 0); // unparsable: left as the identity's 0
    EXPECT_EQ(m[6], 7);
    EXPECT_EQ(m[8], 6);
}

} // namespace
