/*
 * Pins the byte format of CArchive and its rules for object identity, ownership and refusal,
 * working on memory files except in one test on a raw descriptor. Bytes to check come mostly from
 * storeWith, which returns what an archive wrote; tests compare them with literal or hand-built
 * images and then load them again. Failure tables pass damaged images to loadCause, which turns
 * the raised exception into a number a table can hold. Classes and objects take their indices in
 * the order they are met, so reads have to follow the order of the writes.
 */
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

// Copies the bytes out, so the result outlives the memory file; storeWith depends on this, as its
// file is a local.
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
    // The bytes are taken once the inner scope has closed and destroyed the archive, since until
    // then some of them may still sit in its buffer.
    return contents(file);
}

// The archive exception cause raised by loading the bytes, or -1.
template <class Load> int loadCause(const Bytes& bytes, Load load) {
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load, 512);
    // TryScope gives null when nothing was raised, so -1 can stand in a table as the expected
    // result of an image that must load. An exception of another class gives -2, which keeps it
    // from passing as an archive cause and keeps the cast below valid.
    CExceptionPtr e = TryScope([&] { load(ar); });
    if (!e) return -1;
    if (!e->IsKindOf(RUNTIME_CLASS(CArchiveException))) return -2;
    return static_cast<CArchiveException*>(e.get())->m_cause;
}

// Appends 32 bits lowest byte first, whatever the byte order of the host: 0x7FFF becomes FF 7F 00
// 00.
void putWord(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putShort(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void putText(Bytes& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
}
// A new-class tag with its description.
void putNewClass(Bytes& b, uint16_t schema, const std::string& name) {
    // Schema 7 and "CTestOther" give FF FF, 07 00, 0A 00 and the ten letters, 16 bytes in all. The
    // name has no terminator; the length before it is what marks its end.
    putShort(b, 0xFFFF);
    putShort(b, schema);
    putShort(b, static_cast<uint16_t>(name.size()));
    putText(b, name);
}
} // namespace

// The six values take 1 + 2 + 4 + 4 + 4 + 8 = 23 bytes with no padding between them. The casts
// pick the width: -2 as a 16-bit value is FE FF, while the plain int -1 takes four bytes. 1.0f is
// 0x3F800000, hence 00 00 80 3F.
TEST(Archive, ValuesAreLittleEndianWithFixedWidths) {
    const Bytes bytes = storeWith(512, [](CArchive& ar) {
        ar << static_cast<uint8_t>(0xAB) << static_cast<int16_t>(-2) << 0x01020304u << -1 << 1.0f
           << 2.0;
    });
    const Bytes expected = {0xAB, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                            0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40};
    EXPECT_EQ(bytes, expected);
}

// The values come to 5727 bytes. With buffers of 16 and 512 the long text and the run span many
// refills, while 20000 and 30000 hold everything at once, so both paths have to give the same
// values.
TEST(Archive, ValuesStringsAndRunsRoundTripAcrossBufferSizes) {
    const std::string longText(5000, 'q');
    for (int bufferSize : {16, 512, 20000, 30000}) {
        SCOPED_TRACE(bufferSize);
        uint8_t run[700];
        // The cast keeps the low byte, so the pattern wraps: element 37 is 259 - 256 = 3.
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
        // At the end of the data a raw Read reports zero bytes, where the typed reads in the
        // failure tables below raise endOfFile.
        EXPECT_EQ(ar.Read(back, 1), 0u);
    }
}

// A run of length zero leaves no trace in the stream, not even a count: the four bytes of the 7
// are all there is. The load side must likewise consume nothing, or the 7 would be misread.
TEST(Archive, AnEmptyFloatRunMayComeFromANullArray) {
    const Bytes bytes = storeWith(512, [](CArchive& ar) {
        ar.WriteFloats(nullptr, 0);
        ar << 7;
    });
    EXPECT_EQ(bytes, (Bytes{7, 0, 0, 0}));
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load, 512);
    ar.ReadFloats(nullptr, 0);
    int32_t i = 0;
    ar >> i;
    EXPECT_EQ(i, 7);
}

