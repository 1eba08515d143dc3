// The timing log: one process-wide log file and start time.
#include "renderer/system/TimingLog.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "renderer/system/ZbMemory.h"

namespace {

// The open log, whether it is ours to close, and when the clock started.
struct TimingLogState {
    FILE* file = nullptr;
    bool owned = false;
    std::chrono::steady_clock::time_point start;
};
TimingLogState gLog;

} // namespace

int startTimer(const char* name) {
    stopTimer();
    if (name == nullptr) return 1;
    if (std::strcmp(name, "stdout") == 0 || std::strcmp(name, "STDOUT") == 0) {
        gLog.file = stdout;
    } else if (std::strcmp(name, "stderr") == 0 || std::strcmp(name, "STDERR") == 0) {
        gLog.file = stderr;
    } else {
        gLog.file = std::fopen(name, "w");
        gLog.owned = gLog.file != nullptr;
    }
    gLog.start = std::chrono::steady_clock::now();
    return gLog.file != nullptr ? 0 : 1;
}

// Elapsed time in hundredths of seconds, as the clock is kept.
void logTimer(const char* label) {
    if (gLog.file == nullptr) return;
    const auto elapsed = std::chrono::steady_clock::now() - gLog.start;
    const long hundredths = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 10);
    std::fprintf(gLog.file, "%7.2f secs: %8ld curr, %8ld high", hundredths / 100.0,
                 static_cast<long>(bytesCurr()), static_cast<long>(bytesHigh()));
    std::fprintf(gLog.file, ",  %s\n", label != nullptr ? label : "");
}

void stopTimer() {
    if (gLog.owned) std::fclose(gLog.file);
    gLog = TimingLogState{};
}

char* timeStamp(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return buffer;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (std::strftime(buffer, size, "%a %b %d %H:%M:%S %Y", &local) == 0) buffer[0] = '\0';
    return buffer;
}
