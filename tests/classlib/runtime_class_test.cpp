/*
 * Checks the runtime class records: lookup by name, the stored fields, and creation of objects
 * from them. An unknown name gives null from both FromName and CreateObject, while a known class
 * that cannot be created throws.
 */
#include <gtest/gtest.h>

#include <memory>

#include "classlib_fixture.h"

TEST(RuntimeClass, RecordsAreRegisteredAtLoadAndFoundByName) {
    struct Case {
        const char* name;
        const CRuntimeClass* record;
    } const cases[] = {
        {"CObject", RUNTIME_CLASS(CObject)},
        {"CException", RUNTIME_CLASS(CException)},
        {"CArchiveException", RUNTIME_CLASS(CArchiveException)},
        {"CMemFile", RUNTIME_CLASS(CMemFile)},
        {"CWordArray", RUNTIME_CLASS(CWordArray)},
        {"CTestNode", RUNTIME_CLASS(CTestNode)},
        {"CTestLeaf", RUNTIME_CLASS(CTestLeaf)},
        {"NoSuchClass", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRuntimeClass::FromName(c.name), c.record) << c.name;
}

TEST(RuntimeClass, RecordHoldsNameSizeSchemaAndBase) {
    const CRuntimeClass* leaf = RUNTIME_CLASS(CTestLeaf);
    EXPECT_STREQ(leaf->m_lpszClassName, "CTestLeaf");
    EXPECT_EQ(leaf->m_nObjectSize, static_cast<int>(sizeof(CTestLeaf)));
    // The schema is the number given to IMPLEMENT_SERIAL in the fixture; a class without one holds
    // kNoSchema and is not serializable.
    EXPECT_EQ(leaf->m_wSchema, 100u);
    EXPECT_EQ(leaf->m_pBaseClass, RUNTIME_CLASS(CTestNode));
    EXPECT_EQ(RUNTIME_CLASS(CException)->m_wSchema, kNoSchema);
    EXPECT_FALSE(RUNTIME_CLASS(CException)->IsSerializable());
    EXPECT_EQ(RUNTIME_CLASS(CObject)->m_pBaseClass, nullptr);
}

TEST(RuntimeClass, CreationByNameMakesTheNamedClass) {
    // CreateObject returns a plain pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CTestLeaf"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CTestLeaf));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CTestNode)));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CTestOther)));
    EXPECT_EQ(CRuntimeClass::CreateObject("NoSuchClass"), nullptr);
}

TEST(RuntimeClass, ClassWithoutCreationRefusesIt) {
    // The fixture declares this class with the DYNAMIC macros, so its record exists but cannot
    // make an object, and asking it to throws CNotSupportedException.
    CExceptionPtr caught = TryScope([] { RUNTIME_CLASS(CTestAbstract)->CreateObject(); });
    ASSERT_NE(caught, nullptr);
    EXPECT_TRUE(caught->IsKindOf(RUNTIME_CLASS(CNotSupportedException)));
}
