// The frame that every export runs its work in: one try scope of the class
// library. A class-library exception (cQLOException and cQLOMathException
// included) that leaves the work is deleted and the export answers -10000;
// an allocation that yields nothing (std::bad_alloc) counts as the class
// library's out-of-memory exception and answers -10000 too. Any other
// exception passes through to the caller unchanged.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/classlib/TryScope.h"

constexpr int32_t kExportOk = 0;
constexpr int32_t kExportFailed = -10000;

// Runs the work; a work that answers a status passes it on when it completes.
template <class Work> int32_t ExportFrame(Work&& work) {
    int32_t status = kExportOk;
    CExceptionPtr caught = TryScope([&] {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>)
            work();
        else
            status = static_cast<int32_t>(work());
    });
    return caught ? kExportFailed : status;
}
