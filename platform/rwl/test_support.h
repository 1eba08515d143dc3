// Call log and failure switches shared by the engine's source files.
#pragma once

#include <string>
#include <type_traits>

namespace rwl {
// Whether calls are recorded: only in processes started with RWL20_CALL_LOG=1
// (the test processes), so a host pays nothing for the log.
bool logEnabled();

// Records one call as "name(args)" when the log is on.
void logCall(const std::string& entry);

// One argument as the log writes it: a number as std::to_string gives it
// (floats with six decimals), a text as it is and a null text as nothing.
inline std::string logArgument(const char* text) {
    return text ? text : "";
}
template <class Number, std::enable_if_t<std::is_arithmetic_v<Number>, int> = 0>
std::string logArgument(Number value) {
    return std::to_string(value);
}

// Records a call as "name(a,b,...)" from its arguments.
template <class... Args> void logCallArgs(const char* name, const Args&... args) {
    if (!logEnabled()) return;
    std::string entry = std::string(name) + "(";
    const char* separator = "";
    ((entry += separator, entry += logArgument(args), separator = ","), ...);
    logCall(entry + ")");
}

// True when a test asked the named operation to fail.
bool shouldFail(const char* operation);
} // namespace rwl