// Up to 254 the length is one byte. 0xFF announces 16 bits, and 0xFFFF in those announces 32. The
// 16-bit form stops at 0xFFFD because 0xFFFE there marks wide text, so a length of 0xFFFE already
// needs the 32-bit form. 70000 is 0x11170, hence 70 11 01 00.
TEST(Archive, StringLengthsUseTheShortestEscape) {
    struct Case {
        size_t length;
        Bytes prefix;
    } const cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'a');
        // The letters repeat every 26 places and 512 is not a multiple of 26 (it leaves 18), so a
        // buffer's worth lost or repeated would show in the comparison.
        for (size_t i = 0; i < c.length; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        // The 7 behind the text proves that the reader stops exactly at its end; it accounts for
        // the 4 in the size below.
        const Bytes bytes = storeWith(512, [&](CArchive& ar) { ar << CString(text) << 7; });
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length + 4);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + long(c.prefix.size())), c.prefix);
        CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
        CArchive ar(&file, CArchive::load, 512);
        CString back;
        int32_t after = 0;
        ar >> back >> after;
        EXPECT_EQ(back.str(), text);
        EXPECT_EQ(after, 7);
    }
}

// Unlike a string length, a count has just one reserved 16-bit value, so 65534 still fits in two
// bytes. From 65535 on the form takes six: FF FF and then the full 32 bits.
TEST(Archive, CountsEscapeToThirtyTwoBitsFromFFFF) {
    struct Case {
        uint32_t count;
        Bytes bytes;
    } const cases[] = {
        {0, {0x00, 0x00}},
        {65534, {0xFE, 0xFF}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(storeWith(512, [&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes);
        CMemFile file(c.bytes.data(), static_cast<unsigned>(c.bytes.size()));
        CArchive ar(&file, CArchive::load, 512);
        EXPECT_EQ(ar.ReadCount(), c.count);
    }
}

// The store meets the leaf inside the node, so the later leaf and node are written as references
// to objects already in the stream. Loading has to rebuild the same graph, including the link back
// to a node that was still being read when the link was met.
TEST(Archive, ObjectStoredTwiceLoadsAsOneObject) {
    CTestNode node(3);
    auto* leaf = new CTestLeaf;
    // The node owns the leaf from here on; the raw pointer stays usable for as long as the node
    // lives.
    node.m_child.reset(leaf);
    leaf->m_value = 7;
    leaf->m_name = "leaf";
    leaf->m_link = &node; // a cycle back to the object being stored
    const Bytes bytes = storeWith(512, [&](CArchive& ar) {
        ar << &node << leaf << static_cast<const CObject*>(nullptr) << &node;
    });

    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load, 512);
    std::unique_ptr<CObject> first(ar.ReadObject(RUNTIME_CLASS(CTestNode)));
    // This stays a raw pointer: the node loaded above owns the leaf, and a second owner would
    // delete it twice.
    CObject* second = ar.ReadObject(RUNTIME_CLASS(CTestLeaf)); // the node's child
    CObject* none = ar.ReadObject(nullptr);
    CObject* third = ar.ReadObject(nullptr);

    auto* n = static_cast<CTestNode*>(first.get());
    EXPECT_EQ(n->m_value, 3);
    EXPECT_EQ(n->m_child.get(), second);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(third, first.get());
    auto* l = static_cast<CTestLeaf*>(second);
    EXPECT_EQ(l->GetRuntimeClass(), RUNTIME_CLASS(CTestLeaf));
    EXPECT_EQ(l->m_value, 7);
    EXPECT_EQ(l->m_name, "leaf");
    EXPECT_EQ(l->m_link, first.get());
}

// Classes and objects share one index sequence from 1: the class is 1, the
// first object 2, the second 3.
TEST(Archive, ObjectTagsAndClassDescriptionsHaveTheDocumentedForm) {
    CTestOther a, b;
    a.m_word = 0x1234;
    b.m_word = 0x5678;
    const Bytes bytes = storeWith(512, [&](CArchive& ar) {
        ar << &a << &b << static_cast<const CObject*>(nullptr) << &a << &b;
    });
    Bytes expected;
    putNewClass(expected, 7, "CTestOther");
    putShort(expected, 0x1234);
    putShort(expected, 0x8001); // a new object of class 1
    putShort(expected, 0x5678);
    putShort(expected, 0); // null
    putShort(expected, 2); // object 2 again
    putShort(expected, 3);
    EXPECT_EQ(bytes, expected);

    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load, 512);
    // Only the two reads that create objects go into owners. The reads after the null answer with
    // the same pointers and must not be wrapped again.
    std::unique_ptr<CObject> backA(ar.ReadObject(RUNTIME_CLASS(CTestOther)));
    std::unique_ptr<CObject> backB(ar.ReadObject(RUNTIME_CLASS(CTestOther)));
    EXPECT_EQ(ar.ReadObject(nullptr), nullptr);
    EXPECT_EQ(ar.ReadObject(nullptr), backA.get());
    EXPECT_EQ(ar.ReadObject(nullptr), backB.get());
    EXPECT_EQ(static_cast<CTestOther*>(backB.get())->m_word, 0x5678);
}

// Indices above 0x7FFE take the 32-bit form: 0x7FFF, then the index (with
// the top bit set for a class). A reader also takes that form for a small
// index.
TEST(Archive, LargeIndicesUseTheThirtyTwoBitForm) {
    // Large enough to pass both limits: indices above 0x7FFE, and an element count above 65534.
    constexpr int kCount = 70000;
    CObArray many;
    std::vector<std::unique_ptr<CTestOther>> objects;
    for (int i = 0; i < kCount; ++i) {
        objects.push_back(std::make_unique<CTestOther>());
        // The word wraps past 65535, so the last element holds 69999 - 65536 = 4463; the check
        // after loading masks in the same way.
        objects.back()->m_word = static_cast<uint16_t>(i);
        // The array just refers to the elements; the vector beside it owns them.
        many.Add(objects.back().get());
    }
    // The array is class 1 and object 2, CTestOther class 3, the elements
    // objects 4 to kCount + 3.
    const Bytes bytes = storeWith(20000, [&](CArchive& ar) {
        // Element i has index i + 4, so subtracting 4 picks the elements whose indices are exactly
        // 0x7FFE and 0x7FFF, the two sides of the limit.
        ar << &many << objects.back().get() << objects[0x7FFE - 4].get()
           << objects[0x7FFF - 4].get();
    });
    // The three references close the stream: six bytes for index 70003, two for 0x7FFE, which
    // still fits the short form, and six for 0x7FFF, which as a short tag would read as the escape
    // itself.
    Bytes tail;
    putShort(tail, 0x7FFF);
    putWord(tail, kCount + 3);
    putShort(tail, 0x7FFE);
    putShort(tail, 0x7FFF);
    putWord(tail, 0x7FFF);
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(Bytes(bytes.end() - long(tail.size()), bytes.end()), tail);

    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load, 512);
    std::unique_ptr<CObject> back(ar.ReadObject(RUNTIME_CLASS(CObArray)));
    auto* array = static_cast<CObArray*>(back.get());
    ASSERT_EQ(array->GetSize(), kCount);
    EXPECT_EQ(ar.ReadObject(nullptr), array->GetAt(kCount - 1));
    EXPECT_EQ(ar.ReadObject(nullptr), array->GetAt(0x7FFE - 4));
    EXPECT_EQ(ar.ReadObject(nullptr), array->GetAt(0x7FFF - 4));
    EXPECT_EQ(static_cast<CTestOther*>(array->GetAt(kCount - 1))->m_word, (kCount - 1) & 0xFFFF);
    // Deleting the array does not delete its elements, so they go here, after the last check that
    // reads one of them.
    for (int i = 0; i < array->GetSize(); ++i)
        delete array->GetAt(i); // the array's holder owns its elements

    Bytes hand;
    putNewClass(hand, 7, "CTestOther");
    putShort(hand, 0x0102);
    putShort(hand, 0x7FFF);
    // Class 1 takes index 1 and the first object index 2, so this second object becomes 3 and the
    // reference to 2 below must give the first one.
    putWord(hand, 0x80000001); // a new object of class 1, long form
    putShort(hand, 0x0304);
    putShort(hand, 0x7FFF);
    putWord(hand, 2); // object 2, long form
    CMemFile handFile(hand.data(), static_cast<unsigned>(hand.size()));
    CArchive handAr(&handFile, CArchive::load, 512);
    std::unique_ptr<CObject> one(handAr.ReadObject(nullptr));
    std::unique_ptr<CObject> two(handAr.ReadObject(nullptr));
    EXPECT_EQ(static_cast<CTestOther*>(two.get())->m_word, 0x0304);
    EXPECT_EQ(handAr.ReadObject(nullptr), one.get());
}

