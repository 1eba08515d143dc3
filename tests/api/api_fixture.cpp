// Engine log and message-box helpers of the API tests.
#include "api_fixture.h"

#include "platform/rwl/rwl20.h"
#include "platform/win32/win32_user.h"

std::vector<std::string> EngineCalls() {
    std::vector<std::string> calls;
    // Each entry is copied into its own std::string, so the result outlives a later
    // ResetEngineLog.
    for (int i = 0; i < rwlTestLogCount(); ++i)
        calls.emplace_back(rwlTestLogEntry(i));
    return calls;
}

void ResetEngineLog() {
    rwlTestClearLog();
    rwlTestClearFailures();
}

namespace {
int record(HWND, const char* text, const char* caption, UINT type, void* context) {
    static_cast<MessageBoxRecorder*>(context)->shown.push_back({text, caption, type});
    return IDOK;
}
} // namespace

MessageBoxRecorder::MessageBoxRecorder() {
    // The recorder's own address is the context, so it must not move while registered.
    qlowinSetMessageBoxResponder(record, this);
}

MessageBoxRecorder::~MessageBoxRecorder() {
    // Nothing earlier is put back, so two recorders must not overlap.
    qlowinSetMessageBoxResponder(nullptr, nullptr);
}
