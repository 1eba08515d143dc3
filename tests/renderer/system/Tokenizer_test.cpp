// In-place tokenisers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/system/Tokenizer.h"

namespace {

// Exercises tokenisers that cut a text in place and answer pointers into it. The helpers tokens
// and args take their text by value, which gives the tokeniser a writable buffer of its own, and
// copy the pieces out before that buffer goes away. Both also check the null that closes the
// pointer array, which is why their arrays hold max + 1 entries.
std::vector<std::string> tokens(std::string text, const char* delimiters, int max = 32) {
    std::vector<char*> out(static_cast<size_t>(max) + 1);
    const int n = splitTokens(text.data(), max, out.data(), delimiters);
    EXPECT_EQ(out[static_cast<size_t>(n)], nullptr);
    return std::vector<std::string>(out.begin(), out.begin() + n);
}

using Tokens = std::vector<std::string>;

// Runs of delimiters count as one. A token that opens with a quote loses its quotes, and what
// follows the closing quote up to the next delimiter is dropped, as "rest" is. A quote further
// inside a token stays in it but still shields blanks, as in color="1, 2".
TEST(SplitTokens, QuotesAndDelimiters) {
    struct Case {
        const char* text;
        const char* delimiters;
        Tokens expected;
    } cases[] = {
        {"a \"b c\" d", " ", {"a", "b c", "d"}},
        {"  lead  trail  ", " ", {"lead", "trail"}},
        {"phong color=\"1, 2\" x", " \t", {"phong", "color=\"1, 2\"", "x"}},
        {"\"quoted\"rest next", " ", {"quoted", "next"}},
        {"a,b;;c", ",;", {"a", "b", "c"}},
        {"a\xB0"
         "b\xB0"
         "c",
         "\xB0",
         {"a", "b", "c"}},
        {"x\xB0y", " ", {"x\xB0y"}},
        {"open \"never closed", " ", {"open", "never closed"}},
        {"", " ", {}},
        {"   ", " ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokens(c.text, c.delimiters), c.expected) << c.text;
    EXPECT_EQ(tokens("a b c d", " ", 2), (Tokens{"a", "b"}));
}

TEST(NextToken, AnswersNullAtTheEnd) {
    std::string text = "one two";
    char* token = nullptr;
    // The answer is where to go on, or null once the text is used up. It comes back null together
    // with the last token, so a loop must handle the token before testing it.
    char* rest = nextToken(text.data(), &token, " ");
    EXPECT_STREQ(token, "one");
    rest = nextToken(rest, &token, " ");
    EXPECT_STREQ(token, "two");
    EXPECT_EQ(rest, nullptr);
    EXPECT_EQ(nextToken(nullptr, &token, " "), nullptr);
    EXPECT_EQ(token, nullptr);
}

TEST(ParseTokens, MinimumCount) {
    char* out[MAX_TOKENS + 1];
    int count = 0;
    std::string text = "a b";
    // Fewer tokens than the minimum answers 1, yet the count and the tokens found are still
    // reported.
    EXPECT_EQ(parseTokens(text.data(), 3, " ", &count, out), 1);
    EXPECT_EQ(count, 2);
    std::string again = "a b c";
    EXPECT_EQ(parseTokens(again.data(), 3, " ", &count, out), 0);
}

std::vector<std::string> args(std::string text, int max = 16) {
    std::vector<char*> out(static_cast<size_t>(max) + 1);
    const int n = splitArgs(text.data(), max, out.data());
    EXPECT_EQ(out[static_cast<size_t>(n)], nullptr);
    return std::vector<std::string>(out.begin(), out.begin() + n);
}

// Unlike splitTokens, an empty place between separators counts: "a,,b" gives three arguments.
// Blanks around a comma add none. Carriage return and newline are two separators, so an empty
// argument appears between b and c.
TEST(SplitArgs, CommasAndBlanksSeparate) {
    struct Case {
        const char* text;
        Tokens expected;
    } cases[] = {
        {"1, 2 ,3", {"1", "2", "3"}},       {"1 2\t3", {"1", "2", "3"}}, {"a,,b", {"a", "", "b"}},
        {"\"x y\", z", {"x y", "z"}},       {"\"open", {"open"}},        {"  ", {}},
        {"a\nb\r\nc", {"a", "b", "", "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(args(c.text), c.expected) << c.text;
    std::string text = "p q r";
    // The array has exactly max entries, as splitArgsBare adds no closing null.
    char* out[2];
    EXPECT_EQ(splitArgsBare(text.data(), 2, out), 2);
    EXPECT_STREQ(out[1], "q");
}

} // namespace
