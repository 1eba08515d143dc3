// Engine start-up, drivers, devices, settings and device queries.
#include <cstring>
#include <string>
#include <vector>

#include "platform/rwl/rwl20.h"
#include "platform/rwl/test_support.h"
#include "platform/win32/win32_user.h"

// Keeps the engine's start-up, driver, device and settings state in the single record g_engine,
// which the calls below fill and rwlGetDeviceInfo packs into the caller's buffer. A caller can
// pick a driver from the static list, open a device or a driver by name, and then load a table and
// settings. The exported calls log themselves first, and those that can be refused answer 0 or
// null before they change any state. Either shutdown call puts the record back to its defaults,
// while device objects stay with the caller until rwlCloseDevice.
struct RwlDriverRec {
    int32_t selector;
    const char* name;
};
struct RwlDriverListRec {
    RwlDriverRec drivers[2];
};
struct RwlDeviceRec {
    std::string name;
    bool initialized = false;
    bool active = false;
};

namespace {
constexpr int kEngineBlockSize = 64;

// The member defaults double as the state after shutdown, because both shutdown calls assign a
// fresh EngineState. A new field needs an initializer that means "nothing set yet".
struct EngineState {
    bool started = false;
    bool open = false;
    std::string driverName;
    // The most recently opened device, not owned by this record: the caller holds the handle and
    // ends it with rwlCloseDevice.
    RwlDevice device = nullptr;
    int32_t deviceMode = 0;
    // rwlSetDeviceTable accepts a table only under this id, so callers ask for it first with
    // RWL_INFO_TABLE_ID.
    int32_t tableId = 1;
    std::vector<unsigned char> table;
    std::string text;
    int32_t numericSettings = 0;
};
EngineState g_engine;
// Static storage: the list and driver pointers handed out point in here, so they stay valid across
// a shutdown and callers must not free them.
RwlDriverListRec g_drivers{{{1, "MSWindows"}, {2, "MemoryDIB"}}};
} // namespace

