// The process's real-time engine state: the session count, the device the
// first session opened, and the device-capability block read when the
// engine opened. cActionList::StartEngine and StopEngine work on it.
#pragma once

#include <cstdint>

constexpr int kDeviceCapabilitiesSize = 164; // 41 32-bit words

// Copies the 164-byte capability block into the caller's buffer.
void CopyDeviceCapabilities(void* buffer);

// Number of sessions begun and not yet finished.
int EngineSessionCount();
