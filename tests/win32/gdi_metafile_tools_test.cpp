// Metafiles written by a drawing program: read from their files with every
// record the header counts, and refused once any one record's size is off by
// a word.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/qlowin.h"

namespace {

// A metafile in the test data folder and the number of records its header must give, the header
// and the end record included.
struct ToolFile {
    const char* name;
    DWORD records;
};

const ToolFile kFiles[] = {{"inkscape_shapes.emf", 52}, {"inkscape_text.emf", 96}};

std::string dataPath(const char* name) {
    return std::string(QUILO_TEST_DATA_DIR) + "/" + name;
}

// Stream buffer iterators take the bytes raw, where formatted ones would skip blanks. A file that
// cannot be opened gives an empty vector.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian; b must hold four bytes from at. Each byte is made unsigned 32-bit before its
// shift, so a high top byte does not run into the sign of an int.
uint32_t wordAt(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

void putWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Answers 1 each time so that the walk goes on to the end; data points to the caller's vector.
int collect(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    reinterpret_cast<std::vector<std::pair<DWORD, DWORD>>*>(data)->push_back(
        {record->iType, record->nSize});
    return 1;
}

TEST(GdiMetafileTools, ReadWithEveryRecordTheHeaderCounts) {
    for (const ToolFile& f : kFiles) {
        const std::string path = dataPath(f.name);
        const size_t size = fileBytes(path).size();
        HENHMETAFILE emf = GetEnhMetaFileA(path.c_str());
        ASSERT_NE(emf, 0u) << f.name;
        ENHMETAHEADER header{};
        ASSERT_NE(GetEnhMetaFileHeader(emf, sizeof header, &header), 0u) << f.name;
        EXPECT_EQ(header.nRecords, f.records) << f.name;
        EXPECT_EQ(header.nBytes, size) << f.name;
        std::vector<std::pair<DWORD, DWORD>> seen;
        EXPECT_TRUE(EnumEnhMetaFile(0, emf, collect, &seen, nullptr)) << f.name;
        ASSERT_EQ(seen.size(), f.records) << f.name;
        EXPECT_EQ(seen.front().first, DWORD(EMR_HEADER)) << f.name;
        EXPECT_EQ(seen.back().first, DWORD(EMR_EOF)) << f.name;
        size_t total = 0;
        // The records must lie end to end, so their sizes add up to the length of the file.
        for (const auto& record : seen)
            total += record.second;
        EXPECT_EQ(total, size) << f.name;
        EXPECT_EQ(GetEnhMetaFileBits(emf, 0, nullptr), size) << f.name;
        DeleteEnhMetaFile(emf);
    }
}

// A record grown or shrunk by one word makes the walk read pieces of its
// neighbours as records; whatever they hold, no handle is made.
TEST(GdiMetafileTools, AnyRecordSizeOffByAWordIsRefused) {
    for (const ToolFile& f : kFiles) {
        const std::vector<uint8_t> good = fileBytes(dataPath(f.name));
        // The header's own size tells where the next record starts. The header is left as it is,
        // so the loop counts from 1.
        size_t at = wordAt(good, 4);
        for (DWORD record = 1; record < f.records; ++record) {
            const uint32_t size = wordAt(good, at + 4);
            // A record of 24 bytes, for example, is tried as 28 and as 20.
            for (const uint32_t changed : {size + 4, size - 4}) {
                std::vector<uint8_t> bytes = good;
                putWord(bytes, at + 4, changed);
                HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
                EXPECT_EQ(emf, 0u) << f.name << " record " << record << " size " << changed;
                if (emf) DeleteEnhMetaFile(emf);
            }
            // Steps by the size in the unaltered bytes, whatever was tried on the copies.
            at += size;
        }
        // Ending at the file's length shows that the loop changed true size words all the way, not
        // words in the middle of a record.
        EXPECT_EQ(at, good.size()) << f.name;
    }
}

} // namespace
