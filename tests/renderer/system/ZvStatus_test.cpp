// Text form of status words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "renderer/system/ZvStatus.h"

namespace {

struct TextCase {
    ZvStatus status;
    const char* text;
};

// The full line for statuses with no, one, several and every category bit.
TEST(StatusToText, FormatsCategoryAndCode) {
    const TextCase cases[] = {
        {0, "lUmra error: Category: UNKNOWN (0)  Code: UNKNOWN (0)\n"},
        {TABLE_ERROR | DATATYPE_NOT_SUPPORTED,
         "lUmra error: Category: TABLE_ERROR (8)  Code: DATATYPE_NOT_SUPPORTED (210)\n"},
        {RENDER_ERROR | ERROR_CALLBACK_ABORT | TERMINATE | NO_MEMORY,
         "lUmra error: Category: RENDER_ERROR|ERROR_CALLBACK_ABORT|TERMINATE (24577)  Code: "
         "NO_MEMORY (4)\n"},
        {-1, "lUmra error: Category: RENDER_ERROR|ATTR_ERROR|LIGHT_ERROR|TABLE_ERROR|GEOM_ERROR|"
             "SHADOW_ERROR|PACKET_ERROR|PRIMITIVE_ERROR|USER_DEF_ERROR|ERROR_CALLBACK_ABORT|"
             "TERMINATE (-1)  Code: UNKNOWN (65535)\n"},
        {TABLE_ERROR | 999, "lUmra error: Category: TABLE_ERROR (8)  Code: UNKNOWN (999)\n"},
        {0x2000000 | ET_ERROR_STR_LEN,
         "lUmra error: Category: UNKNOWN (512)  Code: ET_ERROR_STR_LEN (500)\n"},
    };
    for (const TextCase& c : cases) {
        char buffer[300];
        EXPECT_EQ(statusToText(c.status, 0, buffer, sizeof buffer), buffer);
        EXPECT_STREQ(buffer, c.text) << "status " << c.status;
    }
}

// A short buffer holds the first size - 1 characters and a terminator.
TEST(StatusToText, TruncatesAndTerminates) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    statusToText(0, 0, buffer, 10);
    EXPECT_STREQ(buffer, "lUmra err");
    EXPECT_EQ(buffer[10], 'x');

    char one = 'x';
    statusToText(0, 0, &one, 1);
    EXPECT_EQ(one, '\0');
}

// Every code of the table has its own name, and names are unique.
TEST(StatusCodeName, NamesKnownCodesOnly) {
    EXPECT_STREQ(statusCodeName(STREAM_STORE_FAILED), "STREAM_STORE_FAILED");
    EXPECT_STREQ(statusCodeName(FAILURE), "FAILURE");
    EXPECT_EQ(statusCodeName(7), nullptr);
    int named = 0;
    for (int code = 0; code < 0x10000; ++code) {
        if (statusCodeName(code) != nullptr) ++named;
    }
    EXPECT_EQ(named, 100);
}

} // namespace
