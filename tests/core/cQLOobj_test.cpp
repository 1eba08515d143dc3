/*
 * Checks the base object's property protocol, its copying, its archive image and the exception
 * classes. Properties are read and written by number, with a byte size, and answer 0 or -9. The
 * archive tests send an object through store, which writes it to a memory file, and load, which
 * reads it back and turns an exception into a number instead of letting it escape. Two small
 * registered subclasses supply a holder to own and a derived field to find.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cQLOException.h"
#include "core/cQLOobj.h"
#include "platform/classlib/classlib.h"

namespace {
// Stands in for the animation holder class that the scene module brings.
class cTemporal : public cQLOobj {
    DECLARE_SERIAL(cTemporal)
  public:
    cTemporal() : cQLOobj(0) { m_nKind = 12; }
    void Update() override { ++updates; }
    int updates = 0;
};
IMPLEMENT_SERIAL(cTemporal, cQLOobj, 100)

// A derived class, to see the class name and the most derived address lookup.
class cTestPart : public cQLOobj {
    DECLARE_SERIAL(cTestPart)
  public:
    cTestPart() : cQLOobj(0) {}
    // The base is asked first, so its ids keep their own fields and this class adds id 46 alone. A
    // null answer, as for id 46 with a size other than 4, means there is no such field.
    void* GetPropertyAddress(int id, int size) override {
        if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
        return id == 46 && size == 4 ? &flags : nullptr;
    }
    int32_t flags = 255;
};
IMPLEMENT_SERIAL(cTestPart, cQLOobj, 100)

using Bytes = std::vector<uint8_t>;

Bytes store(const CObject* object) {
    CMemFile file;
    {
        // The inner scope ends the archive before the file is read: its destructor flushes the
        // 512-byte buffer, and without that the bytes returned below could lack the end of the
        // image.
        CArchive ar(&file, CArchive::store, 512);
        ar.WriteObject(object);
    }
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

// Loads one object from the bytes; null with the exception's cause on failure.
std::unique_ptr<CObject> load(const Bytes& bytes, int* cause = nullptr) {
    CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    CArchive ar(&file, CArchive::load, 512);
    std::unique_ptr<CObject> object;
    CExceptionPtr e = TryScope([&] { object.reset(ar.ReadObject(RUNTIME_CLASS(cQLOobj))); });
    // Without an exception the cause is -1, and an exception of another class gives -2, so the
    // success tests compare with -1 and not with 0.
    if (cause)
        *cause = e && e->IsKindOf(RUNTIME_CLASS(CArchiveException))
                     ? static_cast<CArchiveException*>(e.get())->m_cause
                     : (e ? -2 : -1);
    return object;
}

void setText(cQLOobj& o, int id, const char* text) {
    // The size counts the closing NUL. A failed ASSERT leaves this helper alone; the calling test
    // carries on.
    ASSERT_EQ(o.SetProperty(id, text, static_cast<int>(std::strlen(text)) + 1), 0);
}
} // namespace

TEST(cQLOobj, PropertyProtocolCases) {
    // Each case runs on a fresh object whose name is "abc" and int 1 is 5.
    struct Case {
        const char* what;
        bool set; // SetProperty, else GetProperty
        int id;
        std::string data; // bytes given to a set
        int size;
        int status;
        std::string readBack; // bytes that a get puts in the buffer (buffer starts as '#')
        int sizeAfter;        // GetPropertySize of the id afterwards (-1: not checked)
    };
    const std::string five("\x05\0\0\0", 4), seven("\x07\0\0\0", 4);
    // Text is cut to the size given and still answers 0: "abc" read with size 3 arrives without a
    // NUL, with size 2 as "ab". An int needs exactly 4 bytes, else -9. The size afterwards counts
    // a text's NUL, so writing 3 bytes of "longer" leaves "lon" and size 4, while ints, the class
    // name and unknown ids report 0.
    const Case cases[] = {
        {"name with a buffer of length + 1", false, 1, "", 4, 0, std::string("abc\0", 4), 4},
        {"name with a buffer of length", false, 1, "", 3, 0, "abc", -1},
        {"name with a short buffer", false, 1, "", 2, 0, "ab", -1},
        {"empty text yields one NUL", false, 2, "", 5, 0, std::string("\0", 1), 1},
        {"class name", false, 6, "", 32, 0, std::string("cTestPart\0", 10), 0},
        {"class name cut short", false, 6, "", 3, 0, "cTe", 0},
        {"int with its size", false, 3, "", 4, 0, five, 0},
        {"int with size 2", false, 3, "", 2, -9, "", 0},
        {"set int with size 2", true, 3, seven.substr(0, 2), 2, -9, "", 0},
        {"set int with size 4", true, 3, seven, 4, 0, "", 0},
        {"set kind code", true, 0, seven, 4, 0, "", 0},
        {"set class name", true, 6, "x", 2, -9, "", 0},
        {"set text 9 with size 0", true, 9, "zz", 0, 0, "", 1},
        {"set text bounded by size", true, 1, "longer", 3, 0, "", 4},
        {"set text stops at its NUL", true, 11, std::string("ab\0cd", 5), 5, 0, "", 3},
        {"set text with negative size", true, 1, "", -1, -9, "", 4},
        {"unknown id", false, 12, "", 4, -9, "", 0},
        {"set unknown id", true, 14, five, 4, -9, "", 0},
        {"derived class field", false, 46, "", 4, 0, std::string("\xff\0\0\0", 4), 0},
        {"size of kind code", false, 0, "", 4, 0, std::string("\0\0\0\0", 4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cTestPart o;
        setText(o, 1, "abc");
        const int32_t five32 = 5;
        ASSERT_EQ(o.SetProperty(3, &five32, 4), 0);
        if (c.set) {
            EXPECT_EQ(o.SetProperty(c.id, c.data.data(), c.size), c.status);
        } else {
            char buffer[64];
            std::memset(buffer, '#', sizeof buffer);
            EXPECT_EQ(o.GetProperty(c.id, buffer, c.size), c.status);
            EXPECT_EQ(std::string(buffer, c.readBack.size()), c.readBack);
            // For a refused read readBack is empty, so this looks at buffer[0] and shows that a
            // status of -9 left the buffer untouched.
            EXPECT_EQ(buffer[c.readBack.size()], '#'); // nothing beyond what was asked
        }
        if (c.sizeAfter >= 0) {
            EXPECT_EQ(o.GetPropertySize(c.id), c.sizeAfter);
        }
    }
}

TEST(cQLOobj, WritesLandInTheirFields) {
    cQLOobj o(0);
    const int32_t seven = 7, two = 2;
    EXPECT_EQ(o.SetProperty(3, &seven, 2), -9); // wrong size: unchanged
    int32_t back = -1;
    EXPECT_EQ(o.GetProperty(3, &back, 4), 0);
    EXPECT_EQ(back, 0);
    EXPECT_EQ(o.SetProperty(0, &two, 4), 0);
    EXPECT_EQ(o.GetKind(), 2);
    // The longer text goes in first so that the next write has to replace it: the result must be
    // "xy", not "xynger".
    setText(o, 1, "longer");
    EXPECT_EQ(o.SetProperty(1, "xyz", 2), 0); // at most 2 bytes are read
    char name[8] = {};
    EXPECT_EQ(o.GetProperty(1, name, 8), 0);
    EXPECT_STREQ(name, "xy");
}

TEST(cQLOobj, AnimationHolderIsPointerSizedOwnedAndUpdated) {
    auto o = std::make_unique<cQLOobj>(0);
    // Both sides are booleans: a 4-byte request for id 7 finds a field just where pointers have 4
    // bytes, so on a 64-bit build the address must be null.
    EXPECT_EQ(o->GetPropertyAddress(7, 4) != nullptr, sizeof(void*) == 4);
    auto holder = std::make_unique<cTemporal>();
    cQLOobj* raw = holder.get();
    // The property's value is the pointer itself, so its address is passed. The unique_ptr lets go
    // after this check, since a failed ASSERT returns while the holder is still the test's to
    // delete.
    ASSERT_EQ(o->SetProperty(7, &raw, sizeof(void*)), 0);
    holder.release(); // the object owns it now
    cQLOobj* read = nullptr;
    ASSERT_EQ(o->GetProperty(7, &read, sizeof(void*)), 0);
    EXPECT_EQ(read, raw);
    o->Update();
    EXPECT_EQ(static_cast<cTemporal*>(raw)->updates, 1);

    cQLOobj copy(*o);
    EXPECT_EQ(copy.GetTemporal(), nullptr); // a copy has no holder

    // Writing the pointer leaves the old holder to the caller.
    cQLOobj* none = nullptr;
    ASSERT_EQ(o->SetProperty(7, &none, sizeof(void*)), 0);
    // The object now holds null, so this pointer is the holder's one owner and deletes it.
    std::unique_ptr<cQLOobj> given(raw);
}

TEST(cQLOobj, CopyConstructorCopiesTheFields) {
    cQLOobj o(0);
    setText(o, 1, "n");
    setText(o, 2, "t");
    setText(o, 9, "f.wrl");
    setText(o, 11, "http://a");
    const int32_t v[] = {3, 4, 5, 1, 1};
    for (int i = 0; i < 3; ++i)
        o.SetProperty(3 + i, &v[i], 4);
    o.SetProperty(8, &v[3], 4);
    o.SetProperty(10, &v[4], 4);
    cQLOobj copy(o);
    // Id 7 is left out because a copy has no holder, and id 6 because it names the class and is no
    // copied field.
    for (int id : {0, 1, 2, 3, 4, 5, 8, 9, 10, 11}) {
        char a[16] = {}, b[16] = {};
        o.GetProperty(id, a,
                      id == 0 || id == 3 || id == 4 || id == 5 || id == 8 || id == 10 ? 4 : 16);
        copy.GetProperty(id, b,
                         id == 0 || id == 3 || id == 4 || id == 5 || id == 8 || id == 10 ? 4 : 16);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << id;
    }
}

TEST(cQLOobj, ArchiveImageRoundTripsWithItsHolder) {
    cQLOobj o(0);
    const int32_t kind = 15, i2 = -4, flag = 1;
    o.SetProperty(0, &kind, 4);
    o.SetProperty(4, &i2, 4);
    o.SetProperty(8, &flag, 4);
    setText(o, 1, "group");
    setText(o, 9, "inline.wrl");
    setText(o, 11, "anchor");
    cQLOobj* holder = new cTemporal;
    o.SetProperty(7, &holder, sizeof(void*));

    int cause = 0;
    std::unique_ptr<CObject> back = load(store(&o), &cause);
    ASSERT_EQ(cause, -1);
    auto* b = static_cast<cQLOobj*>(back.get());
    EXPECT_EQ(b->GetKind(), 15);
    for (int id : {1, 9, 11}) {
        char x[32] = {}, y[32] = {};
        o.GetProperty(id, x, 32);
        b->GetProperty(id, y, 32);
        EXPECT_STREQ(x, y);
    }
    int32_t v = 0;
    b->GetProperty(4, &v, 4);
    EXPECT_EQ(v, -4);
    b->GetProperty(8, &v, 4);
    EXPECT_EQ(v, 1);
    ASSERT_NE(b->GetTemporal(), nullptr);
    EXPECT_EQ(b->GetTemporal()->GetRuntimeClass(), RUNTIME_CLASS(cTemporal));
}

TEST(cQLOobj, VersionOneImageLoadsWithFlagsZeroAndTextsEmpty) {
    // Version 1 ends after the animation holder.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, 512);
        // A hand-made class record: the tag 0xFFFF announces a class not yet seen in the stream,
        // then come its schema 100 and the length 7 of the name, which follows without a NUL.
        ar << static_cast<uint16_t>(0xFFFF) << static_cast<uint16_t>(100)
           << static_cast<uint16_t>(7);
        ar.Write("cQLOobj", 7);
        ar << int32_t{1} << int32_t{0} << CString("old") << CString("") << 1 << 2 << 3;
        // The null holder is the last thing written. A loader that asked for the later fields
        // despite version 1 would meet the end of the file, and the cause would not be -1.
        ar.WriteObject(nullptr);
    }
    int cause = 0;
    std::unique_ptr<CObject> back =
        load(Bytes(file.GetData(), file.GetData() + file.GetLength()), &cause);
    ASSERT_EQ(cause, -1);
    auto* o = static_cast<cQLOobj*>(back.get());
    int32_t flag = -1;
    o->GetProperty(8, &flag, 4);
    EXPECT_EQ(flag, 0);
    o->GetProperty(10, &flag, 4);
    EXPECT_EQ(flag, 0);
    // Size 1 is the lone NUL of an empty text.
    EXPECT_EQ(o->GetPropertySize(9), 1);
    EXPECT_EQ(o->GetPropertySize(11), 1);
    char name[8] = {};
    o->GetProperty(1, name, 8);
    EXPECT_STREQ(name, "old");
}

TEST(cQLOobj, HolderOfTheWrongClassOrTruncatedImageRaisesTheArchiveException) {
    cQLOobj o(0);
    // A cQLOobj but no cTemporal: the property takes it as plain pointer bytes, and the mismatch
    // comes out when the image is loaded.
    cQLOobj* notTemporal = new cTestPart;
    o.SetProperty(7, &notTemporal, sizeof(void*));
    int cause = 0;
    EXPECT_EQ(load(store(&o), &cause), nullptr);
    EXPECT_EQ(cause, CArchiveException::badClass);

    cQLOobj plain(0);
    Bytes bytes = store(&plain);
    bytes.resize(bytes.size() - 1);
    EXPECT_EQ(load(bytes, &cause), nullptr);
    EXPECT_EQ(cause, CArchiveException::endOfFile);
}

TEST(cQLOobj, RecordAndBaseOperations) {
    const CRuntimeClass* rtc = RUNTIME_CLASS(cQLOobj);
    EXPECT_STREQ(rtc->m_lpszClassName, "cQLOobj");
    EXPECT_EQ(rtc->m_wSchema, 100u);
    EXPECT_EQ(CRuntimeClass::FromName("cQLOobj"), rtc);
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("cQLOobj"));
    ASSERT_NE(made, nullptr);
    auto* o = static_cast<cQLOobj*>(made.get());
    EXPECT_EQ(o->GetKind(), 0);
    EXPECT_EQ(o->Duplicate(), nullptr);
    o->Purge();
    o->Update(); // no holder: nothing to forward
}

TEST(Exceptions, MathExceptionIsCaughtAsEitherBase) {
    try {
        ThrowMathException();
    } catch (cQLOException* e) {
        // The handler names the base class, so the derived exception is told apart by its runtime
        // class. Exceptions are thrown as pointers, and whoever catches one has to Delete it.
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(cQLOMathException)));
        e->Delete();
    }
    CExceptionPtr caught = TryScope([] { ThrowMathException(); });
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(caught->GetRuntimeClass(), RUNTIME_CLASS(cQLOMathException));
    caught = TryScope([] { ThrowException(); });
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(caught->GetRuntimeClass(), RUNTIME_CLASS(cQLOException));
    EXPECT_STREQ(RUNTIME_CLASS(cQLOException)->m_lpszClassName, "cQLOException");
    EXPECT_EQ(RUNTIME_CLASS(cQLOMathException)->m_wSchema, kNoSchema);
    EXPECT_EQ(RUNTIME_CLASS(cQLOMathException)->m_pBaseClass, RUNTIME_CLASS(cQLOException));
}
