// Lights: record, descriptions with their shadow-map files, engine lights,
// VRML nodes and archive images.
#include "scene/cLight.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/VRMLKeywordTable.h"
#include "core/WriteVRMLLine.h"
#include "core/cQLOException.h"
#include "platform/classlib/TryScope.h"
#include "platform/rwl/rwl20.h"
#include "platform/win32/win32_kernel.h"
#include "scene/FormatText.h"

// This schema number belongs to the class library; the layout of the record is told apart by the
// version that Serialize writes itself.
IMPLEMENT_SERIAL(cLight, cQLOobj, 100)

namespace lf = light_field;

namespace {
// Keywords of the light nodes.
constexpr int kKeyDirectional = 29, kKeyPoint = 30, kKeySpot = 31, kKeyOpen = 38, kKeyClose = 39,
              kKeyOn = 44, kKeyColour = 46, kKeyDirection = 47, kKeyDropOff = 81, kKeyCutOff = 82,
              kKeyLocation = 85, kKeyTrue = 119, kKeyFalse = 120;

// Both maps run to the end of the 380-byte record, which gives 380 - 92 = 288 bytes here and 380 -
// 112 = 268 for the spot.
constexpr unsigned kInfiniteMapSize = LightRecord::kSize - lf::kInfiniteMap;
constexpr unsigned kSpotMapSize = LightRecord::kSize - lf::kSpotMap;

std::string VectorText(const Vector3& v) {
    return FormatText("%.3f,%.3f,%.3f", v.x, v.y, v.z);
}

// Replaces zero alone; a negative value is passed through.
int OrDefault(int value, int fallback) {
    return value == 0 ? fallback : value;
}
// Replaces negative values as well as zero, so an unset field of a zeroed record gets the
// fallback.
float PositiveOr(float value, float fallback) {
    return value <= 0.0f ? fallback : value;
}
} // namespace

// Construction and destruction
cLight::cLight() : cQLOobj(0) {
    m_nKind = kLightKind;
    // Bit 1 of the flags means off, so a new light gives no engine light until the bit is cleared.
    m_record.SetInt(lf::kFlags, 1);
}

cLight::cLight(const LightRecord& record) : cQLOobj(0) {
    m_nKind = kLightKind;
    // Map names that come with the record are not entered in m_created, so this light never
    // deletes their files.
    m_record = record;
}

cLight::~cLight() {
    RemoveShadowMapFiles();
    ReleaseSolid();
    delete m_pAttached;
}

// The base class has the first say on an id, and a size that does not match exactly yields null.
// The address points into the live object, so a write through it reaches the engine light only at
// the next Update or GetSolidLight.
void* cLight::GetPropertyAddress(int id, int size) {
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    if (id == PROPERTY_LIGHT_RECORD && size == static_cast<int>(LightRecord::kSize))
        return m_record.bytes;
    if (id == PROPERTY_LIGHT_ATTACHED && size == static_cast<int>(sizeof m_pAttached))
        return &m_pAttached;
    return nullptr;
}

Vector3 cLight::GetVector(unsigned offset) const {
    return Vector3(m_record.GetFloat(offset), m_record.GetFloat(offset + 4),
                   m_record.GetFloat(offset + 8));
}

void cLight::SetVector(unsigned offset, const Vector3& v) {
    m_record.SetFloat(offset, v.x);
    m_record.SetFloat(offset + 4, v.y);
    m_record.SetFloat(offset + 8, v.z);
}

// Shadow-map files
std::string cLight::SlotName(unsigned offset, unsigned size) const {
    const char* at = reinterpret_cast<const char*>(m_record.bytes + offset);
    // The length is bounded because a name that fills its slot has no NUL.
    return std::string(at, strnlen(at, size));
}

