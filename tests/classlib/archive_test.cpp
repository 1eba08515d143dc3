#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classlib_fixture.h"

namespace {
using Bytes = std::vector<uint8_t>;

Bytes contents(const CMemFile& file) {
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

// Stores through an archive with the given buffer size into a memory file.
template <class Store> Bytes storeWith(int bufferSize, Store store) {
    CMemFile file(64);
    {
        CArchive ar(&file, CArchive::store, bufferSize);
        store(ar);
        ar.Close();
    }
    return contents(file);
}

// The archive exception cause raised by loading the bytes, or -1.
template <class Load> int loadCause(const Bytes& bytes, Load load) {
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load, 512);
    CExceptionPtr e = TryScope([&] { load(ar); });
    if (!e) return -1;
    if (!e->IsKindOf(RUNTIME_CLASS(CArchiveException))) return -2;
    return static_cast<CArchiveException*>(e.get())->m_cause;
}

void putWord(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
} // namespace

TEST(Archive, ValuesAreLittleEndianWithFixedWidths) {
    const Bytes bytes = storeWith(512, [](CArchive& ar) {
        ar << static_cast<uint8_t>(0xAB) << static_cast<int16_t>(-2) << 0x01020304u << -1 << 1.0f
           << 2.0;
    });
    const Bytes expected = {0xAB, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                            0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40};
    EXPECT_EQ(bytes, expected);
}

TEST(Archive, ValuesStringsAndRunsRoundTripAcrossBufferSizes) {
    const std::string longText(5000, 'q');
    for (int bufferSize : {16, 512, 20000, 30000}) {
        SCOPED_TRACE(bufferSize);
        uint8_t run[700];
        for (int i = 0; i < 700; ++i)
            run[i] = static_cast<uint8_t>(i * 7);
        const Bytes bytes = storeWith(bufferSize, [&](CArchive& ar) {
            ar << 42 << CString("name") << CString() << CString(longText.c_str()) << -0.5 << 3.25f;
            ar.Write(run, sizeof run);
            ar << static_cast<uint16_t>(65535);
        });
        CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
        CArchive ar(&file, CArchive::load, bufferSize);
        int32_t i = 0;
        CString a, b, c;
        double d = 0;
        float f = 0;
        uint8_t back[700];
        uint16_t w = 0;
        ar >> i >> a >> b >> c >> d >> f;
        EXPECT_EQ(ar.Read(back, sizeof back), sizeof back);
        ar >> w;
        EXPECT_EQ(i, 42);
        EXPECT_EQ(a, "name");
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(c.str(), longText);
        EXPECT_EQ(d, -0.5);
        EXPECT_EQ(f, 3.25f);
        EXPECT_EQ(std::memcmp(run, back, sizeof run), 0);
        EXPECT_EQ(w, 65535);
        EXPECT_EQ(ar.Read(back, 1), 0u);
    }
}

TEST(Archive, ObjectStoredTwiceLoadsAsOneObject) {
    CTestLeaf leaf;
    leaf.m_value = 7;
    leaf.m_name = "leaf";
    CTestNode node(3);
    node.m_link = &leaf;
    leaf.m_link = &node; // a cycle back to the object being stored
    const Bytes bytes = storeWith(512, [&](CArchive& ar) {
        ar << &node << &leaf << static_cast<const CObject*>(nullptr) << &node;
    });

    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load, 512);
    std::unique_ptr<CObject> first(ar.ReadObject(RUNTIME_CLASS(CTestNode)));
    CObject* second = ar.ReadObject(RUNTIME_CLASS(CTestLeaf));
    CObject* none = ar.ReadObject(nullptr);
    CObject* third = ar.ReadObject(nullptr);
    std::unique_ptr<CObject> ownLeaf(second);

    auto* n = static_cast<CTestNode*>(first.get());
    EXPECT_EQ(n->m_value, 3);
    EXPECT_EQ(n->m_link, second);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(third, first.get());
    auto* l = static_cast<CTestLeaf*>(second);
    EXPECT_EQ(l->GetRuntimeClass(), RUNTIME_CLASS(CTestLeaf));
    EXPECT_EQ(l->m_value, 7);
    EXPECT_EQ(l->m_name, "leaf");
    EXPECT_EQ(l->m_link, first.get());
}

