#include "core/RenderSettings.h"

#include <cstring>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"

// Defaults
void RenderSettings::SetDefaults() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    fogNearDistance = 100.0f;
    fogNearPercentage = 0.0f;
    fogFarDistance = 32768.0f;
    fogFarPercentage = 1.0f;
    fogColor[0] = fogColor[1] = fogColor[2] = 0.7f;
    backgroundColor[3] = 1.0f;
}

namespace {
constexpr int32_t kRenderSettingsVersion = 2;
constexpr unsigned kFirstLayoutNameSize = 100;

// The 56 bytes of numeric fields, shared by both layouts.
void StoreNumbers(CArchive& ar, const RenderSettings& rs) {
    ar << rs.fogOn << rs.fogNearDistance << rs.fogNearPercentage << rs.fogFarDistance
       << rs.fogFarPercentage;
    for (float c : rs.fogColor)
        ar << c;
    ar << rs.unused << rs.backgroundOn;
    for (float c : rs.backgroundColor)
        ar << c;
}
void LoadNumbers(CArchive& ar, RenderSettings& rs) {
    ar >> rs.fogOn >> rs.fogNearDistance >> rs.fogNearPercentage >> rs.fogFarDistance >>
        rs.fogFarPercentage;
    for (float& c : rs.fogColor)
        ar >> c;
    ar >> rs.unused >> rs.backgroundOn;
    for (float& c : rs.backgroundColor)
        ar >> c;
}
} // namespace

// Archive form. Loading fills a copy first, so a stream that ends early
// leaves the record as it was.
CArchive& operator<<(CArchive& ar, const RenderSettings& rs) {
    ar << kRenderSettingsVersion;
    StoreNumbers(ar, rs);
    ar.Write(rs.environmentName, RenderSettings::kNameSize);
    return ar;
}
CArchive& operator>>(CArchive& ar, RenderSettings& rs) {
    int32_t version = 0;
    ar >> version;
    RenderSettings in = rs;
    if (version == kRenderSettingsVersion) {
        LoadNumbers(ar, in);
        ar.ReadExact(in.environmentName, RenderSettings::kNameSize);
    } else if (version == 1) {
        LoadNumbers(ar, in);
        char name[kFirstLayoutNameSize];
        ar.ReadExact(name, kFirstLayoutNameSize);
        name[kFirstLayoutNameSize - 1] = '\0';
        std::memcpy(in.environmentName, name, std::strlen(name) + 1);
    } else {
        // The layout of an unknown version is unknown: reading on would
        // misalign the rest of the stream.
        CArchiveException::Throw(CArchiveException::badSchema);
    }
    in.environmentName[RenderSettings::kNameSize - 1] = '\0';
    rs = in;
    return ar;
}