// Here the prefix goes straight into the file before the archive exists. The archive has to start
// at the file's current position, and its indices have to start afresh.
TEST(Archive, BytesAfterARawPrefixDoNotDependOnIt) {
    CTestNode node(9);
    auto* leaf = new CTestLeaf;
    leaf->m_name = "x";
    node.m_child.reset(leaf);
    // The second and third items are stored as references by index, so an index sequence disturbed
    // by the prefix would change these bytes.
    auto storeObjects = [&](CArchive& ar) { ar << &node << leaf << &node; };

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
    CTestNode node(9);
    auto* leaf = new CTestLeaf;
    leaf->m_name = "x";
    node.m_child.reset(leaf);
    auto storeObjects = [&](CArchive& ar) { ar << &node << leaf << &node; };
    uint8_t header[84] = {};
    header[0] = 100;

    // At 16 the header alone exceeds the buffer; at 512 and above header and objects share it. The
    // raw run must take no index in either case, or the references after it would differ from
    // those stored alone.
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
        // Taking exactly 84 bytes leaves the archive at the first object tag; any other amount
        // would make header or object bytes be read as a tag.
        ASSERT_EQ(ar.Read(back, sizeof back), 84u);
        EXPECT_EQ(std::memcmp(back, header, sizeof header), 0);
        std::unique_ptr<CObject> first(ar.ReadObject(RUNTIME_CLASS(CTestNode)));
        CObject* second = ar.ReadObject(RUNTIME_CLASS(CTestLeaf));
        EXPECT_EQ(ar.ReadObject(nullptr), first.get());
        EXPECT_EQ(static_cast<CTestNode*>(first.get())->m_value, 9);
        EXPECT_EQ(static_cast<CTestNode*>(first.get())->m_child.get(), second);
    }
}

