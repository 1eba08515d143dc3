// Try scopes of the class library. Its exceptions travel by pointer; the
// scope that catches one deletes it when the scope closes. An allocation
// that yields nothing (std::bad_alloc) counts as the out-of-memory
// exception. Any other exception passes through unchanged.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "platform/classlib/CException.h"

// Owns a caught exception and hands it back with Delete().
struct CExceptionDeleter {
    void operator()(CException* e) const noexcept {
        if (e) e->Delete();
    }
};
using CExceptionPtr = std::unique_ptr<CException, CExceptionDeleter>;

// Runs the work in a try scope: answers null when it completed, else the
// exception that left it, deleted when the answer goes out of scope.
template <class Work> CExceptionPtr TryScope(Work&& work) {
    try {
        std::forward<Work>(work)();
    } catch (CException* e) {
        return CExceptionPtr(e);
    } catch (const std::bad_alloc&) {
        return CExceptionPtr(CMemoryException::Instance());
    }
    return nullptr;
}

// Runs the work; when a class-library exception leaves it, the clean-up step
// runs first and the same exception is thrown on (an allocation failure goes
// on as the out-of-memory exception). The clean-up must not throw.
template <class Work, class Cleanup> void TryWithCleanup(Work&& work, Cleanup&& cleanup) {
    try {
        std::forward<Work>(work)();
    } catch (CException*) {
        cleanup();
        throw;
    } catch (const std::bad_alloc&) {
        cleanup();
        CMemoryException::Throw();
    }
}