TEST(Archive, ObjectTagsAndClassDescriptionsHaveTheDocumentedForm) {
    CTestOther a, b;
    a.m_word = 0x1234;
    b.m_word = 0x5678;
    const Bytes bytes = storeWith(512, [&](CArchive& ar) { ar << &a << &b << &a; });
    Bytes expected;
    putWord(expected, 0x7FFFFFFF);
    putWord(expected, 7); // schema
    putWord(expected, 10);
    for (char c : std::string("CTestOther"))
        expected.push_back(static_cast<uint8_t>(c));
    expected.push_back(0x34);
    expected.push_back(0x12);
    putWord(expected, 0x80000001); // class 1 again
    expected.push_back(0x78);
    expected.push_back(0x56);
    putWord(expected, 1); // object 1 again
    EXPECT_EQ(bytes, expected);
}

TEST(Archive, BytesAfterARawPrefixDoNotDependOnIt) {
    CTestLeaf leaf;
    leaf.m_name = "x";
    CTestNode node(9);
    node.m_link = &leaf;
    auto storeObjects = [&](CArchive& ar) { ar << &node << &leaf << &node; };

    const Bytes alone = storeWith(512, storeObjects);

    CMemFile file(64);
    const uint8_t header[84] = {100};
    file.Write(header, sizeof header);
    {
        CArchive ar(&file, CArchive::store, 512);
        storeObjects(ar);
    }
    const Bytes withPrefix = contents(file);
    ASSERT_EQ(withPrefix.size(), alone.size() + 84);
    EXPECT_EQ(Bytes(withPrefix.begin() + 84, withPrefix.end()), alone);
}

// The object stream sends its 84-byte header through the same archive as a
// raw run, so the archive's own encoding must begin right after it whatever
// the buffer size, and a reader that takes the run back finds the objects.
TEST(Archive, RawRunThroughTheArchiveLeavesTheObjectBytesUnchanged) {
    CTestLeaf leaf;
    leaf.m_name = "x";
    CTestNode node(9);
    node.m_link = &leaf;
    auto storeObjects = [&](CArchive& ar) { ar << &node << &leaf << &node; };
    uint8_t header[84] = {};
    header[0] = 100;

    for (int bufferSize : {16, 512, 20000, 30000}) {
        SCOPED_TRACE(bufferSize);
        const Bytes alone = storeWith(bufferSize, storeObjects);
        const Bytes withRun = storeWith(bufferSize, [&](CArchive& ar) {
            ar.Write(header, sizeof header);
            storeObjects(ar);
        });
        ASSERT_EQ(withRun.size(), alone.size() + 84);
        EXPECT_EQ(Bytes(withRun.begin(), withRun.begin() + 84), Bytes(header, header + 84));
        EXPECT_EQ(Bytes(withRun.begin() + 84, withRun.end()), alone);

        CMemFile file(withRun.data(), static_cast<unsigned>(withRun.size()));
        CArchive ar(&file, CArchive::load, bufferSize);
        uint8_t back[84];
        ASSERT_EQ(ar.Read(back, sizeof back), 84u);
        EXPECT_EQ(std::memcmp(back, header, sizeof header), 0);
        std::unique_ptr<CObject> first(ar.ReadObject(RUNTIME_CLASS(CTestNode)));
        std::unique_ptr<CObject> second(ar.ReadObject(RUNTIME_CLASS(CTestLeaf)));
        EXPECT_EQ(ar.ReadObject(nullptr), first.get());
        EXPECT_EQ(static_cast<CTestNode*>(first.get())->m_value, 9);
        EXPECT_EQ(static_cast<CTestNode*>(first.get())->m_link, second.get());
    }
}

TEST(Archive, BadObjectDataRaisesTheArchiveException) {
    CTestNode node(1);
    CTestOther other;
    const Bytes nodeBytes = storeWith(512, [&](CArchive& ar) { ar << &node; });
    const Bytes otherBytes = storeWith(512, [&](CArchive& ar) { ar << &other; });

    Bytes unknown;
    putWord(unknown, 0x7FFFFFFF);
    putWord(unknown, 100);
    putWord(unknown, 6);
    for (char c : std::string("cNoSuch"))
        unknown.push_back(static_cast<uint8_t>(c));
    unknown.pop_back();

    Bytes notCreatable;
    putWord(notCreatable, 0x7FFFFFFF);
    putWord(notCreatable, 0xFFFF);
    putWord(notCreatable, 13);
    for (char c : std::string("CTestAbstract"))
        notCreatable.push_back(static_cast<uint8_t>(c));

    Bytes wrongSchema(otherBytes);
    wrongSchema[4] = 8;

    Bytes longName;
    putWord(longName, 0x7FFFFFFF);
    putWord(longName, 100);
    putWord(longName, 100000);

    Bytes badBackReference;
    putWord(badBackReference, 1);
    Bytes badClassReference;
    putWord(badClassReference, 0x80000001);

    const Bytes truncated(nodeBytes.begin(), nodeBytes.end() - 2);

    struct Case {
        const char* what;
        Bytes bytes;
        const CRuntimeClass* required;
        int cause;
    } const cases[] = {
        {"typed read of the wrong class", otherBytes, RUNTIME_CLASS(CTestNode),
         CArchiveException::badClass},
        {"typed read of a base where a derived class is required", nodeBytes,
         RUNTIME_CLASS(CTestLeaf), CArchiveException::badClass},
        {"unknown class name", unknown, nullptr, CArchiveException::badClass},
        {"class that cannot be created", notCreatable, nullptr, CArchiveException::badClass},
        {"schema differs", wrongSchema, nullptr, CArchiveException::badSchema},
        {"class name too long", longName, nullptr, CArchiveException::badClass},
        {"back-reference to nothing", badBackReference, nullptr, CArchiveException::badIndex},
        {"class reference to nothing", badClassReference, nullptr, CArchiveException::badIndex},
        {"image ends early", truncated, nullptr, CArchiveException::endOfFile},
        {"no data", Bytes(), nullptr, CArchiveException::endOfFile},
        {"the right class loads", nodeBytes, RUNTIME_CLASS(CObject), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            loadCause(c.bytes,
                      [&](CArchive& ar) { std::unique_ptr<CObject> o(ar.ReadObject(c.required)); }),
            c.cause)
            << c.what;
    }
}

