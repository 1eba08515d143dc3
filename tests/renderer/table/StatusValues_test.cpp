// The numeric values of the texture tables' status words (the code with
// TABLE_ERROR), pinned once here; every other test names statuses. The values
// are part of the interface: applications compare status words with numbers.
#include <gtest/gtest.h>

#include "renderer/table/Table.h"

namespace {

// Compares the result of tableStatus for each listed code with a number written out by hand. Tests
// that use the names on both sides would still pass if a code were renumbered or the error bits
// changed; this one would not. The rows of one array feed a single loop, so a new code needs just
// one more row.
struct PinnedStatus {
    const char* name;
    ZvStatus status;
    ZvStatus value;
};

TEST(TableStatusValues, StatusWordsOfTheTables) {
    // Each expected word is 0x80000 plus the plain code: BAD_FILE is 218, or 0xDA, and gives
    // 0x800DA. The codes have gaps, so a value cannot be worked out from its place in the list.
    const PinnedStatus cases[] = {
        {"FAILURE", tableStatus(FAILURE), 0x80001},
        {"NOT_SUPPORTED", tableStatus(NOT_SUPPORTED), 0x80002},
        {"INFO_MISSING", tableStatus(INFO_MISSING), 0x80003},
        {"NO_MEMORY", tableStatus(NO_MEMORY), 0x80004},
        {"INVALID_ARGUMENT", tableStatus(INVALID_ARGUMENT), 0x80005},
        {"OPEN_ERROR", tableStatus(OPEN_ERROR), 0x80064},
        {"CREATE_ERROR", tableStatus(CREATE_ERROR), 0x80065},
        {"WRITE_ERROR", tableStatus(WRITE_ERROR), 0x80066},
        {"READ_ERROR", tableStatus(READ_ERROR), 0x80067},
        {"SEEK_ERROR", tableStatus(SEEK_ERROR), 0x8006A},
        {"DATATYPE_NOT_SUPPORTED", tableStatus(DATATYPE_NOT_SUPPORTED), 0x800D2},
        {"NUM_DIMENSIONS_NOT_SUPPORTED", tableStatus(NUM_DIMENSIONS_NOT_SUPPORTED), 0x800D3},
        {"MEMORG_NOT_SUPPORTED", tableStatus(MEMORG_NOT_SUPPORTED), 0x800D4},
        {"SAMPLETYPE_NOT_SUPPORTED", tableStatus(SAMPLETYPE_NOT_SUPPORTED), 0x800D5},
        {"FORMAT_NOT_SUPPORTED", tableStatus(FORMAT_NOT_SUPPORTED), 0x800D6},
        {"CANT_DETERMINE_FORMAT", tableStatus(CANT_DETERMINE_FORMAT), 0x800D7},
        {"SEQUENTIAL_READ_ONLY", tableStatus(SEQUENTIAL_READ_ONLY), 0x800D8},
        {"SEQUENTIAL_WRITE_ONLY", tableStatus(SEQUENTIAL_WRITE_ONLY), 0x800D9},
        {"BAD_FILE", tableStatus(BAD_FILE), 0x800DA},
        {"TABLE_NOT_MIPPED", tableStatus(TABLE_NOT_MIPPED), 0x800DB},
        {"TABLES_DIFFERENT_SIZE", tableStatus(TABLES_DIFFERENT_SIZE), 0x800DC},
        {"CANT_CONVERT_DATA", tableStatus(CANT_CONVERT_DATA), 0x800DD},
        {"NEEDS_NOT_MEM_RESIDENT", tableStatus(NEEDS_NOT_MEM_RESIDENT), 0x800DE},
        {"NEEDS_MEM_RESIDENT", tableStatus(NEEDS_MEM_RESIDENT), 0x800DF},
        {"PARTIAL_SBRUN", tableStatus(PARTIAL_SBRUN), 0x800E0},
    };
    // EXPECT lets the loop go on after a mismatch, and the name is printed because the two numbers
    // alone would not say which code moved.
    for (const PinnedStatus& c : cases)
        EXPECT_EQ(c.status, c.value) << c.name;
}

} // namespace
