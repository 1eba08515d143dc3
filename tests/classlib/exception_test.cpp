/*
 * Checks how class-library exceptions travel and who frees them. They are thrown as pointers, so a
 * plain catch block ends with Delete(), while TryScope turns a failure into a CExceptionPtr that
 * holds the exception for the caller. TryWithCleanup runs its second callable only on failure and
 * lets the exception go on.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "classlib_fixture.h"

TEST(Exceptions, KindsDeriveFromTheBaseAndTravelByPointer) {
    struct Case {
        void (*raise)();
        const CRuntimeClass* kind;
    } const cases[] = {
        {[] { CMemoryException::Throw(); }, RUNTIME_CLASS(CMemoryException)},
        {[] { CNotSupportedException::Throw(); }, RUNTIME_CLASS(CNotSupportedException)},
        {[] { CFileException::Throw(CFileException::diskFull, 28, "f"); },
         RUNTIME_CLASS(CFileException)},
        {[] { CArchiveException::Throw(CArchiveException::badClass); },
         RUNTIME_CLASS(CArchiveException)},
    };
    // GetRuntimeClass must give the exact class, while IsKindOf also accepts the base; a handler
    // for CException* therefore catches all four kinds.
    for (const Case& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << "nothing thrown";
        } catch (CException* e) {
            EXPECT_EQ(e->GetRuntimeClass(), c.kind);
            EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CException)));
            char text[64];
            EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
            e->Delete();
        }
    }
}

TEST(Exceptions, FileExceptionKeepsCauseAndFile) {
    try {
        CFile file("/nonexistent-dir/x", CFile::modeRead);
        ADD_FAILURE();
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e->m_strFileName, "/nonexistent-dir/x");
        e->Delete();
    }
}

TEST(TryScope, CompletedWorkAnswersNull) {
    int ran = 0;
    EXPECT_EQ(TryScope([&] { ++ran; }), nullptr);
    EXPECT_EQ(ran, 1);
}

TEST(TryScope, CatchesClassLibraryExceptionsAndAllocationFailure) {
    CExceptionPtr archive =
        TryScope([] { CArchiveException::Throw(CArchiveException::endOfFile); });
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(static_cast<CArchiveException*>(archive.get())->m_cause,
              CArchiveException::endOfFile);

    // A standard bad_alloc is not a CException, yet it comes back as a CMemoryException, so
    // callers have one kind of result to test.
    CExceptionPtr memory = TryScope([] { throw std::bad_alloc(); });
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(memory->IsKindOf(RUNTIME_CLASS(CMemoryException)));
}

TEST(TryScope, OtherExceptionsPassThrough) {
    EXPECT_THROW(TryScope([] { throw std::runtime_error("not ours"); }), std::runtime_error);
}

TEST(TryScope, CleanupRunsBeforeTheSameExceptionGoesOn) {
    // Made outside the lambda so that its address can be compared with what is caught: the cleanup
    // must pass on the same object, not a copy.
    auto* thrown = new CNotSupportedException;
    int cleaned = 0;
    CException* caught = nullptr;
    try {
        TryWithCleanup([&] { throw thrown; }, [&] { ++cleaned; });
    } catch (CException* e) {
        caught = e;
    }
    EXPECT_EQ(cleaned, 1);
    EXPECT_EQ(caught, thrown);
    caught->Delete();

    cleaned = 0;
    // The inner call cleans up and lets the failure out, and the outer TryScope then turns it into
    // a CMemoryException.
    CExceptionPtr memory =
        TryScope([&] { TryWithCleanup([] { throw std::bad_alloc(); }, [&] { ++cleaned; }); });
    EXPECT_EQ(cleaned, 1);
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(memory->IsKindOf(RUNTIME_CLASS(CMemoryException)));

    cleaned = 0;
    // Work that completes must leave the cleanup unused.
    TryWithCleanup([] {}, [&] { ++cleaned; });
    EXPECT_EQ(cleaned, 0);
}

TEST(Exceptions, OutOfMemoryExceptionSurvivesDelete) {
    // Reporting a failed allocation must not need one: the exception is made
    // once and Delete() leaves it in place.
    CMemoryException* first = CMemoryException::Instance();
    first->Delete();
    EXPECT_EQ(CMemoryException::Instance(), first);
    EXPECT_TRUE(first->IsKindOf(RUNTIME_CLASS(CMemoryException)));
}