TEST(Archive, CorruptStringLengthFailsAtTheEndOfTheData) {
    Bytes bytes;
    putWord(bytes, 0xFFFFFFF0u);
    bytes.push_back('a');
    EXPECT_EQ(loadCause(bytes,
                        [](CArchive& ar) {
                            CString s;
                            ar >> s;
                        }),
              CArchiveException::endOfFile);
}

TEST(Archive, WrongModeIsRefused) {
    CMemFile file;
    CArchive storing(&file, CArchive::store, 512);
    CExceptionPtr e = TryScope([&] {
        int32_t v;
        storing >> v;
    });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(static_cast<CArchiveException*>(e.get())->m_cause, CArchiveException::writeOnly);

    const uint8_t data[4] = {};
    CMemFile input(data, 4);
    CArchive loading(&input, CArchive::load, 512);
    e = TryScope([&] { loading << 1; });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(static_cast<CArchiveException*>(e.get())->m_cause, CArchiveException::readOnly);
}

TEST(Archive, StoringOnABorrowedDescriptorLeavesItOpenAfterTheBytes) {
    FILE* tmp = std::tmpfile();
    ASSERT_NE(tmp, nullptr);
    const int fd = fileno(tmp);
    ASSERT_EQ(::write(fd, "HEAD", 4), 4);
    {
        CFile file(fd);
        CArchive ar(&file, CArchive::store, 20000);
        ar << 5 << CString("abc");
        ar.Close();
    }
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 4 + 4 + 4 + 3); // still open, after what it wrote

    // Loading gives back what it read ahead, so the descriptor stands just
    // after the values taken.
    ASSERT_EQ(::write(fd, "TAIL", 4), 4);
    ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
    {
        CFile file(fd);
        CArchive ar(&file, CArchive::load, 512);
        int32_t v = 0;
        CString s;
        ar >> v >> s;
        EXPECT_EQ(v, 5);
        EXPECT_EQ(s, "abc");
        ar.Close();
    }
    char tail[4] = {};
    EXPECT_EQ(::read(fd, tail, 4), 4);
    EXPECT_EQ(std::string(tail, 4), "TAIL");
    std::fclose(tmp);
}

TEST(Archive, FailedObjectIsNotLeftBehind) {
    // The second object's image ends early: the first stays the caller's
    // only when the read of the whole image completed; nothing leaks (the
    // sanitizer build checks that).
    CTestNode outer(1);
    CTestLeaf inner;
    inner.m_name = "inner";
    outer.m_link = &inner;
    Bytes bytes = storeWith(512, [&](CArchive& ar) { ar << &outer; });
    bytes.resize(bytes.size() - 3);
    EXPECT_EQ(loadCause(bytes, [](CArchive& ar) { delete ar.ReadObject(nullptr); }),
              CArchiveException::endOfFile);
}

TEST(Archive, OwnedReadRefusesABackReference) {
    CTestNode node(4);
    const Bytes bytes = storeWith(512, [&](CArchive& ar) { ar << &node << &node; });
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load, 512);
    std::unique_ptr<CObject> first(ar.ReadOwnedObject(RUNTIME_CLASS(CTestNode)));
    ASSERT_NE(first, nullptr);
    CExceptionPtr e = TryScope([&] { ar.ReadOwnedObject(RUNTIME_CLASS(CTestNode)); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(static_cast<CArchiveException*>(e.get())->m_cause, CArchiveException::badIndex);
}
