/*
 * Builds small enhanced metafiles in memory, byte by byte, and checks what the win32 layer makes
 * of them: sound ones must load, enumerate and hand back the same bytes, and damaged ones must
 * give no handle. EmfWriter appends records and fills in their sizes and the header's counts
 * afterwards. sample() uses it to make a 204-byte metafile that tests load whole or alter at fixed
 * offsets. collect() is the enumeration callback and writes what it sees into a Seen reached
 * through its data argument.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/qlowin.h"

namespace {

// Writes metafile records field by field, little-endian.
class EmfWriter {
  public:
    // The header goes through begin() and end() like other records, so it is included in the
    // record count, and whatever is appended later starts at byte 108.
    EmfWriter() {
        // The header record: 108 bytes, its counts patched by finish().
        begin(EMR_HEADER);
        rect(0, 0, 100, 50);    // bounds
        rect(0, 0, 2646, 1323); // frame, 0.01 mm
        word(ENHMETA_SIGNATURE);
        word(0x10000); // version
        word(0);       // bytes
        word(0);       // records
        // Two 16-bit fields share this word; little-endian order puts the 3 in the first of them.
        word(3);       // handles 3, reserved 0
        word(0);       // description
        word(0);
        word(0);                   // palette entries
        word(1024), word(768);     // device
        word(320), word(240);      // millimetres
        word(0), word(0), word(0); // pixel format, OpenGL
        word(320000), word(240000);
        end();
    }
    // Takes 8 bytes for type and size, 16 for bounds, 4 for the count and 8 for each point: 52 for
    // a triangle. The bounds are fixed, not worked out from the points.
    void polygon(const std::vector<POINT>& points) {
        begin(EMR_POLYGON);
        rect(0, 0, 100, 50);
        word(uint32_t(points.size()));
        for (const POINT& p : points)
            word(uint32_t(p.x)), word(uint32_t(p.y));
        end();
    }
    void rectangle(int l, int t, int r, int b) {
        begin(EMR_RECTANGLE);
        rect(l, t, r, b);
        end();
    }
    // A record of any kind from its words after the type and size.
    void record(uint32_t type, const std::vector<uint32_t>& words) {
        // The words go in unchecked, so a record can have fields that disagree with its length
        // while its size word stays right.
        begin(type);
        for (uint32_t w : words)
            word(w);
        end();
    }
    void eof() {
        begin(EMR_EOF);
        // No palette entries, their offset, and the record's size repeated as its last word: 8 +
        // 12 = 20 bytes.
        word(0), word(16), word(20);
        end();
    }
    // Fills in the byte count at 48 and the record count at 52, known only once the records are
    // written. Call it last: the result is a copy, so records appended later are not in it.
    std::vector<uint8_t> finish() {
        patch(48, uint32_t(bytes_.size()));
        patch(52, records_);
        return bytes_;
    }
    void word(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(uint8_t(v >> (8 * i)));
    }

    // Overwrites four bytes in place and needs at + 4 to be within b. It is public and static so
    // that tests can alter a finished metafile in the same byte order.
    static void patch(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }

  private:
    // Remembers where the record starts and leaves a zero for its size, which end() replaces. Only
    // one start is kept, so the two must be called in pairs and not nested.
    void begin(uint32_t type) {
        start_ = bytes_.size();
        word(type);
        word(0);
    }
    void end() {
        // The size runs from the type word, so it includes the 8 bytes of type and size.
        patch(start_ + 4, uint32_t(bytes_.size() - start_));
        ++records_;
    }
    void rect(int l, int t, int r, int b) {
        word(uint32_t(l)), word(uint32_t(t)), word(uint32_t(r)), word(uint32_t(b));
    }
    void patch(size_t at, uint32_t v) { patch(bytes_, at, v); }

    std::vector<uint8_t> bytes_;
    size_t start_ = 0;
    uint32_t records_ = 0;
};

// The records start at 0, 108, 160 and 184 and end at 204. The malformed cases below alter words
// at these offsets, so a change here must be carried over to them.
std::vector<uint8_t> sample() {
    EmfWriter w;
    w.polygon({{0, 0}, {100, 0}, {50, 50}});
    w.rectangle(10, 10, 40, 30);
    w.eof();
    return w.finish();
}

struct Seen {
    std::vector<std::pair<DWORD, DWORD>> records; // type, size
    // The list holds at least one record when collect() compares, so -1 lets the walk run to its
    // end.
    int stopAfter = -1;
    int handleCount = 0;
    HGDIOBJ firstHandle = 0;
};

// Adds the record, then answers 0 once the list is stopAfter long and 1 otherwise; 0 tells the
// enumeration to stop. The handle fields keep what the latest call passed.
int collect(HDC, HANDLETABLE* table, const ENHMETARECORD* record, int handleCount, LPARAM data) {
    auto* seen = reinterpret_cast<Seen*>(data);
    seen->records.push_back({record->iType, record->nSize});
    seen->handleCount = handleCount;
    seen->firstHandle = table->objectHandle[0];
    return int(seen->records.size()) != seen->stopAfter;
}

} // namespace

TEST(GdiMetafile, EnumeratesItsRecordsInOrderWithTheirSizes) {
    const std::vector<uint8_t> bytes = sample();
    HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
    ASSERT_NE(emf, 0u);
    Seen seen;
    const RECT bounds{0, 0, 100, 50};
    EXPECT_TRUE(EnumEnhMetaFile(0, emf, collect, &seen, &bounds));
    const std::vector<std::pair<DWORD, DWORD>> expected = {
        {EMR_HEADER, 108}, {EMR_POLYGON, 8 + 16 + 4 + 24}, {EMR_RECTANGLE, 24}, {EMR_EOF, 20}};
    EXPECT_EQ(seen.records, expected);
    EXPECT_EQ(seen.handleCount, 3);
    // Slot 0 of the handle table is the metafile's own handle, so objects made by its records go
    // into slots 1 and 2.
    EXPECT_EQ(seen.firstHandle, emf);

    // The header and the bytes come back as they were given.
    ASSERT_EQ(GetEnhMetaFileHeader(emf, 0, nullptr), 108u);
    ENHMETAHEADER header{};
    EXPECT_EQ(GetEnhMetaFileHeader(emf, sizeof header, &header), 108u);
    EXPECT_EQ(header.nRecords, 4u);
    EXPECT_EQ(header.nBytes, bytes.size());
    EXPECT_EQ(header.nHandles, 3);
    EXPECT_EQ(header.rclBounds.right, 100);
    EXPECT_EQ(header.szlMicrometers.cx, 320000);
    // Without a buffer the call answers the size needed, which then sizes the copy.
    ASSERT_EQ(GetEnhMetaFileBits(emf, 0, nullptr), bytes.size());
    std::vector<uint8_t> copy(bytes.size());
    EXPECT_EQ(GetEnhMetaFileBits(emf, UINT(copy.size()), copy.data()), bytes.size());
    EXPECT_EQ(copy, bytes);
    EXPECT_EQ(GetObjectType(emf), OBJ_ENHMETAFILE);
    EXPECT_TRUE(DeleteEnhMetaFile(emf));
    // A deleted handle must be refused by a second delete, an enumeration and a read alike.
    EXPECT_FALSE(DeleteEnhMetaFile(emf));
    EXPECT_FALSE(EnumEnhMetaFile(0, emf, collect, &seen, nullptr));
    EXPECT_EQ(GetEnhMetaFileBits(emf, 0, nullptr), 0u);
}

TEST(GdiMetafile, TheCallbacksStopAnswerStopsIt) {
    const std::vector<uint8_t> bytes = sample();
    HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
    Seen seen;
    // The header is the first record and the polygon the second, so the rectangle and the end
    // record are not visited, and the callback's 0 comes back as FALSE.
    seen.stopAfter = 2;
    EXPECT_FALSE(EnumEnhMetaFile(0, emf, collect, &seen, nullptr));
    ASSERT_EQ(seen.records.size(), 2u);
    EXPECT_EQ(seen.records[1].first, DWORD(EMR_POLYGON));
    DeleteEnhMetaFile(emf);
}

TEST(GdiMetafile, MalformedMetafilesAreRefused) {
    const std::vector<uint8_t> good = sample();
    // These follow from the sizes in sample(): 108, 108 + 52 = 160 and 160 + 24 = 184. A record's
    // size word lies 4 bytes after its start.
    const size_t polygonAt = 108, rectangleAt = 108 + 52, eofAt = rectangleAt + 24;
    struct Case {
        const char* name;
        size_t at; // word to change, or the new length when word is ~0
        uint32_t value;
        // When set, the copy is cut to a length of at, and value plays no part.
        bool truncate;
    };
    // In the swallowing case the polygon's size becomes 76, and 108 + 76 = 184 is just where the
    // end record starts. Each step looks sound, but the walk finds 3 records where the header
    // counts 4.
    const Case cases[] = {
        {"record size past the end", rectangleAt + 4, 4000, false},
        {"record size of zero", polygonAt + 4, 0, false},
        {"record size below 8", eofAt + 4, 4, false},
        {"record size not a multiple of 4", polygonAt + 4, 50, false},
        {"header claims more bytes than given", 48, uint32_t(good.size() + 4), false},
        {"header claims fewer bytes than its records", 48, uint32_t(eofAt), false},
        {"header counts a record more than there are", 52, 5, false},
        {"header counts two records fewer than there are", 52, 2, false},
        {"a record swallows the next, the walk still ending at the end record", polygonAt + 4,
         52 + 24, false},
        {"header record larger than the metafile", 4, 4096, false},
        {"header record too short", 4, 40, false},
        {"wrong signature", 40, 0x12345678, false},
        {"not a header first", 0, EMR_EOF, false},
        {"truncated inside the header", 60, 0, true},
        {"truncated before the end record", eofAt, 0, true},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one change alone accounts for the refusal.
        std::vector<uint8_t> bytes = good;
        if (c.truncate)
            bytes.resize(c.at);
        else
            EmfWriter::patch(bytes, c.at, c.value);
        EXPECT_EQ(SetEnhMetaFileBits(UINT(bytes.size()), bytes.data()), 0u) << c.name;
    }
    // A polygon record grown by one word starts the walk inside the
    // rectangle, whose edges then read as two sound records that land on the
    // end record: only the count shows the walk went astray. A walk one
    // record longer than the count is what writers that leave the end record
    // out give, so the count is lowered by one to show it.
    EmfWriter stitched;
    stitched.polygon({{0, 0}, {100, 0}, {50, 50}});
    stitched.rectangle(12, 10, 40, 8);
    stitched.eof();
    std::vector<uint8_t> shifted = stitched.finish();
    HENHMETAFILE sound = SetEnhMetaFileBits(UINT(shifted.size()), shifted.data());
    ASSERT_NE(sound, 0u);
    DeleteEnhMetaFile(sound);
    // The walk goes on at 108 + 56 = 164, the rectangle's size word. It reads type 24 with size
    // 12, then at 176 type 40 with size 8, and reaches the end record at 184.
    EmfWriter::patch(shifted, polygonAt + 4, 56);
    // That makes 5 records: header, polygon, two pieces and the end. Against a count of 4 this is
    // one too many, which is let through; against 3 it is two too many.
    EmfWriter::patch(shifted, 52, 3);
    EXPECT_EQ(SetEnhMetaFileBits(UINT(shifted.size()), shifted.data()), 0u);
    // A metafile that stops without an end record, its header agreeing.
    EmfWriter w;
    w.rectangle(1, 1, 2, 2);
    const std::vector<uint8_t> open = w.finish();
    EXPECT_EQ(SetEnhMetaFileBits(UINT(open.size()), open.data()), 0u);
    EXPECT_EQ(SetEnhMetaFileBits(0, nullptr), 0u);
    // Bytes after the header's byte count are not part of the metafile.
    std::vector<uint8_t> longer = good;
    longer.resize(good.size() + 12, 0xEE);
    HENHMETAFILE emf = SetEnhMetaFileBits(UINT(longer.size()), longer.data());
    ASSERT_NE(emf, 0u);
    // The 12 added bytes are dropped on loading, so the answer is 204 and not 216.
    EXPECT_EQ(GetEnhMetaFileBits(emf, 0, nullptr), good.size());
    DeleteEnhMetaFile(emf);
}

TEST(GdiMetafile, ReadFromAFile) {
    const std::vector<uint8_t> bytes = sample();
    const std::string path = std::string(QUILO_BINARY_DIR) + "/gdi_metafile_test.emf";
    {
        // The inner scope closes the stream, so the bytes have left its buffer before the file is
        // read by name.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    HENHMETAFILE emf = GetEnhMetaFileA(path.c_str());
    ASSERT_NE(emf, 0u);
    Seen seen;
    EXPECT_TRUE(EnumEnhMetaFile(0, emf, collect, &seen, nullptr));
    EXPECT_EQ(seen.records.size(), 4u);
    DeleteEnhMetaFile(emf);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // 100 bytes do not even hold the 108-byte header.
        out.write(reinterpret_cast<const char*>(bytes.data()), 100); // cut short
    }
    EXPECT_EQ(GetEnhMetaFileA(path.c_str()), 0u);
    std::remove(path.c_str());
    EXPECT_EQ(GetEnhMetaFileA(path.c_str()), 0u);
}

// Each record kind the layer knows must hold the fields its counts, offsets
// and object indices name, so that a player reading them stays inside the
// record; the metafile's handle table has 3 slots.
TEST(GdiMetafile, RecordsWhoseFieldsLeaveThemAreRefused) {
    struct Case {
        const char* name;
        uint32_t type;
        // What follows type and size, so the word at index i lies at byte 8 + 4 * i of the record.
        std::vector<uint32_t> words;
        bool sound;
    };
    const std::vector<uint32_t> bounds = {0, 0, 10, 10};
    // Puts the 16 bytes of bounds first, so that tail starts at byte 24 of the record.
    auto with = [&](std::vector<uint32_t> tail) {
        std::vector<uint32_t> words = bounds;
        words.insert(words.end(), tail.begin(), tail.end());
        return words;
    };
    // Offsets count from the record's start. In the text records the string lies at 8 + 16 + 13 *
    // 4 = 76, so a record ending at 80 holds 4 characters but not 5; the sound one has its
    // advances at 80 and ends at 96. The bitmap's bits would start at 80, where its record ends.
    // 0x40000000 points of 4 bytes come to 2^32 bytes, which is 0 in 32-bit arithmetic, so a size
    // check that wraps would let that count pass.
    const Case cases[] = {
        {"polygon of its points", EMR_POLYGON, with({2, 1, 1, 2, 2}), true},
        {"polygon counting more points than it holds", EMR_POLYGON, with({3, 1, 1, 2, 2}), false},
        {"polygon without its count", EMR_POLYGON, bounds, false},
        {"16-bit polygon counting too many", EMR_POLYGON16, with({0x40000000, 0}), false},
        {"poly-polygon of its points", EMR_POLYPOLYGON, with({1, 2, 2, 1, 1, 2, 2}), true},
        {"poly-polygon whose polygons use more points than there are", EMR_POLYPOLYGON,
         with({2, 2, 2, 2, 1, 1, 2, 2}), false},
        {"16-bit poly-polygon counting more polygons than it holds", EMR_POLYPOLYGON16,
         with({5, 1, 1}), false},
        {"rectangle without its corners", EMR_RECTANGLE, {0, 0}, false},
        {"a second header", EMR_HEADER, {0, 0, 10, 10}, false},
        {"select of a table slot", EMR_SELECTOBJECT, {2}, true},
        {"select of a stock object", EMR_SELECTOBJECT, {0x80000005}, true},
        {"select past the table", EMR_SELECTOBJECT, {3}, false},
        {"pen made in the metafile's own slot", EMR_CREATEPEN, {0, 0, 1, 0, 0}, false},
        {"pen made past the table", EMR_CREATEPEN, {7, 0, 1, 0, 0}, false},
        {"brush in slot 1", EMR_CREATEBRUSHINDIRECT, {1, 0, 0, 0}, true},
        {"palette counting more entries than it holds",
         EMR_CREATEPALETTE,
         {1, 0x00050300, 0},
         false},
        {"text whose string lies past the record", EMR_EXTTEXTOUTA,
         with({1, 0, 0, 0, 0, 5, 76, 0, 0, 0, 0, 0, 0, 0x64636261}), false},
        {"text with its string and advances", EMR_EXTTEXTOUTA,
         with({1, 0, 0, 0, 0, 4, 76, 0, 0, 0, 0, 0, 80, 0x64636261, 1, 1, 1, 1}), true},
        {"wide text whose advances lie past the record", EMR_EXTTEXTOUTW,
         with({1, 0, 0, 0, 0, 2, 76, 0, 0, 0, 0, 0, 80, 0x00620061}), false},
        {"bitmap whose bits lie past the record", EMR_STRETCHDIBITS,
         with({0, 0, 0, 0, 1, 1, 0, 0, 80, 64, 0, 0, 1, 1}), false},
        {"extended pen counting more style entries than it holds",
         EMR_EXTCREATEPEN,
         {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 9},
         false},
    };
    for (const Case& c : cases) {
        EmfWriter w;
        // The sizes, the counts and the end record are right in each case, so the outcome turns on
        // the fields of this one record.
        w.record(c.type, c.words);
        w.eof();
        const std::vector<uint8_t> bytes = w.finish();
        HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
        EXPECT_EQ(emf != 0, c.sound) << c.name;
        if (emf) DeleteEnhMetaFile(emf);
    }
}
