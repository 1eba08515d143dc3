// One shader node of a material: its record and a user-data blob that the
// library keeps, copies out and archives but never reads. It describes itself
// as one procedure description of the high-quality renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/cQLOobj.h"
#include "scene/ShaderNodeRecord.h"

constexpr int PROPERTY_NODE_RECORD = 108; // 360 bytes
constexpr int PROPERTY_NODE_BLOB = 109;   // the blob, exactly its length
constexpr int PROPERTY_NODE_TYPE = 110;   // 4 bytes: the record's first word

constexpr int32_t kSimpleMaterialKind = 9;
constexpr int32_t kSimpleMaterialVersion = 4;

// Shader node types.
enum ShaderNodeType : int32_t {
    NODE_PHONG = 0,
    NODE_METAL = 1,
    NODE_FLAT = 2,
    NODE_DIFFUSE = 3,
    NODE_ADS = 4,
    NODE_WOOD = 5,
    NODE_GRANITE = 6,
    NODE_MARBLE = 7,
    NODE_TEXTURE = 8,
    NODE_OPACITY = 9,
    NODE_BUMPMAP = 10,
    NODE_ENVIRONMENT = 11,
    NODE_INSET = 12,
    NODE_CINTERP = 13,
    NODE_LIRP = 14,
    NODE_SELECT = 15,
    NODE_OVERLAY = 16,
    NODE_TEXT_A = 17,
    NODE_TEXT_B = 18,
};

class cSimpleMaterial : public cQLOobj {
    DECLARE_SERIAL(cSimpleMaterial)
  public:
    cSimpleMaterial(); // a record of zeros
    explicit cSimpleMaterial(const ShaderNodeRecord& record);
    cSimpleMaterial(const cSimpleMaterial&) = delete;
    cSimpleMaterial& operator=(const cSimpleMaterial&) = delete;
    ~cSimpleMaterial() override;

    void Serialize(CArchive& ar) override;
    int SetProperty(int id, const void* data, int size) override;
    int GetProperty(int id, void* buffer, int size) override;
    int GetPropertySize(int id) override;
    void* GetPropertyAddress(int id, int size) override;

    // The node's procedure description. A node name holding a blank, tab,
    // double quote, "=" or "@", or a string parameter holding a double quote,
    // would be read back as other tokens: both raise the model's exception.
    std::string BuildDescription() const;

    const ShaderNodeRecord& GetRecord() const { return m_record; }
    ShaderNodeRecord& GetRecord() { return m_record; }
    const std::vector<uint8_t>& GetBlob() const { return m_blob; }

  private:
    ShaderNodeRecord m_record;
    std::vector<uint8_t> m_blob;
};

// Reads an object that must be a cSimpleMaterial (or null).
CArchive& operator>>(CArchive& ar, cSimpleMaterial*& node);
