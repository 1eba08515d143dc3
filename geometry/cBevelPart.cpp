// Bevelled parts: settings properties, the built-in profiles, settings handed
// down a group tree, the four material ids and the archive image.
#include "geometry/cBevelPart.h"

#include <cstring>
#include <memory>

#include "core/MaterialChange.h"
#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/cPath.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "scene/cGroup.h"

// Turns a record of bevel settings and an owned path into the edge outline of a part. Settings
// come in through properties, an archive or another part's PropagateBevel, and none of these
// rebuilds the outline; that waits for Update, which runs BuildProfile before the part's own
// update. For styles 0 to 3 the path is thrown away and remade each time, while for style 4 it is
// kept as given. SetProfile is the point where ownership changes hands, so code here replaces the
// path through it.
IMPLEMENT_SERIAL(cBevelPart, cPart, 100)

namespace {
constexpr int kFormatXYZ = 2;

bool IsStyle(int32_t style) {
    return style >= BEVEL_STRAIGHT && style <= BEVEL_PROFILE;
}

// The built-in profiles, (x, z) per point, in single precision in the order
// written.
int StraightProfile(float d, float x[], float z[]) {
    // Four points on a straight line at x = 0, splitting the depth into thirds: d = 9 gives z = 0,
    // 3, 6, 9.
    const float xs[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float zs[4] = {0.0f, d / 3.0f, (d * 2.0f) / 3.0f, d};
    std::memcpy(x, xs, sizeof xs);
    std::memcpy(z, zs, sizeof zs);
    return 4;
}

// Ten points: a start, three to the side, three along it and three to the back. With d = 10 and b
// = 2, mid1 = 4, mid2 = 6 and back = 8, so the side from z = 2 to z = 8 is cut into thirds.
int BevelledProfile(int style, float d, float b, float x[], float z[]) {
    const float mid1 = (d - b * 2.0f) / 3.0f + b;
    const float mid2 = ((d - b * 2.0f) * 2.0f) / 3.0f + b;
    const float back = d - b;
    const float third = b / 3.0f, twoThirds = (b * 2.0f) / 3.0f, half = b / 2.0f;
    if (style == BEVEL_CHAMFER) {
        // x and z grow by equal steps, which makes a 45 degree slope: for b = 3 the first four
        // points are (0, 0), (1, 1), (2, 2), (3, 3).
        const float xs[10] = {0.0f, third, twoThirds, b, b, b, b, twoThirds, third, 0.0f};
        const float zs[10] = {0.0f, third,        twoThirds,        b, mid1, mid2,
                              back, back + third, back + twoThirds, d};
        std::memcpy(x, xs, sizeof xs);
        std::memcpy(z, zs, sizeof zs);
    } else if (style == BEVEL_ROUNDED) {
        // Leaves the front along x and reaches the side along z, so the corner bulges outwards:
        // for b = 2 it starts (0, 0), (1, 0), (2, 1), (2, 2).
        const float xs[10] = {0.0f, half, b, b, b, b, b, b, half, 0.0f};
        const float zs[10] = {0.0f, 0.0f, half, b, mid1, mid2, back, d - half, d, d};
        std::memcpy(x, xs, sizeof xs);
        std::memcpy(z, zs, sizeof zs);
    } else {
        // The reverse of the rounded corner: it leaves along z and arrives along x, hollowing the
        // edge. For b = 2 it starts (0, 0), (0, 1), (1, 2), (2, 2).
        const float xs[10] = {0.0f, 0.0f, half, b, b, b, b, half, 0.0f, 0.0f};
        const float zs[10] = {0.0f, half, b, b, mid1, mid2, back, back, d - half, d};
        std::memcpy(x, xs, sizeof xs);
        std::memcpy(z, zs, sizeof zs);
    }
    return 10;
}
} // namespace

// Construction
cBevelPart::cBevelPart() {
    m_bevel.SetDefaults();
    m_nKind = kBevelPartKind;
}

// The argument only selects this constructor; its value is ignored and the base is given 1 in any
// case.
cBevelPart::cBevelPart(int) : cPart(1) {
    m_bevel.SetDefaults();
    m_nKind = kBevelPartKind;
}

cBevelPart::~cBevelPart() {
    delete m_pProfile;
}

void cBevelPart::SetProfile(cPath* profile) {
    // Without this test, setting the path already held would delete it and then keep the dangling
    // pointer.
    if (profile == m_pProfile) return;
    delete m_pProfile;
    m_pProfile = profile;
}

bool cBevelPart::IsUsableProfile(const cPath* profile) {
    if (!profile || !profile->Is3D()) return false;
    return profile->GetPoints()->GetCount() >= 4;
}

// Properties
int cBevelPart::SetProperty(int id, const void* data, int size) {
    // The branches only check the value; storing it is left to cPart::SetProperty at the end, so a
    // refused style or profile changes nothing.
    if (id == PROPERTY_BEVEL_PARAMS && size == static_cast<int>(sizeof(BevelParams))) {
        BevelParams record;
        std::memcpy(&record, data, sizeof record);
        if (!IsStyle(record.style)) return kPropertyUnknown;
    } else if (id == PROPERTY_BEVEL_STYLE && size == 4) {
        int32_t style = 0;
        std::memcpy(&style, data, sizeof style);
        if (!IsStyle(style)) return kPropertyUnknown;
    } else if (id == PROPERTY_BEVEL_PROFILE && size == static_cast<int>(sizeof(void*))) {
        // The data holds a pointer to the object, not the object itself. The point count is not
        // checked here, so a path with z but fewer than four points passes and is refused later,
        // by BuildProfile.
        CObject* object = nullptr;
        std::memcpy(&object, data, sizeof object);
        // Null is the part's state before its first update, so undo may write it back.
        if (object &&
            !(object->IsKindOf(RUNTIME_CLASS(cPath)) && static_cast<cPath*>(object)->Is3D()))
            return kPropertyUnknown;
    }
    return cPart::SetProperty(id, data, size);
}

void* cBevelPart::GetPropertyAddress(int id, int size) {
    if (void* field = cPart::GetPropertyAddress(id, size)) return field;
    if (id == PROPERTY_BEVEL_PARAMS)
        return size == static_cast<int>(sizeof m_bevel) ? &m_bevel : nullptr;
    if (id == PROPERTY_BEVEL_PROFILE)
        return size == static_cast<int>(sizeof m_pProfile) ? &m_pProfile : nullptr;
    // The ids left are all four-byte fields, so one size test serves them. The record and the
    // profile pointer have their own sizes and must be handled above it.
    if (size != 4) return nullptr;
    switch (id) {
    case PROPERTY_BEVEL_DEPTH:
        return &m_bevel.depth;
    case PROPERTY_BEVEL_SIZE:
        return &m_bevel.size;
    case PROPERTY_BEVEL_CONTOUR_SEGMENTS:
        return &m_bevel.contourSegments;
    case PROPERTY_BEVEL_PROFILE_SEGMENTS:
        return &m_bevel.profileSegments;
    case PROPERTY_BEVEL_STYLE:
        return &m_bevel.style;
    case PROPERTY_BEVEL_FRONT_MATERIAL:
        return &m_bevel.materialIds[BEVEL_MATERIAL_FRONT];
    // The property ids run front, side, bevel, back but the array runs front, back, side, bevel,
    // so the index must come from the enum: property 149 is element 2 and property 151 is element
    // 1.
    case PROPERTY_BEVEL_SIDE_MATERIAL:
        return &m_bevel.materialIds[BEVEL_MATERIAL_SIDE];
    case PROPERTY_BEVEL_BEVEL_MATERIAL:
        return &m_bevel.materialIds[BEVEL_MATERIAL_BEVEL];
    case PROPERTY_BEVEL_BACK_MATERIAL:
        return &m_bevel.materialIds[BEVEL_MATERIAL_BACK];
    default:
        return nullptr;
    }
}

// Profile
void cBevelPart::BuildProfile() {
    if (m_bevel.style != BEVEL_PROFILE) {
        SetProfile(nullptr); // the old one goes before the new one is made
        // If making the path throws, the member is already null, so the destructor has nothing to
        // delete twice.
        SetProfile(std::make_unique<cPath>(kFormatXYZ).release());
    } else if (!IsUsableProfile(m_pProfile)) {
        // The lines below use m_pProfile without a null test and rely on this call not returning.
        ThrowException();
    }
    // Applies to the host's path too, which is opened even though its points are left alone.
    m_pProfile->SetClosed(0);
    float x[10], z[10];
    int n = 0;
    if (m_bevel.style == BEVEL_STRAIGHT)
        n = StraightProfile(m_bevel.depth, x, z);
    else if (m_bevel.style >= BEVEL_CHAMFER && m_bevel.style <= BEVEL_COVE)
        n = BevelledProfile(m_bevel.style, m_bevel.depth, m_bevel.size, x, z);
    // Style 4 ends here with n = 0, keeping the host's points and kinds.
    if (n == 0) return;
    cVertArray* points = m_pProfile->GetPoints();
    cQLOwordarray* kinds = m_pProfile->GetKinds();
    points->SetSize(n);
    kinds->SetSize(n);
    for (int i = 0; i < n; ++i) {
        points->SetValue(0, i, x[i]);
        points->SetValue(1, i, 0.0f);
        points->SetValue(2, i, z[i]);
        // Points and kinds are parallel arrays: entry i of one describes entry i of the other, and
        // only the first entry starts the path.
        const uint16_t kind = i == 0 ? PATH_MOVE_CURVE : PATH_CURVE;
        kinds->SetAt(i, &kind);
    }
}

void cBevelPart::Update() {
    BuildProfile();
    cPart::Update();
}

// Settings down a tree
void cBevelPart::PropagateBevel(cGroup* group, const BevelParams& mask) {
    // Also covers null entries among the children, since the recursion passes them on untested.
    if (!group) return;
    cPart* part = group->GetPart();
    if (part && part->IsKindOf(RUNTIME_CLASS(cBevelPart))) {
        auto* target = static_cast<cBevelPart*>(part);
        target->m_bevel.CopyMasked(m_bevel, &mask);
        // The style tested is the target's after the masked copy, so a target already at style 4
        // receives the profile even when the mask leaves the style out.
        if (target->m_bevel.style == BEVEL_PROFILE && m_pProfile) {
            // Each target deletes its own profile and so needs its own copy. The copy is complete
            // before SetProfile deletes the old path, which matters when the target is this part
            // itself.
            auto copy = std::make_unique<cPath>(kFormatXYZ);
            copy->CopyFrom(*m_pProfile);
            target->SetProfile(copy.release());
        }
    }
    // Reached whether or not the group's own part is bevelled, so bevelled parts below a plain one
    // are still found.
    if (cQLOobarray* children = group->GetChildren()) {
        const CObArray& array = children->GetArray();
        for (int i = 0; i < array.GetSize(); ++i)
            PropagateBevel(static_cast<cGroup*>(array.GetAt(i)), mask);
    }
}

// Material ids
void cBevelPart::ChangeMaterial(const MaterialChange& request, cMaterialRecord* record) {
    for (int index :
         {BEVEL_MATERIAL_FRONT, BEVEL_MATERIAL_SIDE, BEVEL_MATERIAL_BACK, BEVEL_MATERIAL_BEVEL})
        ChangeMaterialId(request, record, m_bevel.materialIds[index]);
}

// Archive image: after the part, version 2, the settings' image and, for
// style 4 only, the profile as an object. The version is not used; profiles
// of the built-in styles wait for the next Update.
void cBevelPart::Serialize(CArchive& ar) {
    cPart::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kBevelPartVersion << m_bevel;
        if (m_bevel.style == BEVEL_PROFILE) ar.WriteObject(m_pProfile);
        return;
    }
    // Read into locals and committed at the end, so an exception in these reads leaves the old
    // settings and profile in place, though the base part is already loaded.
    int32_t version = 0;
    BevelParams bevel;
    ar >> version >> bevel;
    // Must precede the profile, because the style decides whether an object follows in the
    // archive.
    if (!IsStyle(bevel.style)) CArchiveException::Throw(CArchiveException::badSchema);
    std::unique_ptr<cPath> profile;
    if (bevel.style == BEVEL_PROFILE)
        profile.reset(static_cast<cPath*>(ar.ReadOwnedObject(RUNTIME_CLASS(cPath))));
    m_bevel = bevel;
    // For the built-in styles this passes null, which drops the profile held before loading.
    SetProfile(profile.release());
}
