// Call log and failure switches, so that callers' start, stop and failure
// paths can be checked.
#include "platform/rwl/test_support.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/rwl/rwl20.h"

namespace {
struct TestState {
    std::vector<std::string> log;
    std::set<std::string> failing;
};
TestState& state() {
    static TestState s;
    return s;
}
} // namespace

namespace rwl {
bool logEnabled() {
    static const bool enabled = [] {
        const char* setting = std::getenv("RWL20_CALL_LOG");
        return setting != nullptr && std::strcmp(setting, "1") == 0;
    }();
    return enabled;
}

// The log keeps the most recent calls only, so that a host that never reads
// it (every real one) does not grow without end as it renders and rebuilds.
constexpr size_t kLogLimit = size_t(1) << 20;
void logCall(const std::string& entry) {
    if (!logEnabled()) return;
    auto& log = state().log;
    if (log.size() >= kLogLimit) log.erase(log.begin(), log.begin() + kLogLimit / 2);
    log.push_back(entry);
}
bool shouldFail(const char* operation) {
    const auto& failing = state().failing;
    return !failing.empty() && failing.count(operation) != 0;
}
} // namespace rwl

extern "C" {
void rwlTestClearLog(void) {
    state().log.clear();
}
int rwlTestLogCount(void) {
    return static_cast<int>(state().log.size());
}
const char* rwlTestLogEntry(int index) {
    if (index < 0 || index >= rwlTestLogCount()) return nullptr;
    return state().log[static_cast<size_t>(index)].c_str();
}
void rwlTestSetFailure(const char* operation, int fail) {
    if (fail)
        state().failing.insert(operation);
    else
        state().failing.erase(operation);
}
void rwlTestClearFailures(void) {
    state().failing.clear();
}
}