// Each image breaks one rule of the object format, and the cause tells which check caught it. Most
// are built by hand with the tag helpers; others are sound images with bytes changed, added or cut
// off.
TEST(Archive, BadObjectDataRaisesTheArchiveException) {
    CTestNode node(1);
    CTestOther other;
    const Bytes nodeBytes = storeWith(512, [&](CArchive& ar) { ar << &node; });
    const Bytes otherBytes = storeWith(512, [&](CArchive& ar) { ar << &other; });

    Bytes unknown;
    putNewClass(unknown, 100, "cNoSuch");

    Bytes notCreatable;
    putNewClass(notCreatable, 0xFFFF, "CTestAbstract");

    Bytes wrongSchema(otherBytes);
    // Bytes 0 and 1 are the new-class tag, so byte 2 is the low byte of the schema: 7 becomes 8
    // while the name still matches.
    wrongSchema[2] = 8;

    // No name bytes follow the length of 60000, yet the expected cause is badClass and not
    // endOfFile: the length itself has to be refused before the name is read.
    Bytes longName;
    putShort(longName, 0xFFFF);
    putShort(longName, 100);
    putShort(longName, 60000);

    Bytes emptyName;
    putShort(emptyName, 0xFFFF);
    putShort(emptyName, 100);
    putShort(emptyName, 0);

    // Nothing has been loaded when this index is read, so even 1 refers to nothing.
    Bytes badBackReference;
    putShort(badBackReference, 1);
    Bytes badLongBackReference;
    putShort(badLongBackReference, 0x7FFF);
    putWord(badLongBackReference, 0x00100000);
    Bytes badClassReference;
    putShort(badClassReference, 0x8001);
    // Index 1 is the class, 2 the object: each named as the other.
    Bytes classAsObject(otherBytes);
    putShort(classAsObject, 1);
    Bytes objectAsClass(otherBytes);
    putShort(objectAsClass, 0x8002);

    const Bytes truncated(nodeBytes.begin(), nodeBytes.end() - 2);

    struct Case {
        const char* what;
        Bytes bytes;
        // With null here an object of any class is accepted. A required class also accepts classes
        // derived from it, as the last case shows: a node loads where CObject is asked for. That
        // case also shows that the images are not simply refused wholesale.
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
        {"class name empty", emptyName, nullptr, CArchiveException::badClass},
        {"back-reference to nothing", badBackReference, nullptr, CArchiveException::badIndex},
        {"long back-reference to nothing", badLongBackReference, nullptr,
         CArchiveException::badIndex},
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
    // The second read of a sound first object.
    for (const Bytes* bytes : {&classAsObject, &objectAsClass}) {
        // The first read must succeed to fill indices 1 and 2. Its owner frees the object when the
        // second read raises.
        EXPECT_EQ(loadCause(*bytes,
                            [](CArchive& ar) {
                                std::unique_ptr<CObject> first(ar.ReadObject(nullptr));
                                ar.ReadObject(nullptr);
                            }),
                  CArchiveException::badIndex);
    }
}

TEST(Archive, CorruptStringLengthsAreRefused) {
    // These three bytes lead through both escapes to the 32-bit length, here 0xFFFFFFF0 with a
    // single letter behind it. The answer has to be endOfFile; an exception of another class, say
    // from trying to allocate that much, could not match it.
    Bytes corrupt = {0xFF, 0xFF, 0xFF};
    putWord(corrupt, 0xFFFFFFF0u);
    corrupt.push_back('a');
    // 0xFFFE in the 16-bit length marks a text of 16-bit characters.
    const Bytes wide = {0xFF, 0xFE, 0xFF, 0x01, 'a', 0};
    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    } const cases[] = {
        {"32-bit length past the data", corrupt, CArchiveException::endOfFile},
        {"16-bit length past the data", {0xFF, 0x00, 0x01, 'a'}, CArchiveException::endOfFile},
        {"escape cut short", {0xFF, 0x00}, CArchiveException::endOfFile},
        {"wide text", wide, CArchiveException::generic},
    };
    // In the 16-bit case the bytes 00 01 mean 256 letters, of which one is there. The cut escape
    // has one of its two length bytes.
    for (const Case& c : cases) {
        EXPECT_EQ(loadCause(c.bytes,
                            [](CArchive& ar) {
                                CString s;
                                ar >> s;
                            }),
                  c.cause)
            << c.what;
    }
}

