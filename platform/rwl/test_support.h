// Call log and failure switches shared by the engine's source files.
#pragma once

#include <string>

namespace rwl {
// Records one call as "name(args)".
void logCall(const std::string& entry);
// True when a test asked the named operation to fail.
bool shouldFail(const char* operation);
} // namespace rwl
