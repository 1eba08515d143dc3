// The session's record and its two engine-held properties.
#include "api/cSession.h"

#include <cstring>

#include "api/ExportFrame.h"
#include "platform/rwl/rwl20.h"

IMPLEMENT_DYNAMIC(cSession, cQLOobj)

cSession::cSession(int32_t deviceSelector) : cQLOobj(0), m_ActionList(deviceSelector) {}

// 15 goes into the engine's table that the engine names; 16 sets the device
// mode. The mode is read from 4 bytes of the caller's data, so a smaller
// size is refused instead of reading past what the caller gave.
int cSession::SetProperty(int id, const void* data, int size) {
    switch (id) {
    case PROPERTY_ENGINE_BLOCK: {
        int32_t table = 0;
        rwlGetDeviceInfo(RWL_INFO_TABLE_ID, &table, 4);
        return rwlSetDeviceTable(table, size, data, 1) ? kPropertyOk : kExportFailed;
    }
    case PROPERTY_DEVICE_MODE: {
        if (size < 4) return kPropertyUnknown;
        int32_t mode = 0;
        std::memcpy(&mode, data, 4);
        rwlDeviceControl(RWL_INFO_IMAGE_IS_DIB, mode, 0, 0);
        return kPropertyOk;
    }
    default:
        return cQLOobj::SetProperty(id, data, size);
    }
}

// Both are read from the engine, up to the caller's size.
int cSession::GetProperty(int id, void* buffer, int size) {
    switch (id) {
    case PROPERTY_ENGINE_BLOCK:
        rwlGetDeviceInfo(RWL_INFO_ENGINE_BLOCK, buffer, size);
        return kPropertyOk;
    case PROPERTY_DEVICE_MODE:
        rwlGetDeviceInfo(RWL_INFO_DEVICE_MODE, buffer, size);
        return kPropertyOk;
    default:
        return cQLOobj::GetProperty(id, buffer, size);
    }
}