// A name already in the slot is returned as it is, so repeated descriptions keep using the same
// file. Otherwise the new name is stored in the record and noted in m_created for later removal.
std::string cLight::EnsureShadowMap(unsigned offset, unsigned size) {
    std::string name = SlotName(offset, size);
    if (!name.empty()) return name;
    char folder[MAX_PATH];
    char path[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    // A result of MAX_PATH or more is the size needed, not a length written, and folder then holds
    // no usable path.
    if (length == 0 || length >= MAX_PATH) ThrowException();
    // With 0 as its number the call picks a unique name and also creates the empty file, which is
    // why the refusal below has to remove it.
    if (GetTempFileNameA(folder, "qlo", 0, path) == 0) ThrowException();
    name = path;
    // One byte is kept for the NUL, so a 50-byte local slot takes at most 49 characters.
    if (name.size() >= size) {
        std::remove(path);
        ThrowException();
    }
    m_created.push_back(name);
    // Clearing the whole slot first supplies the NUL and leaves no rest of an older text behind
    // the name.
    std::memset(m_record.bytes + offset, 0, size);
    std::memcpy(m_record.bytes + offset, name.c_str(), name.size());
    return name;
}

void cLight::RemoveShadowMapFiles() {
    std::vector<std::pair<unsigned, unsigned>> slots;
    // The slots depend on the type because the same bytes serve different fields: offset 92 begins
    // the map name of an infinite light but holds the sample count of a spot.
    switch (m_record.GetInt(lf::kType)) {
    case LIGHT_INFINITE:
        slots.emplace_back(lf::kInfiniteMap, kInfiniteMapSize);
        break;
    case LIGHT_LOCAL:
        // Six slots of 50 bytes from offset 80 end exactly at the record's 380 bytes.
        for (unsigned k = 0; k < 6; ++k)
            slots.emplace_back(lf::kLocalMaps + k * lf::kLocalMapSize, lf::kLocalMapSize);
        break;
    case LIGHT_SPOT:
        slots.emplace_back(lf::kSpotMap, kSpotMapSize);
        break;
    default:
        break;
    }
    for (const auto& slot : slots) {
        if (SlotName(slot.first, slot.second).empty()) continue;
        std::memset(m_record.bytes + slot.first, 0, slot.second);
    }
    // Only files this light made go; a name the host or a stream gave is
    // someone else's file. A file that cannot be removed is passed over.
    for (const std::string& name : m_created)
        std::remove(name.c_str());
    // Makes a second call harmless, as the destructor may follow a store that has already removed
    // the files.
    m_created.clear();
}

// Descriptions
std::string cLight::ColourPart() const {
    return FormatText("color=%.3f,%.3f,%.3f", m_record.GetFloat(lf::kColour),
                      m_record.GetFloat(lf::kColour + 4), m_record.GetFloat(lf::kColour + 8));
}

std::string cLight::FlagsPart() const {
    const int32_t shadow = m_record.GetInt(lf::kShadowBits);
    // Flags equal to 8 give 4, and the shadow bits add to that. Shadow bits of 1 match both masks
    // and add 2 + 32 = 34, 2 adds only 2, and 4 adds only 32; with flags of 8 and shadow bits of 1
    // the text is flags=38.
    int value = m_record.GetInt(lf::kFlags) == 8 ? 4 : 0;
    if (shadow & 3) value += 2;
    if (shadow & 5) value += 0x20;
    return FormatText("flags=%d", value);
}

// Not const, since describing a light can create temporary files and write map names and a default
// falloff into its record. An unknown type gives an empty string.
std::string cLight::BuildDescription() {
    // A reference and not a copy, so changes made to the record on the way are seen by the later
    // reads.
    const LightRecord& r = m_record;
    switch (r.GetInt(lf::kType)) {
    case LIGHT_AMBIENT:
        return FormatText("ambient %s %s", ColourPart().c_str(), FlagsPart().c_str());
    case LIGHT_INFINITE: {
        const std::string map = EnsureShadowMap(lf::kInfiniteMap, kInfiniteMapSize);
        // The strings whose c_str is passed are temporaries that live until the whole call has
        // finished, so they need no names of their own.
        return FormatText(
            "infinite direction=%s %s %s sMapName=%s xRes=%d yRes=%d resFactor=%.3f noise=%.3f "
            "numSamples=%d",
            VectorText(GetVector(lf::kInfiniteDirection)).c_str(), ColourPart().c_str(),
            FlagsPart().c_str(), map.c_str(), OrDefault(r.GetInt(lf::kInfiniteXRes), 300),
            OrDefault(r.GetInt(lf::kInfiniteYRes), 300),
            PositiveOr(r.GetFloat(lf::kInfiniteFactor), 3.0f),
            PositiveOr(r.GetFloat(lf::kInfiniteNoise), 0.2f),
            OrDefault(r.GetInt(lf::kInfiniteSamples), 10));
    }
    case LIGHT_DIRECTED:
        return FormatText("directed position=%s direction=%s %s %s",
                          VectorText(GetVector(lf::kPosition)).c_str(),
                          VectorText(GetVector(lf::kDirectedDirection)).c_str(),
                          ColourPart().c_str(), FlagsPart().c_str());
    case LIGHT_LOCAL: {
        std::string maps[6];
        // If a later slot fails, the files made for the earlier ones are already in m_created and
        // go with the others.
        for (unsigned k = 0; k < 6; ++k)
            maps[k] = EnsureShadowMap(lf::kLocalMaps + k * lf::kLocalMapSize, lf::kLocalMapSize);
        const Vector3 f = GetVector(lf::kLocalFalloff);
        // A falloff of all zeros is replaced by 1,0,0 in the record itself, so the change outlasts
        // this call and is also stored in archives. It has to come before the text is formatted,
        // which reads the field again.
        if (f.x == 0.0f && f.y == 0.0f && f.z == 0.0f)
            SetVector(lf::kLocalFalloff, Vector3(1.0f, 0.0f, 0.0f));
        return FormatText(
            "local position=%s %s %s falloff=%s sMapName0=%s sMapName1=%s sMapName2=%s "
            "sMapName3=%s sMapName4=%s sMapName5=%s xRes=%d yRes=%d resFactor=%.3f noise=%.3f "
            "numSamples=%d ",
            VectorText(GetVector(lf::kPosition)).c_str(), ColourPart().c_str(), FlagsPart().c_str(),
            VectorText(GetVector(lf::kLocalFalloff)).c_str(), maps[0].c_str(), maps[1].c_str(),
            maps[2].c_str(), maps[3].c_str(), maps[4].c_str(), maps[5].c_str(),
            OrDefault(r.GetInt(lf::kLocalXRes), 300), OrDefault(r.GetInt(lf::kLocalYRes), 300),
            PositiveOr(r.GetFloat(lf::kLocalFactor), 3.0f),
            PositiveOr(r.GetFloat(lf::kLocalNoise), 0.2f),
            OrDefault(r.GetInt(lf::kLocalSamples), 1024));
    }
    case LIGHT_SPOT: {
        const std::string map = EnsureShadowMap(lf::kSpotMap, kSpotMapSize);
        const Vector3 f = GetVector(lf::kSpotFalloff);
        // The same replacement as for the local light; OutputVRML writes the first component as
        // the drop-off and so sees the new value too.
        if (f.x == 0.0f && f.y == 0.0f && f.z == 0.0f)
            SetVector(lf::kSpotFalloff, Vector3(1.0f, 0.0f, 0.0f));
        return FormatText(
            "spot position=%s direction=%s %s %s sMapName=%s  xRes=%d yRes=%d resFactor=%.3f "
            "noise=%.3f numSamples=%d numEntries=%d ",
            VectorText(GetVector(lf::kPosition)).c_str(),
            VectorText(GetVector(lf::kSpotDirection)).c_str(), ColourPart().c_str(),
            FlagsPart().c_str(), map.c_str(), OrDefault(r.GetInt(lf::kSpotXRes), 300),
            OrDefault(r.GetInt(lf::kSpotYRes), 300), PositiveOr(r.GetFloat(lf::kSpotFactor), 3.0f),
            PositiveOr(r.GetFloat(lf::kSpotNoise), 0.2f), OrDefault(r.GetInt(lf::kSpotSamples), 10),
            OrDefault(r.GetInt(lf::kSpotEntries), 1024));
    }
    case LIGHT_RAW:
        // The raw text is passed on as it stands, up to its NUL or the end of the record.
        return SlotName(lf::kRawText, LightRecord::kSize - lf::kRawText);
    default:
        return std::string();
    }
}

// The engine light
RwlLightRec* cLight::GetSolidLight() {
    TryScope([&] {
        const int32_t type = m_record.GetInt(lf::kType);
        // A change of type needs a new engine light, because the kind is fixed when it is created.
        // Types without an engine light leave m_pSolid null.
        if (!m_pSolid || m_nSolidType != type) {
            ReleaseSolid();
            m_nSolidType = type;
            if (type == LIGHT_INFINITE) {
                const Vector3 d = GetVector(lf::kInfiniteDirection);
                // The vector is reversed as a whole and then mirrored in x, so (x, y, z) becomes
                // (x, -y, -z). Positions and spot directions are only mirrored, giving (-x, y, z).
                // Update has to use the same signs.
                m_pSolid = rwlCreateLight(RWL_LIGHT_DIRECTIONAL, d.x, -d.y, -d.z, 0.0f);
            } else if (type == LIGHT_LOCAL || type == LIGHT_SPOT) {
                const Vector3 p = GetVector(lf::kPosition);
                m_pSolid = rwlCreateLight(type == LIGHT_LOCAL ? RWL_LIGHT_POINT : RWL_LIGHT_SPOT,
                                          -p.x, p.y, p.z, 0.0f);
            }
        }
        // Runs on every call, so edits made through GetRecord reach an existing engine light. It
        // may release the light again, hence m_pSolid is read only afterwards.
        Update();
    });
    return m_pSolid;
}

void cLight::ReleaseSolid() {
    if (!m_pSolid) return;
    // Taken out of its world before it is destroyed, so that the world keeps no pointer to it.
    rwlLightDetach(m_pSolid);
    rwlDestroyLight(m_pSolid);
    // Makes further calls do nothing and makes GetSolidLight create a new light, even for an
    // unchanged type.
    m_pSolid = nullptr;
}

void cLight::Update() {
    const int32_t type = m_record.GetInt(lf::kType);
    // The unit vector is written back to the record, with or without an engine light, so
    // descriptions and VRML output made later use it as well.
    if (type == LIGHT_INFINITE || type == LIGHT_SPOT) {
        const unsigned at = type == LIGHT_INFINITE ? lf::kInfiniteDirection : lf::kSpotDirection;
        Vector3 d = GetVector(at);
        d.Normalize();
        SetVector(at, d);
    }
    if (!m_pSolid) return;
    // Switching off destroys the engine light. Clearing the bit and calling Update does not bring
    // it back; that takes GetSolidLight, and the new light must be added to a world again.
    if (m_record.GetInt(lf::kFlags) & 1) {
        ReleaseSolid();
        return;
    }
    // The engine light gets one intensity, the mean of the three channels: a colour of 1, 0.5, 0
    // gives 0.5.
    const float grey = (m_record.GetFloat(lf::kColour) + m_record.GetFloat(lf::kColour + 4) +
                        m_record.GetFloat(lf::kColour + 8)) *
                       0.33333334f;
    rwlLightSetColor(m_pSolid, grey);
    if (type == LIGHT_INFINITE) {
        const Vector3 d = GetVector(lf::kInfiniteDirection);
        rwlLightSetDirection(m_pSolid, d.x, -d.y, -d.z);
    } else if (type == LIGHT_LOCAL || type == LIGHT_SPOT) {
        const Vector3 p = GetVector(lf::kPosition);
        rwlLightSetPosition(m_pSolid, -p.x, p.y, p.z);
        if (type == LIGHT_SPOT) {
            const Vector3 d = GetVector(lf::kSpotDirection);
            rwlLightSetDirection(m_pSolid, -d.x, d.y, d.z);
            rwlLightSetConeAngle(m_pSolid, m_record.GetFloat(lf::kSpotCone));
        }
        rwlLightSetRadius(m_pSolid, 65536.0f);
    }
}

// VRML light nodes
void cLight::OutputVRML(CStdioFile* file, int indent, cQLOobj*) {
    const int32_t type = m_record.GetInt(lf::kType);
    const int node = type == LIGHT_INFINITE ? kKeyDirectional
                     : type == LIGHT_LOCAL  ? kKeyPoint
                     : type == LIGHT_SPOT   ? kKeySpot
                                            : -1;
    // Ambient, directed and raw lights have no node here and write nothing.
    if (node < 0) return;
    const char* const* k = VRMLKeywordTable;
    std::string line;
    const float red = m_record.GetFloat(lf::kColour), green = m_record.GetFloat(lf::kColour + 4),
                blue = m_record.GetFloat(lf::kColour + 8);
    WriteVRMLLine(file, indent, line, "%s %s\n", k[node], k[kKeyOpen]);
    // The flag bit means off while the keyword means on, so a set bit writes the false keyword.
    WriteVRMLLine(file, indent + 1, line, "%s %s\n", k[kKeyOn],
                  (m_record.GetInt(lf::kFlags) & 1) ? k[kKeyFalse] : k[kKeyTrue]);
    if (type == LIGHT_INFINITE) {
        const Vector3 d = GetVector(lf::kInfiniteDirection);
        // One decimal here against three for the other lights, so a channel of 0.123 is written as
        // 0.1.
        WriteVRMLLine(file, indent + 1, line, "%s %3.1f %3.1f %3.1f\n", k[kKeyColour], red, green,
                      blue);
        // Reversed as for the engine light, but without the mirroring in x, which belongs to the
        // engine's coordinates only.
        WriteVRMLLine(file, indent + 1, line, "%s %.3f %.3f %.3f\n", k[kKeyDirection], -d.x, -d.y,
                      -d.z);
    } else {
        const Vector3 p = GetVector(lf::kPosition);
        WriteVRMLLine(file, indent + 1, line, "%s %.3f %.3f %.3f\n", k[kKeyColour], red, green,
                      blue);
        WriteVRMLLine(file, indent + 1, line, "%s %.3f %.3f %.3f\n", k[kKeyLocation], p.x, p.y,
                      p.z);
        if (type == LIGHT_SPOT) {
            const Vector3 d = GetVector(lf::kSpotDirection);
            // Written with its own signs, since a spot's vector is not stored reversed.
            WriteVRMLLine(file, indent + 1, line, "%s %.3f %.3f %.3f\n", k[kKeyDirection], d.x, d.y,
                          d.z);
            WriteVRMLLine(file, indent + 1, line, "%s %.3f\n", k[kKeyCutOff],
                          m_record.GetFloat(lf::kSpotCone));
            // Only the first of the three falloff components goes into the file.
            WriteVRMLLine(file, indent + 1, line, "%s %.3f\n", k[kKeyDropOff],
                          m_record.GetFloat(lf::kSpotFalloff));
        }
    }
    WriteVRMLLine(file, indent, line, "%s\n", k[kKeyClose]);
}

// Archive image after the base's: version 2, the record in its archive form
// and the attached object. Storing first removes the shadow-map files, so the
// names stored are empty; version 1 holds the 164-byte first record layout.
void cLight::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Storing therefore changes the light: its temporary files are gone afterwards, and the
        // next BuildDescription makes new ones for the empty slots.
        RemoveShadowMapFiles();
        cQLOobj::Serialize(ar);
        ar << kLightVersion << m_record;
        ar.WriteObject(m_pAttached);
        return;
    }
    cQLOobj::Serialize(ar);
    int32_t version = 0;
    ar >> version;
    LightRecord record;
    if (version == 1) {
        uint8_t first[LightRecord::kFirstLayoutSize];
        LoadFirstLightRecord(ar, first);
        // The first 28 bytes, from the type to the flags, lie at the same place in both layouts
        // and for each type.
        std::memcpy(record.bytes, first, 28);
        unsigned rest = 0;
        // The type is put together from its bytes, lowest first. It decides how many bytes after
        // the common 28 are taken over; a spot takes 136, which uses up all 164.
        switch (static_cast<int32_t>(first[0] | first[1] << 8 | first[2] << 16 | first[3] << 24)) {
        case LIGHT_INFINITE:
            rest = 116;
            break;
        case LIGHT_DIRECTED:
            rest = 88;
            break;
        case LIGHT_LOCAL:
            // Covers just position and falloff, bytes 28 to 51. The resolutions and sample count
            // are not taken from the old layout, and BuildDescription supplies defaults where they
            // are zero.
            rest = 24;
            break;
        case LIGHT_SPOT:
            rest = 136;
            break;
        case LIGHT_RAW:
            rest = 52;
            break;
        default:
            break;
        }
        std::memcpy(record.bytes + 28, first + 28, rest);
    } else {
        ar >> record;
    }
    // Read before any member set below is touched, so a failure here leaves the old record and
    // attached object in place.
    CObject* attached = ar.ReadOwnedObject(RUNTIME_CLASS(cQLOobj));
    // The names a stream gives belong to whoever made those files.
    m_record = record;
    // The old object is owned and would be lost if the pointer were simply overwritten; a light
    // without one deletes null, which does nothing.
    delete m_pAttached;
    m_pAttached = static_cast<cQLOobj*>(attached);
}
