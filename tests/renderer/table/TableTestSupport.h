// Shared fixture of the texture-table tests: counted memory held to its start
// value, a table context that points at the constant tables,
// and small helpers to make tables and files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "renderer/system/ZbMemory.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableContext.h"
#include "renderer/table/TableRows.h"

// A run record as its count and colour, for failure messages.
inline void PrintTo(const SBRun& run, std::ostream* out) {
    *out << "SBRun{" << run.count << " x " << int(run.r) << ',' << int(run.g) << ',' << int(run.b)
         << ',' << int(run.a) << '}';
}

class TableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        startBytes_ = bytesCurr();
        context_ = TableContext{};
        initTableContext(&context_);
    }

    void TearDown() override {
        freeSearchPath(&context_);
        EXPECT_EQ(bytesCurr(), startBytes_) << "counted memory leaked";
    }

    // A memory table set up by createTable; fails the test when it cannot be made.
    Table* memoryTable(int32_t dataType, int32_t organisation, std::vector<int32_t> resolution) {
        Table* table = nullptr;
        EXPECT_EQ(newTable(&table, &context_, TABLE_IN_MEMORY), 0);
        resolution.resize(3, 1);
        EXPECT_EQ(
            createTable(table, dataType, resolution.data(), organisation, nullptr, 0, nullptr), 0);
        return table;
    }

    TableContext context_{};
    int32_t startBytes_ = 0;
};

// A scratch directory under the system's temporary folder, removed with its files.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes the bytes into the named file (subdirectories are made first).
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const;
    std::string makeDir(const std::string& name) const;

  private:
    std::string path_;
};
