// Library contexts: creation, ray and hit records, user procedures, the dump
// and the table part of the context.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "renderer/core/LibContext.h"
#include "renderer/core/LibContextHooks.h"
#include "renderer/core/UserProc.h"
#include "renderer/system/CountedMemoryTest.h"
#include "renderer/system/Stream.h"
#include "renderer/system/TempDir.h"
#include "renderer/system/ZbMemory.h"

namespace {

// Checks library contexts from creation to destruction: their default fields, the pools behind ray
// and hit records, the list of user procedures, the dump file and the hooks that supply the class
// table. The fixture gives each test a new context and destroys it afterwards, inside a base class
// for counted memory. The hook test at the end needs contexts of its own, so it runs without the
// fixture and compares the byte count itself.
class LibContextTest : public CountedMemoryTest {
  protected:
    void SetUp() override {
        CountedMemoryTest::SetUp();
        ASSERT_EQ(createLibContext(&context_, nullptr), 0);
        ASSERT_NE(context_, nullptr);
    }
    void TearDown() override {
        // The procedures hang on the context, so they are cleared while it still exists; for an
        // empty list this must work as well.
        clearUserProcs(context_);
        EXPECT_EQ(destroyLibContext(context_), 0);
        CountedMemoryTest::TearDown();
    }
    LibContext* context_ = nullptr;
};

TEST_F(LibContextTest, StartsWithItsDefaults) {
    EXPECT_EQ(context_->magic, 2415);
    EXPECT_EQ(context_->errorCallback, nullptr);
    EXPECT_EQ(context_->table.searchPath, nullptr);
    EXPECT_EQ(context_->table.dataTypeCount, 12);
    EXPECT_EQ(context_->table.fileFormatCount, 13);
    // The primitive registry, linked in, filled the context hooks.
    EXPECT_NE(context_->primClasses, nullptr);
    EXPECT_EQ(context_->userProcs, nullptr);
    EXPECT_EQ(context_->userClassCount, 0);
    EXPECT_EQ(context_->nextPrimId, 1);
    EXPECT_EQ(context_->nextRayId, 1);
    // No dump is open. The value is -1 because 0 would be a valid file descriptor.
    EXPECT_EQ(context_->dumpFd, -1);
    EXPECT_EQ(context_->dumpStream, nullptr);
    // Both pools make 10 records in their first block and 50 in each later one.
    EXPECT_EQ(context_->rayPool->firstCount, 10);
    EXPECT_EQ(context_->rayPool->growCount, 50);
    EXPECT_EQ(context_->hitPool->firstCount, 10);
    EXPECT_EQ(context_->hitPool->growCount, 50);
    // The error reporter reads the callback through the context's leading fields.
    EXPECT_EQ(errorHandler(RENDER_ERROR | 4, context_, nullptr), 0);
}

// Ray numbers come from the counter, never from the reused block.
TEST_F(LibContextTest, RayIdsOnlyGrow) {
    RayRecord* first = takeRayRecord(context_);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rayId, 1);
    // Given back first so that its block is free for the next request. The second record still
    // gets number 2, and the counter then stands at 3.
    giveBackRayRecord(context_, first);
    RayRecord* second = nullptr;
    EXPECT_EQ(newRayRecord(context_, &second), 0);
    EXPECT_EQ(second->rayId, 2);
    EXPECT_EQ(context_->nextRayId, 3);
    giveBackRayRecord(context_, second);
}

TEST_F(LibContextTest, HitRecordsComeFromTheirPool) {
    // Twelve is just more than the first block of 10, so the pool has to grow once.
    HitRecord* hits[12];
    for (HitRecord*& h : hits)
        ASSERT_EQ(newHitRecord(context_, &h), 0);
    // 10 from the first block and 50 from the second.
    EXPECT_EQ(context_->hitPool->made, 60);
    for (HitRecord* h : hits)
        EXPECT_EQ(giveBackHitRecord(context_, h), 0);
    // Counts the records that were given back, not the 48 that were made but never handed out.
    EXPECT_EQ(context_->hitPool->freeCount, 12);
}

ZvStatus createNothing(const char*, void** data) {
    *data = nullptr;
    return 0;
}
// The three stubs do nothing; the tests only need valid functions to register, and compare this
// one's address to see that it was stored.
ZvStatus evaluateNothing(void*, UserSample*) {
    return 0;
}
void freeNothing(void*) {}

