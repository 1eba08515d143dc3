// Engine start and stop for the sessions of the process.
#include "api/EngineState.h"

#include <cstring>

#include "api/cActionList.h"
#include "core/cQLOException.h"
#include "platform/classlib/TryScope.h"
#include "platform/rwl/rwl20.h"

namespace {
// One for the process, zero at load.
struct EngineState {
    int sessionCount;
    RwlDevice device; // opened by name; null when the default driver was opened
    uint8_t capabilities[kDeviceCapabilitiesSize];
};
EngineState g_engine{};

constexpr char kDefaultDriver[] = "MSWindows";
constexpr int kDriverNameSize = 260;

// Opens the engine on the device the selector names, else on the default driver.
void openEngine(int32_t deviceSelector, bool& started) {
    if (deviceSelector != 0) {
        rwlStartup();
        started = true;
        RwlDriverList list = rwlGetDriverList();
        RwlDriver driver = rwlFindDriver(list, deviceSelector, 0, 0, 0, 0);
        if (driver) {
            char name[kDriverNameSize] = {};
            rwlGetDriverName(list, driver, name, kDriverNameSize);
            RwlDevice device = rwlOpenDevice(name, 0);
            g_engine.device = device;
            if (!device || !rwlDeviceInitialize(device, 0, 0, 0) ||
                !rwlDeviceActivate(device, 0, 0, 0))
                ThrowException();
        } else if (!rwlOpenDriver(kDefaultDriver, nullptr, 0, nullptr)) {
            ThrowException();
        }
    } else {
        const int32_t option[2] = {2, 1};
        if (!rwlOpenDriver(kDefaultDriver, nullptr, 1, option)) ThrowException();
        rwlSetText("DEBUG:");
        rwlSetNumeric(1);
        rwlSetNumeric(2);
    }
    rwlGetDeviceInfo(RWL_INFO_CAPABILITIES, g_engine.capabilities, kDeviceCapabilitiesSize);
}
} // namespace

// Start: the first session opens the engine. A failed start closes what it
// opened, so nothing leaks into the retry, and restores the session count.
void cActionList::StartEngine(int32_t deviceSelector) {
    const int before = g_engine.sessionCount++;
    if (before != 0) return;
    std::memset(g_engine.capabilities, 0, sizeof g_engine.capabilities);
    g_engine.device = nullptr;
    bool started = false;
    TryWithCleanup([&] { openEngine(deviceSelector, started); },
                   [&]() noexcept {
                       if (g_engine.device) {
                           rwlCloseDevice(g_engine.device);
                           rwlShutdownAfterDevice();
                           g_engine.device = nullptr;
                       } else if (started) {
                           rwlShutdown();
                       }
                       g_engine.sessionCount = before;
                   });
}

// Stop: the last session closes the engine, whichever session opened it.
void cActionList::StopEngine() {
    if (g_engine.sessionCount <= 0 || --g_engine.sessionCount != 0) return;
    if (g_engine.device) {
        rwlCloseDevice(g_engine.device);
        rwlShutdownAfterDevice();
        g_engine.device = nullptr;
    } else {
        rwlShutdown();
    }
}

// The block stays as the last start left it after the engine closes.
void CopyDeviceCapabilities(void* buffer) {
    std::memcpy(buffer, g_engine.capabilities, sizeof g_engine.capabilities);
}

int EngineSessionCount() {
    return g_engine.sessionCount;
}