// The cause names what the archive is, not what was tried: reading from a storing one gives
// writeOnly, writing to a loading one readOnly.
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

// The temporary file only supplies a descriptor, which is used with raw calls throughout. Storing
// has to begin where the descriptor stands, after "HEAD", and destroying the CFile must not close
// it.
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
    // On a closed descriptor lseek would give -1. The sum is HEAD, the int, the one-byte string
    // length and "abc": 12.
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 4 + 4 + 1 + 3); // still open, after what it wrote

    // Loading gives back what it read ahead, so the descriptor stands just
    // after the values taken.
    ASSERT_EQ(::write(fd, "TAIL", 4), 4);
    ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
    {
        CFile file(fd);
        // The buffer of 512 can take in the whole rest of the file, up to offset 16, though the
        // two values end at 12. Close has to move the descriptor back to 12, or the read of "TAIL"
        // below would find nothing.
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
    // The outer node's image ends early, after its child and an object that
    // only the child links to have loaded: the child goes with the outer
    // node, the archive deletes the other (the sanitizer build reports a leak).
    CTestNode outer(1);
    auto* inner = new CTestLeaf;
    inner->m_name = "inner";
    outer.m_child.reset(inner);
    CTestOther loose;
    // A link does not own its target, so the store may point at a local. In the loaded copy,
    // though, this object exists with no owner.
    inner->m_link = &loose;
    Bytes bytes = storeWith(512, [&](CArchive& ar) { ar << &outer; });
    bytes.resize(bytes.size() - 1);
    // The delete matters just in case the load wrongly succeeds; when it raises, no pointer
    // arrives here and the cleanup is the archive's own.
    EXPECT_EQ(loadCause(bytes, [](CArchive& ar) { delete ar.ReadObject(nullptr); }),
              CArchiveException::endOfFile);
}

