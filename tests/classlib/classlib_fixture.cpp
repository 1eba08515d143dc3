// Records and archive images of the test classes.
#include "classlib_fixture.h"

// Stores and loads the test classes through one Serialize for both directions, so the two branches
// must keep the same field order.
IMPLEMENT_SERIAL(CTestNode, CObject, 100)
IMPLEMENT_SERIAL(CTestLeaf, CTestNode, 100)
IMPLEMENT_SERIAL(CTestOther, CObject, 7)
IMPLEMENT_DYNAMIC(CTestAbstract, CObject)

void CTestNode::Serialize(CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_value << m_child.get() << m_link;
    } else {
        ar >> m_value;
        // The unique_ptr deletes the child, so it is read as an owned object; the link stays a
        // plain pointer.
        m_child.reset(ar.ReadOwnedObject(nullptr));
        m_link = ar.ReadObject(nullptr);
    }
}

void CTestLeaf::Serialize(CArchive& ar) {
    CTestNode::Serialize(ar);
    if (ar.IsStoring())
        ar << m_name;
    else
        ar >> m_name;
}

void CTestOther::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << m_word;
    else
        ar >> m_word;
}
