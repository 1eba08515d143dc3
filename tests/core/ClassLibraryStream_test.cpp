// An archive written byte for byte in the class library's own form, as a host
// that kept its streams holds them: the object array that wraps a saved
// object, holding a root object, a float array, an object array, a vertex
// array and a face array. It loads with every field, and storing what loaded
// gives the same bytes back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cFaceArray.h"
#include "core/cQLOfltarray.h"
#include "core/cQLOobarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "core_fixture.h"
#include "platform/classlib/CObArray.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian fields of the hand-made stream.
struct Writer {
    Bytes bytes;
    Writer& u16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Writer& i32(int32_t v) {
        core_test::PutU32(bytes, static_cast<uint32_t>(v));
        return *this;
    }
    Writer& f32(float v) {
        core_test::PutF32(bytes, v);
        return *this;
    }
    // A short text: one length byte, then the characters.
    Writer& text(const std::string& s) {
        bytes.push_back(static_cast<uint8_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Writer& newClass(uint16_t schema, const std::string& name) {
        u16(0xFFFF).u16(schema).u16(static_cast<uint16_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        return *this;
    }
    // The root object's image: version 2, kind, two texts, three integers,
    // no animation holder, the inline and anchor flags and texts.
    Writer& root(int32_t kind, const std::string& name = "", int32_t i1 = 0, int32_t i2 = 0,
                 int32_t i3 = 0, int32_t inlineFlag = 0, const std::string& inlineFile = "") {
        i32(2).i32(kind).text(name).text("").i32(i1).i32(i2).i32(i3);
        u16(0); // the animation holder: null
        return i32(inlineFlag).text(inlineFile).i32(0).text("");
    }
};

float Float(const cQLOfltarray* array, int i) {
    return array->GetArray().GetData()[i];
}

} // namespace

TEST(ClassLibraryStream, HandMadeStreamLoadsWithEveryFieldAndStoresBackTheSameBytes) {
    // Indices (one sequence for classes and objects): 1 CObArray, 2 the
    // array; 3 cQLOobj, 4 its object; 5 cQLOfltarray, 6 the float array;
    // 7 cQLOobarray, 8 the object array; 9 cVertArray, 10 the vertex
    // array, 11-13 its channels; 14 cFaceArray, 15 the face array;
    // 16 cQLOwordarray, 17 its component.
    Writer w;
    w.newClass(0, "CObArray").u16(5);
    w.newClass(100, "cQLOobj").root(15, "box", 1, -2, 3, 1, "in.wrl");
    w.newClass(100, "cQLOfltarray").root(2).i32(4).u16(3).f32(1.5f).f32(-2.0f).f32(0.25f);
    w.newClass(100, "cQLOobarray").root(1).i32(4).u16(3).u16(4).u16(4).u16(0).i32(0);
    // Vertex array, mask 2: channels 0 to 2 (x, y, z) of two vertices each.
    w.newClass(100, "cVertArray").root(6).i32(1).i32(kVertChannelCount).i32(2);
    for (int i = 0; i < kVertChannelCount; ++i) {
        if (i > 2) {
            w.u16(0);
            continue;
        }
        w.u16(0x8005).root(2).i32(4).u16(2).f32(float(i)).f32(float(i) + 0.5f);
    }
    // Face array, mask 1: component 0 of three faces.
    w.newClass(100, "cFaceArray").root(7).i32(1).i32(kFaceComponentCount).i32(1);
    w.newClass(100, "cQLOwordarray").root(4).i32(2).u16(3).u16(7).u16(0xFFFF).u16(0);
    for (int i = 1; i < kFaceComponentCount; ++i)
        w.u16(0);

    std::unique_ptr<CObject> loaded;
    core_test::Load(w.bytes,
                    [&](CArchive& ar) { loaded.reset(ar.ReadObject(RUNTIME_CLASS(CObArray))); });
    auto* wrapper = static_cast<CObArray*>(loaded.get());
    ASSERT_EQ(wrapper->GetSize(), 5);
    // The wrapper never deletes its elements: its holder does.
    std::vector<std::unique_ptr<CObject>> elements;
    for (int i = 0; i < wrapper->GetSize(); ++i)
        elements.emplace_back(wrapper->GetAt(i));

    auto* object = dynamic_cast<cQLOobj*>(elements[0].get());
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->GetRuntimeClass(), RUNTIME_CLASS(cQLOobj));
    EXPECT_EQ(object->GetKind(), 15);
    char text[16] = {};
    object->GetProperty(PROPERTY_NAME, text, sizeof text);
    EXPECT_STREQ(text, "box");
    object->GetProperty(PROPERTY_VRML_INLINE_FILE, text, sizeof text);
    EXPECT_STREQ(text, "in.wrl");
    int32_t value = 0;
    object->GetProperty(PROPERTY_INT2, &value, 4);
    EXPECT_EQ(value, -2);
    object->GetProperty(PROPERTY_VRML_INLINE, &value, 4);
    EXPECT_EQ(value, 1);

    auto* floats = dynamic_cast<cQLOfltarray*>(elements[1].get());
    ASSERT_NE(floats, nullptr);
    ASSERT_EQ(floats->GetSize(), 3);
    EXPECT_EQ(Float(floats, 0), 1.5f);
    EXPECT_EQ(Float(floats, 1), -2.0f);
    EXPECT_EQ(Float(floats, 2), 0.25f);

    auto* objects = dynamic_cast<cQLOobarray*>(elements[2].get());
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->GetElementSize(), int(sizeof(void*))); // 4 in the image
    EXPECT_FALSE(objects->OwnsElements());
    ASSERT_EQ(objects->GetSize(), 3);
    EXPECT_EQ(objects->GetArray().GetAt(0), object);
    EXPECT_EQ(objects->GetArray().GetAt(1), object);
    EXPECT_EQ(objects->GetArray().GetAt(2), nullptr);

    auto* vertices = dynamic_cast<cVertArray*>(elements[3].get());
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices->GetFormat(), 2);
    ASSERT_EQ(vertices->GetCount(), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Float(vertices->GetChannel(i), 0), float(i));
        EXPECT_EQ(Float(vertices->GetChannel(i), 1), float(i) + 0.5f);
    }
    EXPECT_EQ(vertices->GetChannel(3), nullptr);

    auto* faces = dynamic_cast<cFaceArray*>(elements[4].get());
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->GetFormat(), 1);
    ASSERT_EQ(faces->GetCount(), 3);
    const uint16_t* component = faces->GetComponent(0)->GetArray().GetData();
    EXPECT_EQ(component[0], 7);
    EXPECT_EQ(component[1], 0xFFFF);
    EXPECT_EQ(component[2], 0);

    const Bytes again = core_test::Store([&](CArchive& ar) { ar.WriteObject(wrapper); });
    EXPECT_EQ(again, w.bytes);
}
