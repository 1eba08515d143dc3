// The objects a metafile creates while it plays: one slot per handle index
// for brushes, fonts and the other objects, and the colour materials made
// for the fill and text colours.
//
// Invariant: every slot is free, a brush with its colour material and id, a
// font with its 92-byte logical font, or another object; an object lives in
// the slot of its handle index less one. The colour cache holds at most 99
// materials in making order, each with a distinct colour in its integer 2;
// entry i has material id base + i, base being the scene's material count
// when the table was made. The table deletes the cached materials unless
// they were handed to the scene by Commit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class cMaterial;
class cScene;

enum MetaSlotType : int32_t {
    META_SLOT_BRUSH = 0,
    META_SLOT_FONT = 3,
    META_SLOT_FREE = 4,
    META_SLOT_OTHER = 5,
};

constexpr int kMetaMaxColours = 99;
constexpr int kMetaMinimumSlots = 20;
constexpr size_t kLogFontWSize = 92;

struct MetaColourMaterial {
    cMaterial* material = nullptr;
    int32_t id = 0;
};

struct MetaSlot {
    int32_t type = META_SLOT_FREE;
    MetaColourMaterial brush;
    uint8_t font[kLogFontWSize] = {};
};

class MetaObjectTable {
  public:
    // The scene gives the material base; max(handles, 20) slots.
    MetaObjectTable(cScene* scene, int handles);
    MetaObjectTable(const MetaObjectTable&) = delete;
    MetaObjectTable& operator=(const MetaObjectTable&) = delete;
    ~MetaObjectTable();

    // The cached material of the colour, made when new; more than 99
    // colours raise the model's exception.
    MetaColourMaterial GetColourMaterial(uint32_t colour);

    // The slot of a handle index (index - 1), or null for an index that
    // names no slot (0, past the table, a stock object).
    MetaSlot* SlotOf(uint32_t handleIndex);
    const MetaSlot* SlotAt(int32_t slot) const;
    // Takes the slot of a created object's handle index; an index that names
    // no slot raises the model's exception.
    MetaSlot& Create(uint32_t handleIndex, int32_t type);
    // Frees the slot of the handle index (a free or unknown one is left).
    void Delete(uint32_t handleIndex);

    int SlotCount() const { return static_cast<int>(m_slots.size()); }
    int SlotsInUse() const { return m_nInUse; }
    int ColourCount() const { return static_cast<int>(m_colours.size()); }
    int32_t MaterialBase() const { return m_nBase; }
    // Appends every cached material in order to the scene's material array;
    // the scene owns them afterwards.
    void Commit();

  private:
    cScene* m_pScene;
    int32_t m_nBase = 0;
    std::vector<std::unique_ptr<cMaterial>> m_colours;
    std::vector<MetaSlot> m_slots;
    int m_nInUse = 0;
};
