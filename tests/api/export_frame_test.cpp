/*
 * Runs small lambdas through ExportFrame and checks how each way of leaving them reaches the
 * caller. Work that returns nothing gives 0, and work that returns a status passes it on. The
 * library's own exceptions, the class library's and std::bad_alloc become QLO_ERR_FAILED, while a
 * std::runtime_error goes through unchanged.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "api/ExportFrame.h"
#include "core/cQLOException.h"
#include "quilo20.h"

TEST(ExportFrame, StatusesForWhatLeavesTheWork) {
    struct Case {
        const char* what;
        int32_t (*run)();
        int32_t status;
    } const cases[] = {
        {"completed", [] { return ExportFrame([] {}); }, 0},
        {"completed with a status", [] { return ExportFrame([] { return -10; }); }, -10},
        {"cQLOException", [] { return ExportFrame([] { ThrowException(); }); }, QLO_ERR_FAILED},
        {"cQLOMathException", [] { return ExportFrame([] { ThrowMathException(); }); },
         QLO_ERR_FAILED},
        {"archive exception",
         [] { return ExportFrame([] { CArchiveException::Throw(CArchiveException::badClass); }); },
         QLO_ERR_FAILED},
        {"out of memory", [] { return ExportFrame([] { CMemoryException::Throw(); }); },
         QLO_ERR_FAILED},
        {"allocation failure", [] { return ExportFrame([] { throw std::bad_alloc(); }); },
         QLO_ERR_FAILED},
    };
    // The case's name is added to the message, as the loop would not otherwise show which one
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.status) << c.what;
}

TEST(ExportFrame, WorkAfterTheExceptionIsSkipped) {
    int out = 7;
    EXPECT_EQ(ExportFrame([&] {
                  ThrowException();
                  out = 1;
              }),
              QLO_ERR_FAILED);
    // Still 7, so the throw left the lambda before the assignment.
    EXPECT_EQ(out, 7);
}

TEST(ExportFrame, OtherExceptionsPassToTheCaller) {
    // A host callback's exception must reach the host and not turn into a status.
    EXPECT_THROW(ExportFrame([] { throw std::runtime_error("host's"); }), std::runtime_error);
}
