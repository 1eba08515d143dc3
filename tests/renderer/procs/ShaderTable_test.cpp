// Tables by name for procedures: derived mip-mapped and bump tables shared
// under their own keys, type checks, tables left on file, and giving back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ProcTestKit.h"
#include "renderer/procs/ShaderTable.h"
#include "renderer/table/Table.h"
#include "renderer/table/TableCache.h"

namespace {

class ShaderTableTest : public ProcFixture {
  protected:
    void SetUp() override {
        ProcFixture::SetUp();
        ASSERT_EQ(newTableCache(&cache_), 0);
    }
    void TearDown() override {
        destroyTableCache(cache_);
        ProcFixture::TearDown();
    }
    // An unmipped 4 x 4 grey image in the cache under the name.
    Table* addImage(const char* name, int32_t dataType) {
        Table* image = nullptr;
        EXPECT_EQ(newTable(&image, &context_->table, TABLE_IN_MEMORY), 0);
        const int32_t resolution[3] = {4, 4, 1};
        EXPECT_EQ(createTable(image, dataType, resolution, ORG_2D, nullptr, 0, nullptr), 0);
        std::memset(image->data, 128, size_t(tableDataBytes(image)));
        EXPECT_EQ(addCachedTable(cache_, name, nullptr, image), 0);
        releaseTable(image);
        return image;
    }
    int32_t users(const std::string& key) {
        for (TableCacheNode* n = cache_->entries; n != nullptr; n = n->next)
            if (key == n->name) return n->count;
        return 0;
    }
    ZvStatus get(const char* name, int32_t dataType, int32_t sampleType, Table** table,
                 const char** key, int32_t onFile = 0) {
        return getShaderTable(table, key, name, nullptr, cache_, context_, dataType, onFile,
                              sampleType, 0, nullptr);
    }
    TableCache* cache_ = nullptr;
};

TEST_F(ShaderTableTest, MipMappedLookupsOfAnImageShareOneDerivedTable) {
    Table* image = addImage("wall.tga", TD_RGBA8);
    Table* first = nullptr;
    Table* second = nullptr;
    const char* key1 = nullptr;
    const char* key2 = nullptr;
    ASSERT_EQ(get("wall.tga", TD_RGBA8, SAMPLE_MIPMAP, &first, &key1), 0);
    ASSERT_EQ(get("wall.tga", TD_RGBA8, SAMPLE_MIPMAP, &second, &key2), 0);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, image);
    EXPECT_NE(tableMipInfo(first), nullptr);
    EXPECT_STREQ(key1, "$lmr$-txr-wall.tga");
    EXPECT_EQ(users("$lmr$-txr-wall.tga"), 2);

    // Plain lookups take the image itself.
    Table* plain = nullptr;
    const char* key3 = nullptr;
    ASSERT_EQ(get("wall.tga", TD_RGBA8, SAMPLE_BILINEAR, &plain, &key3), 0);
    EXPECT_EQ(plain, image);
    EXPECT_STREQ(key3, "wall.tga");
    EXPECT_EQ(users("wall.tga"), 2);

    // A bump lookup makes one bump table from the same image.
    Table* bump1 = nullptr;
    Table* bump2 = nullptr;
    const char* key4 = nullptr;
    const char* key5 = nullptr;
    ASSERT_EQ(get("wall.tga", TD_BUMP, SAMPLE_NONE, &bump1, &key4), 0);
    ASSERT_EQ(get("wall.tga", TD_BUMP, SAMPLE_NONE, &bump2, &key5), 0);
    EXPECT_EQ(bump1, bump2);
    EXPECT_EQ(bump1->dataType, TD_BUMP);
    EXPECT_EQ(users("$lmr$-bmp-wall.tga"), 2);

    // Giving back: by the key, and by the name falling back to the bump key.
    EXPECT_EQ(releaseShaderTable(key1, nullptr, cache_), 0);
    EXPECT_EQ(releaseShaderTable(key4, nullptr, cache_), 0);
    EXPECT_EQ(users("$lmr$-bmp-wall.tga"), 1);
    for (const char* key : {key1, key2, key4, key5})
        freeShaderTableKey(key, "wall.tga");
}

TEST_F(ShaderTableTest, ReleasingByNameFallsBackToTheBumpThenTheMipKey) {
    addImage("$lmr$-bmp-a", TD_BUMP);
    addImage("$lmr$-txr-a", TD_RGBA8);
    EXPECT_EQ(releaseShaderTable("a", nullptr, cache_), 0);
    EXPECT_EQ(users("$lmr$-bmp-a"), 0);
    EXPECT_EQ(users("$lmr$-txr-a"), 1);
    EXPECT_EQ(releaseShaderTable("a", nullptr, cache_), 0);
    EXPECT_EQ(releaseShaderTable("a", nullptr, cache_), FAILURE);
}

TEST_F(ShaderTableTest, RefusalsKeepNothing) {
    addImage("grey", TD_RGBA8);
    Table* table = reinterpret_cast<Table*>(1);
    const char* key = "x";
    EXPECT_EQ(get("grey", TD_RGBA8, SAMPLE_BILINEAR, &table, &key, 1), 0x800DF);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(get("grey", TD_BYTE, SAMPLE_BILINEAR, &table, &key), 0x800DD);
    EXPECT_EQ(get("grey", TD_RGB8, SAMPLE_MIPMAP, &table, &key), 0x800DD);
    EXPECT_EQ(users("grey"), 1);
    const ZvStatus missing = get("no-such-file.tga", TD_RGBA8, SAMPLE_BILINEAR, &table, &key);
    EXPECT_NE(missing, 0);
    EXPECT_NE(missing & TABLE_ERROR, 0);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(countCachedTables(cache_), 1);
    EXPECT_NE(get(nullptr, TD_RGBA8, SAMPLE_BILINEAR, &table, &key) & TABLE_ERROR, 0);
}

// A file found along the search path (an 8-bit run-length BMP that
// ImageMagick wrote) becomes a mip-mapped table under its own name.
TEST_F(ShaderTableTest, AFileAlongTheSearchPathIsLoadedAndMipMapped) {
    // The table tests' folder of such files, beside this folder's.
    std::string folder = QUILO_TEST_DATA_DIR;
    folder.replace(folder.rfind("/procs/data"), std::string("/procs/data").size(), "/table/data");
    ASSERT_EQ(setSearchPath(&context_->table, folder.c_str()), 0);
    Table* table = nullptr;
    const char* key = nullptr;
    ASSERT_EQ(get("rle8_w5.bmp", TD_RGBA8, SAMPLE_MIPMAP, &table, &key), 0);
    EXPECT_STREQ(key, "rle8_w5.bmp");
    EXPECT_NE(tableMipInfo(table), nullptr);
    EXPECT_EQ(table->resolution[0], 5);
    EXPECT_EQ(users("rle8_w5.bmp"), 1);
    Table* again = nullptr;
    ASSERT_EQ(get("rle8_w5.bmp", TD_RGBA8, SAMPLE_MIPMAP, &again, &key), 0);
    EXPECT_EQ(again, table);
    EXPECT_EQ(releaseShaderTable(key, nullptr, cache_), 0);
    EXPECT_EQ(users("rle8_w5.bmp"), 1);
}

} // namespace