// Every object a load makes has one owner when the outermost load returns:
// one that no one took makes the load fail (it would never be deleted), and
// one that two would own is refused. The sanitizer build reports anything
// left behind.
TEST(Archive, EachLoadedObjectHasExactlyOneOwner) {
    CTestOther loose, a, b;
    CTestNode linksLoose(1);
    linksLoose.m_link = &loose;
    CTestNode ownsA(2);
    ownsA.m_child.reset(new CTestOther);

    CObArray sound, twice, ownedElsewhere;
    sound.Add(&a);
    sound.Add(nullptr);
    sound.Add(&b);
    twice.Add(&a);
    twice.Add(&a);
    ownedElsewhere.Add(&ownsA);
    ownedElsewhere.Add(ownsA.m_child.get());
    CObArray itself;
    // The array's own index is already given out when its elements are written, so the element is
    // a reference to the array itself.
    itself.Add(&itself);
    CTestNode holdsArray(3);
    auto* inner = new CObArray;
    holdsArray.m_child.reset(inner);
    inner->Add(&a);

    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    } const cases[] = {
        {"an object only a link reaches", storeWith(512, [&](CArchive& ar) { ar << &linksLoose; }),
         CArchiveException::badIndex},
        {"an object array listing an element twice",
         storeWith(512, [&](CArchive& ar) { ar << &twice; }), CArchiveException::badIndex},
        {"an object array listing an element another owns",
         storeWith(512, [&](CArchive& ar) { ar << &ownedElsewhere; }), CArchiveException::badIndex},
        {"an object array listing itself", storeWith(512, [&](CArchive& ar) { ar << &itself; }),
         CArchiveException::badIndex},
        {"an object array inside another object",
         storeWith(512, [&](CArchive& ar) { ar << &holdsArray; }), CArchiveException::badIndex},
        {"an object array taking what an earlier load answered",
         storeWith(512, [&](CArchive& ar) { ar << &a << &sound; }), CArchiveException::badIndex},
    };
    // Two reads, because in the last case the first one succeeds and hands its object to the
    // caller; the array read next lists that object again. In the other cases the first read must
    // raise: if it passed, the second would run out of data and give endOfFile, not badIndex.
    for (const Case& c : cases) {
        EXPECT_EQ(loadCause(c.bytes,
                            [](CArchive& ar) {
                                std::vector<std::unique_ptr<CObject>> answered;
                                answered.emplace_back(ar.ReadObject(nullptr));
                                answered.emplace_back(ar.ReadObject(nullptr));
                            }),
                  c.cause)
            << c.what;
    }

    // A sound object array: its elements pass to the caller with it.
    const Bytes bytes = storeWith(512, [&](CArchive& ar) { ar << &sound; });
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load, 512);
    std::unique_ptr<CObject> back(ar.ReadObject(RUNTIME_CLASS(CObArray)));
    auto* array = static_cast<CObArray*>(back.get());
    ASSERT_EQ(array->GetSize(), 3);
    EXPECT_EQ(array->GetAt(1), nullptr);
    // The array does not delete its elements, so the caller takes each non-null one into an owner
    // of its own.
    std::unique_ptr<CObject> first(array->GetAt(0)), third(array->GetAt(2));
    EXPECT_EQ(first->GetRuntimeClass(), RUNTIME_CLASS(CTestOther));
    EXPECT_EQ(third->GetRuntimeClass(), RUNTIME_CLASS(CTestOther));
}

// Where ReadObject would answer the second image with the first pointer again, ReadOwnedObject has
// to raise, since its caller takes ownership of the result and the object would be deleted twice.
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
