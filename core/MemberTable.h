#pragma once

#include <cstdint>
#include <memory>

#include "core/cQLOarray.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CObArray.h"

// What the vertex and face arrays share for their tables of optional typed
// arrays (channels, components), each owned by the table and null when
// absent: the change from one mask to another, and the archive image
// (version, member count, mask, then each member as an object, null where
// the mask has no member).
struct MemberTableLayout {
    int32_t version;                  // written; not checked on load
    int count;                        // members in the table
    const int32_t* masks;             // member i is present when mask & masks[i]
    const CRuntimeClass* memberClass; // a typed array class (cQLOarray or derived)
    // A new member of that class with count elements.
    std::unique_ptr<cQLOarray> (*newMember)(int count);
};

// In a table of layout.count slots, adds a member of count elements for each
// one the new mask names and the old does not, and deletes each one the old
// names and the new does not. A failure leaves the table part way: the
// caller's clean-up deletes its members.
void ChangeTableMembers(CObArray& members, const MemberTableLayout& layout, int32_t from,
                        int32_t to, int count);

// Writes the image of the table (a short table counts as null members).
void StoreMemberTable(CArchive& ar, const MemberTableLayout& layout, int32_t mask,
                      const CObArray& members);

// Reads version, count and mask; answers the mask. A count other than the
// layout's raises the archive exception.
int32_t LoadMemberTableHeader(CArchive& ar, const MemberTableLayout& layout);

// Reads each member into a table of layout.count empty slots, placing it
// before checking it so that the caller's clean-up deletes what came. Refuses
// a member of another class, one stored before (a back-reference would give
// it two owners), presence that disagrees with the mask, and members of
// different sizes.
void LoadMemberTableMembers(CArchive& ar, const MemberTableLayout& layout, int32_t mask,
                            CObArray& members);