// Registers tiles, wires and tiles again. New entries go to the end and a repeated name is
// accepted, so a search from the front finds the older tiles with 0x11 and never the one with
// 0x33.
TEST_F(LibContextTest, UserProceduresKeepRegistrationOrder) {
    UserProc* node = nullptr;
    EXPECT_EQ(findUserProc(context_, "tiles", &node), NULL_DESCRIPTOR);
    EXPECT_EQ(node, nullptr);
    ASSERT_EQ(addUserProc(context_, "tiles", createNothing, evaluateNothing, freeNothing, 0x11), 0);
    ASSERT_EQ(addUserProc(context_, "wires", createNothing, evaluateNothing, freeNothing, 0x22), 0);
    ASSERT_EQ(addUserProc(context_, "tiles", createNothing, evaluateNothing, freeNothing, 0x33), 0);
    ASSERT_NE(context_->userProcs, nullptr);
    EXPECT_STREQ(context_->userProcs->name, "tiles");
    EXPECT_STREQ(context_->userProcs->next->name, "wires");

    // Names are compared with case, so a capital letter is enough to miss.
    EXPECT_EQ(findUserProc(context_, "Tiles", &node), NULL_DESCRIPTOR);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(findUserProc(context_, "tiles", &node), 0);
    EXPECT_EQ(node->needs, 0x11); // the first registration wins
    EXPECT_EQ(node->evaluate, &evaluateNothing);
    EXPECT_EQ(findUserProc(context_, "wires", &node), 0);
    EXPECT_EQ(node->needs, 0x22);

    EXPECT_EQ(clearUserProcs(context_), 0);
    EXPECT_EQ(context_->userProcs, nullptr);
    // An emptied list answers as one that never had the name.
    EXPECT_EQ(findUserProc(context_, "wires", &node), NULL_DESCRIPTOR);
}

// An 80-character name is accepted and shortened, not refused. Searching with exactly 63
// characters finds it, which shows that the cut name is the stored one.
TEST_F(LibContextTest, LongNamesAreCutTo63Characters) {
    const std::string longName(80, 'n');
    ASSERT_EQ(
        addUserProc(context_, longName.c_str(), createNothing, evaluateNothing, freeNothing, 0), 0);
    UserProc* node = nullptr;
    EXPECT_EQ(findUserProc(context_, std::string(63, 'n').c_str(), &node), 0);
    EXPECT_EQ(std::strlen(node->name), 63u);
}

TEST(RTLProc, IsStubbedOut) {
    // Points to itself, which gives a known value that is not null; the last check can then tell
    // that the call wrote nothing.
    void* procedure = &procedure;
    EXPECT_EQ(RTLProc("wood", &procedure), STUBBED_OUT);
    EXPECT_EQ(RTLProc("", &procedure), STUBBED_OUT);
    EXPECT_EQ(procedure, &procedure);
}

TEST_F(LibContextTest, DumpWritesEveryByteAndCloses) {
    TempDir dir;
    const std::string path = dir.file("scene.dump");
    ASSERT_EQ(openDump(context_, path.c_str()), 0);
    ASSERT_NE(context_->dumpStream, nullptr);
    EXPECT_GE(context_->dumpFd, 0);
    EXPECT_EQ(storeStream(context_->dumpStream, "packet", 6), 0);
    // Closing comes before the size check, so bytes still held by the stream are in the file by
    // then. It also puts both dump fields back to their closed state.
    EXPECT_EQ(closeDump(context_), 0);
    EXPECT_EQ(context_->dumpFd, -1);
    EXPECT_EQ(context_->dumpStream, nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 6);
    // The mask removes the file type bits. What remains is read and write for the owner and
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The directory does not exist, so the file cannot be created; the context must stay in its
    // closed state.
    EXPECT_EQ(openDump(context_, dir.file("no/such/dir").c_str()), CREATE_ERROR);
    EXPECT_EQ(context_->dumpFd, -1);
}

// Hooks that a registry fills: the context uses them for its class table.
int gCopies = 0;
// Plays the registry. The 64 bytes only stand for a table and are not read as classes here; they
// come from allocBytes so that bytesCurr counts them and the context can free them.
ZvStatus copyTwoClasses(LibContext* context) {
    ++gCopies;
    context->primClasses = static_cast<PrimClass*>(allocBytes(64));
    return context->primClasses != nullptr ? 0 : NO_MEMORY;
}
ZvStatus refuseClasses(LibContext*) {
    return NO_MEMORY;
}

TEST(LibContextHooksTest, RegistryHooksAreCalledAndFailuresCarryRenderError) {
    const int32_t start = bytesCurr();
    // The hooks are global, so the set found here is kept and put back at the end; otherwise later
    // contexts would be made with the test's hooks.
    const LibContextHooks saved = libContextHooks();
    // All other hooks stay null, which leaves the context to its default way of freeing the table.
    LibContextHooks hooks{};
    hooks.copyPrimClasses = copyTwoClasses;
    setLibContextHooks(hooks);
    LibContext* context = nullptr;
    ASSERT_EQ(createLibContext(&context, nullptr), 0);
    EXPECT_EQ(gCopies, 1);
    EXPECT_NE(context->primClasses, nullptr);
    destroyLibContext(context); // the default free releases the table

    hooks.copyPrimClasses = refuseClasses;
    setLibContextHooks(hooks);
    // The hook's own status is kept and joined with RENDER_ERROR, and the caller gets a null
    // context.
    EXPECT_EQ(createLibContext(&context, nullptr), RENDER_ERROR | NO_MEMORY);
    EXPECT_EQ(context, nullptr);
    setLibContextHooks(saved);
    // Covers both paths: the table of the first context and whatever the failed creation had
    // already allocated.
    EXPECT_EQ(bytesCurr(), start);
}

} // namespace
