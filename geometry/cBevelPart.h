// The base of every part whose geometry is an outline pushed along +z with a
// shaped edge: the bevel settings and the bevel profile, a path in the x-z
// plane (x how far the side stands out, z the depth) built from the settings
// for the four built-in styles or given by the host for style 4.
//
// Invariant: the style is 0 to 4 whenever it comes through a property or an
// archive. The part owns the profile it holds and deletes only that one (on
// SetProfile, at an Update of a style other than 4, and with itself); a
// profile replaced through property 152 goes back to the host.
#pragma once

#include <cstdint>

#include "core/BevelParams.h"
#include "scene/cPart.h"

class cGroup;
class cPath;

constexpr int PROPERTY_BEVEL_PARAMS = 142;           // 36: the whole record
constexpr int PROPERTY_BEVEL_DEPTH = 143;            // 4
constexpr int PROPERTY_BEVEL_SIZE = 144;             // 4
constexpr int PROPERTY_BEVEL_CONTOUR_SEGMENTS = 145; // 4
constexpr int PROPERTY_BEVEL_PROFILE_SEGMENTS = 146; // 4
constexpr int PROPERTY_BEVEL_STYLE = 147;            // 4
constexpr int PROPERTY_BEVEL_FRONT_MATERIAL = 148;   // 4
constexpr int PROPERTY_BEVEL_SIDE_MATERIAL = 149;    // 4
constexpr int PROPERTY_BEVEL_BEVEL_MATERIAL = 150;   // 4
constexpr int PROPERTY_BEVEL_BACK_MATERIAL = 151;    // 4
constexpr int PROPERTY_BEVEL_PROFILE = 152;          // sizeof(void*): a cPath with z

constexpr int32_t kBevelPartKind = 22;
constexpr int32_t kBevelPartVersion = 2;

// Bevel styles.
enum BevelStyle : int32_t {
    BEVEL_STRAIGHT = 0,
    BEVEL_CHAMFER = 1,
    BEVEL_ROUNDED = 2,
    BEVEL_COVE = 3,
    BEVEL_PROFILE = 4, // the host's profile
};

// The indices of the four material ids in BevelParams::materialIds.
enum BevelMaterial : int {
    BEVEL_MATERIAL_FRONT = 0,
    BEVEL_MATERIAL_BACK = 1,
    BEVEL_MATERIAL_SIDE = 2,
    BEVEL_MATERIAL_BEVEL = 3,
};

class cBevelPart : public cPart {
    DECLARE_SERIAL(cBevelPart)
  public:
    cBevelPart();             // for creation by name and loading
    explicit cBevelPart(int); // the initialising constructor of subclasses
    cBevelPart(const cBevelPart&) = delete;
    cBevelPart& operator=(const cBevelPart&) = delete;
    ~cBevelPart() override; // the profile, then the part

    void Serialize(CArchive& ar) override;
    // Rebuilds the profile (keeps the host's for style 4), then the part's
    // update. Style 4 without a usable profile raises the model's exception.
    void Update() override;
    int SetProperty(int id, const void* data, int size) override;
    void* GetPropertyAddress(int id, int size) override;
    // The four ids, in the order front, side, back, bevel.
    void ChangeMaterial(const MaterialChange& request, cMaterialRecord* record) override;

    BevelParams* GetBevelParams() { return &m_bevel; }
    cPath* GetProfile() const { return m_pProfile; }
    // Deletes the profile held and takes the given one (null allowed).
    void SetProfile(cPath* profile);
    // Copies the masked settings (and for style 4 the profile) into every
    // bevelled part of the group's tree, depth first in child order.
    void PropagateBevel(cGroup* group, const BevelParams& mask);

    // A profile that style 4 can use: a path with x and z and four points or more.
    static bool IsUsableProfile(const cPath* profile);

  private:
    void BuildProfile();

    BevelParams m_bevel;
    cPath* m_pProfile = nullptr; // owned
};