extern "C" {

int rwlStartup(void) {
    rwl::logCall("rwlStartup()");
    if (rwl::shouldFail("rwlStartup")) return 0;
    g_engine.started = true;
    return 1;
}

RwlDriverList rwlGetDriverList(void) {
    rwl::logCall("rwlGetDriverList()");
    if (rwl::shouldFail("rwlGetDriverList")) return nullptr;
    return &g_drivers;
}

RwlDriver rwlFindDriver(RwlDriverList list, int32_t selector, int32_t a, int32_t b, int32_t c,
                        int32_t d) {
    rwl::logCallArgs("rwlFindDriver", selector, a, b, c, d);
    if (!list || rwl::shouldFail("rwlFindDriver")) return nullptr;
    // Iterates by reference so that the address returned is the list's own entry and not that of a
    // copy.
    for (RwlDriverRec& driver : list->drivers)
        if (driver.selector == selector) return &driver;
    return nullptr;
}

int rwlGetDriverName(RwlDriverList list, RwlDriver driver, char* name, int size) {
    rwl::logCallArgs("rwlGetDriverName", size);
    if (!list || !driver || !name || size <= 0 || rwl::shouldFail("rwlGetDriverName")) return 0;
    // strncpy writes no terminator when the name fills the space, so the last byte is kept for
    // one. With size 5, "MSWindows" arrives as "MSWi".
    std::strncpy(name, driver->name, static_cast<size_t>(size) - 1);
    name[size - 1] = '\0';
    return 1;
}

RwlDevice rwlOpenDevice(const char* name, int32_t flags) {
    rwl::logCallArgs("rwlOpenDevice", name, flags);
    if (!name || rwl::shouldFail("rwlOpenDevice")) return nullptr;
    RwlDevice device = new RwlDeviceRec;
    device->name = name;
    // Opening a second device replaces the recorded one without deleting the first, which its
    // caller still has to close.
    g_engine.device = device;
    g_engine.driverName = name;
    g_engine.open = true;
    return device;
}

int rwlDeviceInitialize(RwlDevice device, int32_t a, int32_t b, int32_t c) {
    rwl::logCallArgs("rwlDeviceInitialize", a, b, c);
    if (!device || rwl::shouldFail("rwlDeviceInitialize")) return 0;
    device->initialized = true;
    return 1;
}

int rwlDeviceActivate(RwlDevice device, int32_t a, int32_t b, int32_t c) {
    rwl::logCallArgs("rwlDeviceActivate", a, b, c);
    if (!device || rwl::shouldFail("rwlDeviceActivate")) return 0;
    device->active = true;
    return 1;
}

int rwlOpenDriver(const char* driverName, void* reserved, int32_t optionCount,
                  const int32_t* options) {
    // The options go as "id:value" pairs after the count.
    std::string entry = std::string("rwlOpenDriver(") + rwl::logArgument(driverName) + "," +
                        (reserved ? "ptr" : "0") + "," + rwl::logArgument(optionCount);
    // optionCount counts pairs, so the array must hold twice as many integers: a count of 2 reads
    // elements 0 to 3. A null array logs the count alone.
    for (int32_t i = 0; options && i < optionCount; ++i)
        entry +=
            "," + rwl::logArgument(options[2 * i]) + ":" + rwl::logArgument(options[2 * i + 1]);
    rwl::logCall(entry + ")");
    if (!driverName || rwl::shouldFail("rwlOpenDriver")) return 0;
    // Shares its field with rwlOpenDevice, so the engine block reports the name given by whichever
    // call came last.
    g_engine.driverName = driverName;
    g_engine.open = true;
    return 1;
}

void rwlSetText(const char* text) {
    rwl::logCallArgs("rwlSetText", text);
    // A std::string must not be assigned from a null pointer, so null becomes the empty text.
    g_engine.text = text ? text : "";
}

void rwlSetNumeric(int32_t value) {
    rwl::logCallArgs("rwlSetNumeric", value);
    // Bits accumulate: 1 and then 4 leave 5. Passing 0 changes nothing, and only a shutdown clears
    // bits.
    g_engine.numericSettings |= value;
}

// Answers the number of bytes written, 0 for an unknown code or a buffer too small.
int rwlGetDeviceInfo(int32_t code, void* buffer, int32_t size) {
    rwl::logCallArgs("rwlGetDeviceInfo", code, size);
    if (!buffer || size <= 0 || rwl::shouldFail("rwlGetDeviceInfo")) return 0;
    switch (code) {
    case RWL_INFO_CAPABILITIES: {
        // The capability block is given whole or not at all, unlike the engine block below, which
        // is cut to the buffer.
        if (size < RWL_CAPABILITIES_SIZE) return 0;
        // Starts at zero, so a word that is not set below is reported as 0. The size constant has
        // to cover at least the eleven words written here.
        int32_t caps[RWL_CAPABILITIES_SIZE / 4] = {};
        caps[0] = RWL_CAPABILITIES_SIZE; // size of the block
        caps[1] = 0x0200;                // engine version 2.0
        caps[2] = GetSystemMetrics(SM_CXSCREEN);
        caps[3] = GetSystemMetrics(SM_CYSCREEN);
        caps[4] = 32;                       // bits per pixel
        caps[5] = 1;                        // z-buffered
        caps[6] = 1;                        // Gouraud shading
        caps[7] = 1;                        // textures
        caps[8] = 8;                        // lights per world
        caps[9] = 2048;                     // largest texture side
        caps[10] = g_engine.device ? 1 : 0; // opened on a named device
        std::memcpy(buffer, caps, sizeof caps);
        return RWL_CAPABILITIES_SIZE;
    }
    case RWL_INFO_ENGINE_BLOCK: {
        unsigned char block[kEngineBlockSize] = {};
        // At most 31 characters are copied into a zeroed block, so byte 31 always ends the name.
        // The four words follow at bytes 32 to 47, and the rest stays zero.
        std::strncpy(reinterpret_cast<char*>(block), g_engine.driverName.c_str(), 31);
        int32_t words[4] = {g_engine.deviceMode, g_engine.tableId,
                            static_cast<int32_t>(g_engine.table.size()), g_engine.numericSettings};
        std::memcpy(block + 32, words, sizeof words);
        // A short buffer receives the leading part: 40 bytes hold the name field and the first two
        // words, the device mode and the table id.
        const int n = size < kEngineBlockSize ? size : kEngineBlockSize;
        std::memcpy(buffer, block, static_cast<size_t>(n));
        return n;
    }
    case RWL_INFO_TABLE_ID:
    case RWL_INFO_IMAGE_IS_DIB:
    case RWL_INFO_DEVICE_MODE: {
        if (size < 4) return 0;
        // Two codes read the same field: after a device mode of 5, RWL_INFO_IMAGE_IS_DIB answers 1
        // and RWL_INFO_DEVICE_MODE answers 5.
        int32_t v = code == RWL_INFO_TABLE_ID       ? g_engine.tableId
                    : code == RWL_INFO_IMAGE_IS_DIB ? (g_engine.deviceMode != 0)
                                                    : g_engine.deviceMode;
        std::memcpy(buffer, &v, 4);
        return 4;
    }
    default:
        return 0;
    }
}

int rwlSetDeviceTable(int32_t table, int32_t size, const void* data, int32_t flags) {
    rwl::logCallArgs("rwlSetDeviceTable", table, size, flags);
    if (!data || size <= 0 || table != g_engine.tableId || rwl::shouldFail("rwlSetDeviceTable"))
        return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Replaces the earlier table with a copy, so the caller may release its data after the call.
    g_engine.table.assign(bytes, bytes + size);
    return 1;
}

int rwlDeviceControl(int32_t code, int32_t value, int32_t a, int32_t b) {
    rwl::logCallArgs("rwlDeviceControl", code, value, a, b);
    if (rwl::shouldFail("rwlDeviceControl")) return 0;
    // The mode is written under the code RWL_INFO_IMAGE_IS_DIB. Other codes change nothing and
    // still answer 1.
    if (code == RWL_INFO_IMAGE_IS_DIB) g_engine.deviceMode = value;
    return 1;
}

void rwlCloseDevice(RwlDevice device) {
    rwl::logCall("rwlCloseDevice()");
    // Forgets the device before it is deleted, so that the capability query does not report a
    // closed one. Closing an older device leaves the newer one recorded.
    if (device == g_engine.device) g_engine.device = nullptr;
    delete device;
}

void rwlShutdownAfterDevice(void) {
    rwl::logCall("rwlShutdownAfterDevice()");
    // Releases the table and strings but not the device object, whose handle can still be passed
    // to rwlCloseDevice afterwards.
    g_engine = EngineState{};
}

void rwlShutdown(void) {
    rwl::logCall("rwlShutdown()");
    g_engine = EngineState{};
}

} // extern "C"
