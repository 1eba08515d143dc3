/*
 * Pins how one line of a guide script turns into a macro kind with its numbers or path. The parser
 * is called directly on text, so no guide or window is needed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guide/viewer/help_macro.h"

using korvor_viewer::MacroKind;
using korvor_viewer::parseHelpMacro;

// Numbers may be decimal, hexadecimal or octal: 0x10 gives 16 and 017 gives 15. Missing
// SizeToInches numbers are filled with 0, while a bare Answer gives an empty list. Signal takes
// both -1 and 0xFFFFFFFF, but one more is a bad argument.
TEST(HelpMacro, LinesGiveTheirKindAndCheckedArguments) {
    struct Case {
        const char* line;
        MacroKind kind;
        std::vector<int64_t> numbers;
    } const cases[] = {
        {"", MacroKind::None, {}},
        {"   # SizeToInches 1 2 3 4", MacroKind::None, {}},
        {"SizeToInches -1 0x10 3 4", MacroKind::SizeToInches, {-1, 16, 3, 4}},
        {"SizeToInches 2", MacroKind::SizeToInches, {2, 0, 0, 0}},
        {"Signal 0xFFFFFFFF", MacroKind::Signal, {0xFFFFFFFFll}},
        {"Signal -1", MacroKind::Signal, {-1}},
        {"Signal 0x100000000", MacroKind::BadArgument, {}},
        {"Answer 1 0 017", MacroKind::Answer, {1, 0, 15}},
        {"Answer", MacroKind::Answer, {}},
        {"Answer 1 two", MacroKind::BadArgument, {1}},
        {"Answer 99999999999", MacroKind::BadArgument, {}},
        {"Type 112", MacroKind::Type, {112}},
        {"Type -5", MacroKind::BadArgument, {}},
        {"Pump 12abc", MacroKind::BadArgument, {}},
        {"LogPixels 2147483648", MacroKind::BadArgument, {}},
        {"LogPixels 96", MacroKind::LogPixels, {96}},
        {"SizeToInches 1 2 99999999999999999999 4", MacroKind::BadArgument, {1, 2}},
        {"DlgExitSimple extra words", MacroKind::DlgExitSimple, {}},
        {"Frobnicate 1", MacroKind::Unknown, {}},
    };
    for (const Case& c : cases) {
        const korvor_viewer::HelpMacro m = parseHelpMacro(c.line);
        EXPECT_EQ(m.kind, c.kind) << c.line;
        // For a bad argument the kind alone is compared, not the numbers read before it.
        if (m.kind != MacroKind::BadArgument) {
            EXPECT_EQ(m.numbers, c.numbers) << c.line;
        }
    }
}

TEST(HelpMacro, WaitForTakesTheRestOfTheLineAsThePath) {
    // The run of spaces after the name is dropped, while those inside the path stay.
    const korvor_viewer::HelpMacro m = parseHelpMacro("WaitFor   /tmp/a dir/done file");
    EXPECT_EQ(m.kind, MacroKind::WaitFor);
    EXPECT_EQ(m.path, "/tmp/a dir/done file");
}
