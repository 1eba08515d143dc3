// A light: one fixed 380-byte record turned into an engine light for the
// real-time path, a light description for the high-quality renderer (with the
// temporary files its shadow maps go to) and a VRML light node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/LightRecord.h"
#include "core/Vector3.h"
#include "core/cQLOobj.h"

struct RwlLightRec;

constexpr int PROPERTY_LIGHT_RECORD = 112;   // 380 bytes
constexpr int PROPERTY_LIGHT_ATTACHED = 113; // sizeof(void*): an owned object

constexpr int32_t kLightKind = 10;
constexpr int32_t kLightVersion = 2;

// Light types (the record's first word).
enum LightType : int32_t {
    LIGHT_AMBIENT = 0,
    LIGHT_INFINITE = 1,
    LIGHT_DIRECTED = 2,
    LIGHT_LOCAL = 3,
    LIGHT_SPOT = 4,
    LIGHT_RAW = 5,
};

// Offsets of the record's fields.
namespace light_field {
constexpr unsigned kType = 0, kColour = 4, kShadowBits = 20, kFlags = 24;
constexpr unsigned kInfiniteDirection = 28, kInfiniteXRes = 48, kInfiniteYRes = 52,
                   kInfiniteFactor = 56, kInfiniteSamples = 60, kInfiniteNoise = 64,
                   kInfiniteMap = 92;
constexpr unsigned kPosition = 28, kDirectedDirection = 40;
constexpr unsigned kLocalFalloff = 40, kLocalXRes = 60, kLocalYRes = 64, kLocalFactor = 68,
                   kLocalSamples = 72, kLocalNoise = 76, kLocalMaps = 80, kLocalMapSize = 50;
constexpr unsigned kSpotDirection = 40, kSpotCone = 52, kSpotFalloff = 60, kSpotXRes = 80,
                   kSpotYRes = 84, kSpotFactor = 88, kSpotSamples = 92, kSpotEntries = 96,
                   kSpotNoise = 100, kSpotMap = 112;
constexpr unsigned kRawText = 28;
} // namespace light_field

class cLight : public cQLOobj {
    DECLARE_SERIAL(cLight)
  public:
    // A record of zeros with the light switched off (1 at offset 24).
    cLight();
    explicit cLight(const LightRecord& record);
    cLight(const cLight&) = delete;
    cLight& operator=(const cLight&) = delete;
    // Removes the shadow-map files it made, releases the engine light and
    // deletes the attached object.
    ~cLight() override;

    void Serialize(CArchive& ar) override;
    // Normalises the directions and sets the engine light's parameters.
    void Update() override;
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    void* GetPropertyAddress(int id, int size) override;

    // The engine light, made when missing or made for another type; null for
    // ambient, directed and raw lights and for a light switched off.
    RwlLightRec* GetSolidLight();
    void ReleaseSolid();
    // The light's description for the high-quality renderer; shadow-map
    // names are made for the slots that are empty.
    std::string BuildDescription();
    // Deletes the shadow-map files this light made and empties every slot.
    void RemoveShadowMapFiles();

    const LightRecord& GetRecord() const { return m_record; }
    LightRecord& GetRecord() { return m_record; }
    cQLOobj* GetAttached() const { return m_pAttached; }

  private:
    // A slot's name, read up to its NUL or the slot's end.
    std::string SlotName(unsigned offset, unsigned size) const;
    // Gives an empty slot a new temporary file; a name too long for the slot
    // is refused and its file removed.
    std::string EnsureShadowMap(unsigned offset, unsigned size);
    // The colour and flags parts of every description.
    std::string ColourPart() const;
    std::string FlagsPart() const;
    Vector3 GetVector(unsigned offset) const;
    void SetVector(unsigned offset, const Vector3& v);

    LightRecord m_record;
    cQLOobj* m_pAttached = nullptr; // owned
    RwlLightRec* m_pSolid = nullptr;
    int32_t m_nSolidType = -1;
    std::vector<std::string> m_created; // shadow-map files made by this light
};
