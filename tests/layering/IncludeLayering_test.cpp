// The folders stay layered: no source includes a header of a folder built on
// it. The check itself is tried on a small tree with known edges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "IncludeLayering.h"

namespace fs = std::filesystem;

namespace {

// Fails once per violation and not at the first one, so a single run lists all the includes that
// have to move.
TEST(IncludeLayeringTest, NoIncludeRunsAgainstTheLayering) {
    const std::vector<LayeringViolation> found = findLayeringViolations(QUILO_SOURCE_DIR);
    // ADD_FAILURE is non-fatal, so the loop goes on and each violation gets its own line.
    for (const LayeringViolation& v : found)
        ADD_FAILURE() << describe(v);
    EXPECT_TRUE(found.empty());
}

// A scratch tree of sources, removed at the end.
class LayeringTree : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "layersXXXXXX").string();
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer. That is why
        // root_ is taken from pattern only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload does not throw, so a failed removal cannot fail the test.
        fs::remove_all(root_, ignored);
    }
    void write(const std::string& path, const std::string& text) {
        fs::create_directories((root_ / path).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the check reads the tree.
        std::ofstream(root_ / path) << text;
    }
    fs::path root_;
};

TEST_F(LayeringTree, ReportsEachForbiddenIncludeWithItsPlace) {
    write("renderer/core/LibContext.h", "#pragma once\n");
    write("renderer/table/Table.h", "#pragma once\n");
    write("renderer/procs/Proc.h", "#pragma once\n");
    write("platform/win32/win32_types.h", "#pragma once\n");
    write("include/public.h", "#pragma once\n#include \"platform/win32/win32_types.h\"\n");
    write("renderer/core/Uses.cpp", "#include \"renderer/table/Table.h\"\n#include <vector>\n");
    write("renderer/table/Up.cpp",
          "// up\n#include <cstdint>\n#include \"renderer/core/LibContext.h\"\n");
    // Blanks around the # must not hide the include, and ../core has to be resolved from the
    // file's own folder to be seen as renderer/core.
    write("renderer/table/Relative.cpp", "  #  include \"../core/LibContext.h\"\n");
    // Neither a line comment nor a block comment counts as an include, so this file is missing
    // from the expected list.
    write("renderer/table/Commented.cpp", "// #include \"renderer/core/LibContext.h\"\n"
                                          "/*\n#include \"renderer/core/LibContext.h\"\n*/\n");
    write("renderer/scanline/Scan.cpp", "#include \"renderer/procs/Proc.h\"\n");
    // A test takes the rules of the folder it mirrors, here renderer/table.
    write("tests/renderer/table/Up_test.cpp", "#include \"renderer/core/LibContext.h\"\n");
    write("tests/renderer/core/Ok_test.cpp", "#include \"renderer/table/Table.h\"\n");
    write("newfolder/Thing.cpp", "#include \"renderer/table/Table.h\"\n");
    write("fuzz/fuzz_any.cpp", "#include \"renderer/core/LibContext.h\"\n");
    write("examples/sample.c", "#include \"renderer/table/Table.h\"\n#include \"public.h\"\n");
    // A build folder is not a source folder.
    write("out/CMakeCache.txt", "");
    write("out/gen/Made.cpp", "#include \"renderer/core/LibContext.h\"\n");

    const std::vector<LayeringViolation> found = findLayeringViolations(root_);
    std::vector<std::string> described;
    for (const LayeringViolation& v : found)
        described.push_back(describe(v));
    // The vectors are compared in order, so the violations must come back sorted by path.
    const std::vector<std::string> expected = {
        "examples/sample.c:1: includes \"renderer/table/Table.h\": examples may include only "
        "include",
        "include/public.h:2: includes \"platform/win32/win32_types.h\": include may not include "
        "platform/win32",
        "newfolder/Thing.cpp:1: includes \"renderer/table/Table.h\": folder newfolder has no row "
        "in "
        "the layering table",
        "renderer/scanline/Scan.cpp:1: includes \"renderer/procs/Proc.h\": renderer/scanline may "
        "not include renderer/procs",
        "renderer/table/Relative.cpp:1: includes \"../core/LibContext.h\": renderer/table may not "
        "include renderer/core",
        "renderer/table/Up.cpp:3: includes \"renderer/core/LibContext.h\": renderer/table may not "
        "include renderer/core",
        "tests/renderer/table/Up_test.cpp:1: includes \"renderer/core/LibContext.h\": tests of "
        "renderer/table may not include renderer/core",
    };
    EXPECT_EQ(described, expected);
}

} // namespace
