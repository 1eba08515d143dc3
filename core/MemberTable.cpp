/*
 * Changes, stores and loads a table of optional arrays whose presence follows a bit mask. Loading
 * takes two calls, header first, because the member pass checks each slot against the mask the
 * header answers. A slot that breaks a rule raises the archive exception and leaves the members
 * read so far in the table.
 */
#include "core/MemberTable.h"

#include "platform/classlib/CException.h"

namespace {
bool Present(const MemberTableLayout& layout, int32_t mask, int i) {
    return (mask & layout.masks[i]) != 0;
}
} // namespace

// Changing the mask
void ChangeTableMembers(CObArray& members, const MemberTableLayout& layout, int32_t from,
                        int32_t to, int count) {
    for (int i = 0; i < layout.count; ++i) {
        const bool before = Present(layout, from, i), after = Present(layout, to, i);
        // With masks 1, 2, 4, going from 3 to 6 deletes slot 0, keeps slot 1 and its contents, and
        // fills slot 2.
        if (after == before) continue;
        // Made before the old member leaves its slot, so a throwing newMember leaves no slot
        // pointing at a deleted array.
        std::unique_ptr<cQLOarray> added = after ? layout.newMember(count) : nullptr;
        std::unique_ptr<CObject> removed(members.GetAt(i));
        members.SetAt(i, added.release());
    }
}

// Storing
void StoreMemberTable(CArchive& ar, const MemberTableLayout& layout, int32_t mask,
                      const CObArray& members) {
    ar << layout.version << static_cast<int32_t>(layout.count) << mask;
    for (int i = 0; i < layout.count; ++i)
        ar.WriteObject(i < members.GetSize() ? members.GetAt(i) : nullptr);
}

// Loading
int32_t LoadMemberTableHeader(CArchive& ar, const MemberTableLayout& layout) {
    int32_t version = 0, count = 0, mask = 0;
    ar >> version >> count >> mask;
    if (count != layout.count) CArchiveException::Throw(CArchiveException::generic);
    return mask;
}
void LoadMemberTableMembers(CArchive& ar, const MemberTableLayout& layout, int32_t mask,
                            CObArray& members) {
    // Stays -1 until the first present member sets it; sizes 8, null, 8 pass, while 8, 6 throws.
    int size = -1;
    for (int i = 0; i < layout.count; ++i) {
        CObject* object = ar.ReadOwnedObject(layout.memberClass);
        members.SetAt(i, object);
        if ((object != nullptr) != Present(layout, mask, i))
            CArchiveException::Throw(CArchiveException::generic);
        if (!object) continue;
        const int memberSize = static_cast<const cQLOarray*>(object)->GetSize();
        if (size >= 0 && memberSize != size) CArchiveException::Throw(CArchiveException::generic);
        size = memberSize;
    }
}
