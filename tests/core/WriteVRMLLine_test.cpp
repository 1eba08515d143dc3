/*
 * Runs the VRML keyword table and the line writer against an in-memory stream and compares the
 * resulting text exactly. The first two tests fix the table's spacing, because the writer tests
 * build their expected lines from those entries. The later ones pass a stream or a text file, an
 * indent and a format to the writer, then read back what arrived. The last test provokes a write
 * failure and expects an exception.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/VRMLKeywordTable.h"
#include "core/WriteVRMLLine.h"
#include "core_fixture.h"
#include "platform/classlib/CStdioFile.h"

namespace {
// Collects what the writer hands to a stream.
class MemoryStream {
  public:
    // The stream keeps the addresses of data_ and size_ and updates both on a flush or close. Both
    // are declared before file_, so their initializers run before the stream opens and cannot
    // overwrite what it stores there.
    MemoryStream() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryStream() {
        // Closing comes before freeing, since the close may still write to the buffer and move it.
        if (file_) std::fclose(file_);
        std::free(data_);
    }
    std::FILE* file() { return file_; }
    std::string text() {
        std::fflush(file_);
        return std::string(data_, size_);
    }

  private:
    char* data_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};
} // namespace

TEST(VRMLKeywordTable, EntriesTheWritersJoin) {
    struct Case {
        int index;
        const char* text;
    } cases[] = {{0, "#VRML V1.0 ascii\n\n"},
                 {4, "Sphere "},
                 {9, "Sphere "},
                 {21, "ShapeHints"},
                 {22, "MatrixTransform "},
                 {33, "Separator "},
                 {38, "{ "},
                 {39, "} "},
                 {61, "DEFAULT"},
                 {64, "PER_PART_INDEXED"},
                 {69, "matrix "},
                 {116, "\n"},
                 {117, "\t"},
                 {118, " "},
                 {121, "BackgroundColor "}};
    for (const Case& c : cases)
        EXPECT_STREQ(VRMLKeywordTable[c.index], c.text) << c.index;
}

TEST(VRMLKeywordTable, OnlyTheThreeNamedKeywordsLackTheirBlank) {
    // Entry 0 and entries 116 to 118 stay out of the range: the first ends in line ends, the
    // others are single whitespace characters.
    for (int i = 1; i < 116; ++i) {
        const char* entry = VRMLKeywordTable[i];
        const bool bare = i == 21 || i == 61 || i == 64;
        ASSERT_GT(std::strlen(entry), 1u) << i;
        EXPECT_EQ(entry[std::strlen(entry) - 1] != ' ', bare) << i << " " << entry;
    }
}

TEST(WriteVRMLLine, IndentsFormatsAndContinuesLines) {
    struct Case {
        int indent;
        std::string expected;
    } cases[] = {{0, "Separator  { \n"}, {3, "\t\t\tSeparator  { \n"}};
    for (const Case& c : cases) {
        MemoryStream out;
        std::string buffer;
        WriteVRMLLine(out.file(), c.indent, buffer, "%s %s\n", VRMLKeywordTable[33],
                      VRMLKeywordTable[38]);
        EXPECT_EQ(out.text(), c.expected) << c.indent;
    }

    // A run without a line end continues the line; the next run brings its own tabs.
    MemoryStream out;
    std::string buffer;
    WriteVRMLLine(out.file(), 1, buffer, "%d ", 7);
    WriteVRMLLine(out.file(), 1, buffer, "%s", VRMLKeywordTable[116]);
    // Tabs are added once per call, not per line: the first call gives "\t7 " and the second
    // "\t\n", so a tab lands in mid-line.
    EXPECT_EQ(out.text(), "\t7 \t\n");
}

TEST(WriteVRMLLine, LongTextIsWrittenWhole) {
    const std::string name(5000, 'n');
    MemoryStream out;
    std::string buffer(8, 'x'); // a short buffer that must grow
    WriteVRMLLine(out.file(), 2, buffer, "%s\"%s\"\n", VRMLKeywordTable[107], name.c_str());
    EXPECT_EQ(out.text(), "\t\tname \"" + name + "\"\n");
}

TEST(WriteVRMLLine, TextFileAndWriteErrors) {
    MemoryStream out;
    {
        CStdioFile text(out.file());
        std::string buffer;
        // Entry 0 already ends in two line ends and entry 116 adds a third. The lines after the
        // first get no tab, as this is one call.
        WriteVRMLLine(&text, 1, buffer, "%s%s", VRMLKeywordTable[0], VRMLKeywordTable[116]);
    }
    EXPECT_EQ(out.text(), "\t#VRML V1.0 ascii\n\n\n");

    // A stream that cannot be written raises the file exception.
    std::FILE* readOnly = std::fopen("/dev/null", "r");
    ASSERT_NE(readOnly, nullptr);
    // Without a buffer, output cannot wait in the stream and seem to succeed until a later flush.
    std::setvbuf(readOnly, nullptr, _IONBF, 0);
    std::string buffer;
    core_test::Catch<CFileException>([&] { WriteVRMLLine(readOnly, 0, buffer, "x\n"); });
    std::fclose(readOnly);
}
