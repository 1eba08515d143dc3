// Small serialisable classes that the class-library tests store and load.
#pragma once

#include <memory>

#include "platform/classlib/classlib.h"

// A value, a child object that the node owns, and a link to another object
// (not owned).
class CTestNode : public CObject {
    DECLARE_SERIAL(CTestNode)
  public:
    CTestNode() = default;
    explicit CTestNode(int32_t value) : m_value(value) {}
    void Serialize(CArchive& ar) override;

    int32_t m_value = 0;
    std::unique_ptr<CObject> m_child;
    CObject* m_link = nullptr;
};

// Derives from CTestNode and adds a name.
class CTestLeaf : public CTestNode {
    DECLARE_SERIAL(CTestLeaf)
  public:
    CTestLeaf() = default;
    void Serialize(CArchive& ar) override;

    CString m_name;
};

// Unrelated to CTestNode.
class CTestOther : public CObject {
    DECLARE_SERIAL(CTestOther)
  public:
    void Serialize(CArchive& ar) override;
    uint16_t m_word = 0;
};

// A class that is known by name but cannot be created.
class CTestAbstract : public CObject {
    DECLARE_DYNAMIC(CTestAbstract)
};
