// The slots and the colour materials of a playing metafile.
#include "geometry/MetaObjectTable.h"

#include <algorithm>

#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "scene/ShaderNodeRecord.h"
#include "scene/SurfaceRecord.h"
#include "scene/cMaterial.h"
#include "scene/cScene.h"
#include "scene/cSimpleMaterial.h"

namespace {

// Keeps a playing metafile's objects in numbered slots and its colours in a separate cache of
// materials. A brush slot only borrows its material from that cache, so freeing or reusing a slot
// deletes no material and shifts no id. Ids count from the scene's material total at construction,
// so they match the scene only if nothing else is appended before Commit, which should come last
// because it empties the cache.
constexpr uint32_t kStockObject = 0x80000000u;

// The phong parameters of the shader node record.
constexpr unsigned kColour = 40, kKa = 56, kKd = 60, kKs = 64, kSp = 68, kIor = 72, kKt = 76,
                   kKr = 80, kTwoSided = 84;

std::unique_ptr<cMaterial> MakeColourMaterial(uint32_t colour) {
    // The lowest byte is red and the factor is 1/255, so 0x000000FF gives red 1, green 0 and blue
    // 0.
    const float red = static_cast<float>(colour & 255) * 0.003921569f;
    const float green = static_cast<float>((colour >> 8) & 255) * 0.003921569f;
    const float blue = static_cast<float>((colour >> 16) & 255) * 0.003921569f;
    ShaderNodeRecord node;
    node.SetInt(ShaderNodeRecord::kType, NODE_PHONG);
    node.SetFloat(kColour, red);
    node.SetFloat(kColour + 4, green);
    node.SetFloat(kColour + 8, blue);
    node.SetFloat(kColour + 12, 1.0f);
    node.SetFloat(kKa, 0.3f);
    node.SetFloat(kKd, 0.4f);
    node.SetFloat(kKs, 0.3f);
    node.SetFloat(kSp, 0.0f);
    node.SetFloat(kKr, 0.0f);
    node.SetFloat(kKt, 0.0f);
    node.SetFloat(kIor, 1.0f);
    node.SetInt(kTwoSided, 1);
    auto material = std::make_unique<cMaterial>(&node);
    SurfaceRecord surface;
    surface.red = red;
    surface.green = green;
    surface.blue = blue;
    surface.opacity = 1.0f;
    surface.ambient = 0.3f;
    surface.diffuse = 0.3f;
    surface.specular = 0.4f;
    material->SetSurface(surface);
    // The whole 32-bit value is stored as the cache key, because the float channels drop the top
    // byte; GetColourMaterial compares against this.
    const int32_t value = static_cast<int32_t>(colour);
    material->SetProperty(PROPERTY_INT2, &value, sizeof value);
    return material;
}

int32_t ColourOf(cMaterial& material) {
    int32_t value = 0;
    material.GetProperty(PROPERTY_INT2, &value, sizeof value);
    return value;
}

} // namespace

MetaObjectTable::MetaObjectTable(cScene* scene, int handles)
    : m_pScene(scene), m_slots(static_cast<size_t>(std::max(handles, kMetaMinimumSlots))) {
    cQLOobarray* materials = scene ? scene->GetMaterials() : nullptr;
    m_nBase = materials ? materials->GetSize() : 0;
}

MetaObjectTable::~MetaObjectTable() = default;

MetaColourMaterial MetaObjectTable::GetColourMaterial(uint32_t colour) {
    for (size_t i = 0; i < m_colours.size(); ++i)
        if (static_cast<uint32_t>(ColourOf(*m_colours[i])) == colour)
            return {m_colours[i].get(), m_nBase + static_cast<int32_t>(i)};
    // Checked only after the search, so a full cache still serves the colours it already holds.
    if (m_colours.size() >= static_cast<size_t>(kMetaMaxColours)) ThrowException();
    m_colours.push_back(MakeColourMaterial(colour));
    return {m_colours.back().get(), m_nBase + static_cast<int32_t>(m_colours.size() - 1)};
}

MetaSlot* MetaObjectTable::SlotOf(uint32_t handleIndex) {
    // With 20 slots, index 20 reaches the last slot and index 21 gives null.
    if ((handleIndex & kStockObject) != 0 || handleIndex == 0 || handleIndex > m_slots.size())
        return nullptr;
    return &m_slots[handleIndex - 1];
}

const MetaSlot* MetaObjectTable::SlotAt(int32_t slot) const {
    if (slot < 0 || static_cast<size_t>(slot) >= m_slots.size()) return nullptr;
    return &m_slots[static_cast<size_t>(slot)];
}

MetaSlot& MetaObjectTable::Create(uint32_t handleIndex, int32_t type) {
    MetaSlot* slot = SlotOf(handleIndex);
    if (!slot) ThrowException();
    // Reusing an occupied index replaces the object without counting it twice. The reset that
    // follows clears any old brush or font data.
    if (slot->type == META_SLOT_FREE) ++m_nInUse;
    *slot = MetaSlot{};
    slot->type = type;
    return *slot;
}

void MetaObjectTable::Delete(uint32_t handleIndex) {
    MetaSlot* slot = SlotOf(handleIndex);
    if (!slot || slot->type == META_SLOT_FREE) return;
    *slot = MetaSlot{};
    --m_nInUse;
}

void MetaObjectTable::Commit() {
    cQLOobarray* materials = m_pScene ? m_pScene->GetMaterials() : nullptr;
    // A table made without a scene works with base 0 but cannot be committed.
    if (!materials) ThrowException();
    while (!m_colours.empty()) {
        CObject* material = m_colours.front().get();
        materials->Add(&material);
        // Ownership is let go only after Add returns, so if Add throws, the cache still deletes
        // this material. Going from the front keeps array positions in line with the ids.
        m_colours.front().release();
        m_colours.erase(m_colours.begin());
    }
}
