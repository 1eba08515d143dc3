// Paragraphs: settings handed down to the glyphs by the copy mask, the text
// property and its size, the box of the group, texture space given once per
// request, simplification and the archive image.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/TransformRecord.h"
#include "core/core_fixture.h"
#include "extrusion_fixture.h"
#include "geometry/cParagraph.h"
#include "scene/cGroup.h"

using namespace extrusion_test;

namespace {

// A paragraph holding one extrusion (a unit-less 10 x 10 square) in a child
// group placed at (x, 0, 0).
struct TextBlock {
    // The constructor argument 5 is the value the archive test later reads back through
    // PROPERTY_PARAGRAPH_HOST1.
    std::unique_ptr<cParagraph> paragraph = std::make_unique<cParagraph>(5);
    cExtrusion* glyph = nullptr;
    cGroup* holder = nullptr;

    // Builds the tree from the leaf up: the extrusion becomes the part of the child group, and the
    // child group goes under the paragraph's internal group. The raw pointers glyph and holder are
    // taken before each release(), because the unique_ptr is empty afterwards. They own nothing
    // and serve only to look into the tree.
    explicit TextBlock(float x = 0.0f) {
        auto child = std::make_unique<cGroup>(1);
        auto e = MakeExtrusion({Square(0, 0, 10)});
        int32_t follows = 0;
        e->SetProperty(PROPERTY_PART_TEXBOX_FOLLOWS, &follows, 4);
        glyph = e.get();
        child->SetPart(e.release());
        Place(*child, x);
        holder = child.get();
        paragraph->GetInternalGroup()->AddChild(child.release());
    }
    // Element 3 of the matrix is the x translation. The matrix replaces the old one, so placing a
    // group at 5 and then at 9 leaves it at 9, not 14.
    static void Place(cGroup& group, float x) {
        Matrix4 m;
        m.SetIdentity();
        m.m[3] = x;
        group.Set4x4Matrix(m, MATRIX_REPLACE);
    }
    // Reads the same matrix element that Place writes, so a test can compare the result directly
    // with the x it placed the group at.
    float TextureOffsetX() {
        Matrix4 space;
        glyph->GetProperty(PROPERTY_PART_TEXSPACE, &space, sizeof space);
        return space.m[3];
    }
};

TEST(Paragraph, Defaults) {
    cParagraph p(9);
    EXPECT_EQ(p.GetKind(), kParagraphKind);
    EXPECT_EQ(p.GetBevelParams()->depth, 75.0f);
    EXPECT_EQ(p.GetBevelParams()->size, 20.0f);
    int32_t v = 0;
    p.GetProperty(PROPERTY_PARAGRAPH_HOST1, &v, 4);
    EXPECT_EQ(v, 9);
    // The request for texture space is already set on a new paragraph, which is why the first
    // Update gives it without being asked.
    p.GetProperty(PROPERTY_PARAGRAPH_TEXSPACE_DUE, &v, 4);
    EXPECT_EQ(v, 1);
    EXPECT_NE(p.GetInternalGroup(), nullptr);
    // This property hands out the pointer itself, so the buffer size is that of a pointer and not
    // the 4 bytes used for the integer properties.
    cGroup* group = nullptr;
    EXPECT_EQ(p.GetProperty(PROPERTY_PARAGRAPH_GROUP, &group, sizeof group), kPropertyOk);
    EXPECT_EQ(group, p.GetInternalGroup());
    EXPECT_EQ(p.GetCopyMask().style, 1);
}

TEST(Paragraph, UpdateHandsTheSettingsDown) {
    TextBlock t;
    int32_t style = BEVEL_CHAMFER;
    ASSERT_EQ(t.paragraph->SetProperty(PROPERTY_BEVEL_STYLE, &style, 4), kPropertyOk);
    t.paragraph->Update();
    EXPECT_EQ(t.glyph->GetBevelParams()->style, BEVEL_CHAMFER);
    // Only the style was set above. Depth and size are the paragraph's defaults, 75 and 20, and
    // must arrive along with it.
    EXPECT_EQ(t.glyph->GetBevelParams()->depth, 75.0f);
    EXPECT_EQ(t.glyph->GetBevelParams()->size, 20.0f);
    EXPECT_EQ(t.paragraph->GetInternalGroup()->GetOwner(), t.paragraph.get());
    // The glyph was rebuilt with the new settings: its box spans the depth
    // and the bevel.
    EXPECT_FLOAT_EQ(t.glyph->GetBBox()->max.z, 75.0f + 1e-6f);
    // The square's left edge lies at x = 0, so a minimum of -40 means the outline has grown
    // outward by 40, twice the bevel size of 20.
    EXPECT_FLOAT_EQ(t.glyph->GetBBox()->min.x, -40.0f);
    EXPECT_FLOAT_EQ(t.paragraph->GetBBox()->max.z, 75.0f + 1e-6f);
}

TEST(Paragraph, MaskFieldZeroKeepsTheGlyphsOwn) {
    TextBlock t;
    t.glyph->GetBevelParams()->depth = 3.0f;
    // Each mask field governs one setting. Depth is switched off here, so the glyph's 3 must
    // survive the paragraph's 75, while the untouched size field still lets 20 through. The mask
    // has to change before Update, which does the copying.
    t.paragraph->GetCopyMask().depth = 0.0f;
    t.paragraph->Update();
    EXPECT_EQ(t.glyph->GetBevelParams()->depth, 3.0f);
    EXPECT_EQ(t.glyph->GetBevelParams()->size, 20.0f);
}

TEST(Paragraph, EmptyGroupHasAnEmptyBox) {
    // This constructor creates an internal group, here without children, unlike the default
    // constructor used further down.
    cParagraph p(0);
    p.Update();
    EXPECT_TRUE(p.GetBBox()->IsEmpty());
    EXPECT_EQ(p.CreateMesh(), nullptr);
    cParagraph loaded; // no group at all
    EXPECT_TRUE(loaded.GetBBox()->IsEmpty());
    EXPECT_EQ(loaded.BuildSolid(nullptr, nullptr), nullptr);
}

TEST(ParagraphText, SetResizeAndRead) {
    cParagraph p(0);
    const char text[] = "Hello";
    // The length 5 leaves out the terminating zero of the literal: the text is a counted run of
    // bytes.
    ASSERT_EQ(p.SetProperty(PROPERTY_PARAGRAPH_TEXT, text, 5), kPropertyOk);
    EXPECT_EQ(p.GetPropertySize(PROPERTY_PARAGRAPH_TEXT), 5);
    int32_t size = 0;
    p.GetProperty(PROPERTY_PARAGRAPH_TEXT_SIZE, &size, 4);
    EXPECT_EQ(size, 5);

    // Reading more than the text gives the text and zeros.
    char read[8];
    // The filler makes sure that the three trailing zeros come from GetProperty and were not in
    // the buffer already.
    std::memset(read, 'x', sizeof read);
    ASSERT_EQ(p.GetProperty(PROPERTY_PARAGRAPH_TEXT, read, sizeof read), kPropertyOk);
    EXPECT_EQ(std::memcmp(read, "Hello\0\0\0", 8), 0);

    // Writing the size resizes the text, new bytes zero.
    size = 7;
    ASSERT_EQ(p.SetProperty(PROPERTY_PARAGRAPH_TEXT_SIZE, &size, 4), kPropertyOk);
    EXPECT_EQ(p.GetText().size(), 7u);
    EXPECT_EQ(p.GetText()[6], 0);
    // A negative size is refused with an error code instead of being turned into a huge unsigned
    // length.
    size = -1;
    EXPECT_EQ(p.SetProperty(PROPERTY_PARAGRAPH_TEXT_SIZE, &size, 4), kPropertyUnknown);

    // A null pointer with length 0 is a valid way to clear the text.
    ASSERT_EQ(p.SetProperty(PROPERTY_PARAGRAPH_TEXT, nullptr, 0), kPropertyOk);
    EXPECT_EQ(p.GetPropertySize(PROPERTY_PARAGRAPH_TEXT), 0);
    EXPECT_TRUE(p.GetText().empty());
}

// The first Update gives texture space; later ones keep it until 159 is set.
TEST(Paragraph, TextureSpaceOncePerRequest) {
    TextBlock t(5.0f);
    t.paragraph->Update();
    EXPECT_EQ(t.TextureOffsetX(), 5.0f);
    // Starts at 1 so that a read that leaves the variable alone cannot pass for the expected 0.
    int32_t due = 1;
    t.paragraph->GetProperty(PROPERTY_PARAGRAPH_TEXSPACE_DUE, &due, 4);
    EXPECT_EQ(due, 0);
    // Moves the glyph's group without a new request, so the next Update must leave the offset at
    // the old 5.
    TextBlock::Place(*t.holder, 9.0f);
    t.paragraph->Update();
    EXPECT_EQ(t.TextureOffsetX(), 5.0f);
    due = 1;
    t.paragraph->SetProperty(PROPERTY_PARAGRAPH_TEXSPACE_DUE, &due, 4);
    t.paragraph->Update();
    EXPECT_EQ(t.TextureOffsetX(), 9.0f);
}

// Simplify hands out the group with nothing pointing back at the paragraph.
TEST(Paragraph, SimplifyLeavesNoLinkToThePart) {
    TextBlock t;
    t.paragraph->Update();
    cGroup holder(1);
    // The fixture gives up the paragraph before the group receives it, so that they cannot both
    // delete it. The test does not touch p again after Simplify.
    cParagraph* p = t.paragraph.release();
    holder.SetPart(p);
    // Sets the link from part to group, completing both directions before Simplify has to undo
    // them.
    p->SetGroup(&holder);
    std::unique_ptr<cQLOobj> result(p->Simplify());
    auto* group = dynamic_cast<cGroup*>(result.get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetOwner(), nullptr);
    EXPECT_EQ(holder.GetPart(), nullptr);
    EXPECT_EQ(group->GetChildCount(), 1);
}

TEST(ParagraphArchive, RoundTripKeepsWordsTextAndMask) {
    TextBlock t;
    const int32_t two = 22, three = 33;
    t.paragraph->SetProperty(PROPERTY_PARAGRAPH_HOST2, &two, 4);
    t.paragraph->SetProperty(PROPERTY_PARAGRAPH_HOST3, &three, 4);
    t.paragraph->SetProperty(PROPERTY_PARAGRAPH_TEXT, "abc", 3);
    t.paragraph->GetCopyMask().depth = 0.0f;
    t.paragraph->Update();
    auto loaded = RoundTrip(*t.paragraph, RUNTIME_CLASS(cParagraph));
    ASSERT_NE(loaded, nullptr);
    int32_t v = 0;
    loaded->GetProperty(PROPERTY_PARAGRAPH_HOST1, &v, 4);
    // The words 5, 22 and 33 all differ, so a read that left the previous value in v would fail.
    EXPECT_EQ(v, 5);
    loaded->GetProperty(PROPERTY_PARAGRAPH_HOST2, &v, 4);
    EXPECT_EQ(v, 22);
    loaded->GetProperty(PROPERTY_PARAGRAPH_HOST3, &v, 4);
    EXPECT_EQ(v, 33);
    EXPECT_EQ(loaded->GetText(), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(loaded->GetCopyMask().depth, 0.0f);
    // Style keeps its default of 1 beside the cleared depth, which shows that the mask is stored
    // field by field.
    EXPECT_EQ(loaded->GetCopyMask().style, 1);
    ASSERT_NE(loaded->GetInternalGroup(), nullptr);
    EXPECT_EQ(loaded->GetInternalGroup()->GetChildCount(), 1);
}

// The tail of an image: version, group, words 2 and 1, text size, mask,
// word 3, text. Version 1 has no word 3; a text longer than the bytes raises.
TEST(ParagraphArchive, OldImageAndShortText) {
    cParagraph p; // no group: the group is a null object in the image
    // A distinctive value for word 2, the first word after the group, keeps the byte search below
    // from matching elsewhere.
    const int32_t marker = 0x5A5A5A5A, three = 33;
    p.SetProperty(PROPERTY_PARAGRAPH_HOST2, &marker, 4);
    p.SetProperty(PROPERTY_PARAGRAPH_HOST3, &three, 4);
    p.SetProperty(PROPERTY_PARAGRAPH_TEXT, "xy", 2);
    const std::vector<uint8_t> bytes = core_test::Store([&](CArchive& ar) { ar.WriteObject(&p); });
    // Rebuilds the start of the tail as a search pattern: version 2, the bytes of a null object,
    // then word 2. The match begins at the version field.
    std::vector<uint8_t> head = Words32({2});
    const std::vector<uint8_t> null =
        core_test::Store([](CArchive& ar) { ar.WriteObject(nullptr); });
    head.insert(head.end(), null.begin(), null.end());
    const std::vector<uint8_t> tail = Words32({0x5A5A5A5A});
    head.insert(head.end(), tail.begin(), tail.end());
    const size_t version = Find(bytes, head);
    ASSERT_LT(version, bytes.size());
    auto load = [](const std::vector<uint8_t>& image) {
        std::unique_ptr<cParagraph> loaded;
        core_test::Load(image, [&](CArchive& ar) {
            loaded.reset(static_cast<cParagraph*>(ar.ReadObject(RUNTIME_CLASS(cParagraph))));
        });
        return loaded;
    };
    std::vector<uint8_t> old = bytes;
    // The low byte comes first, so changing this one byte turns the version from 2 to 1.
    old[version] = 1;
    // Counted from the end: 2 bytes of text preceded by the 4 bytes of word 3. In an image of 100
    // bytes, word 3 would start at 94 and the text at 98.
    const size_t word3 = bytes.size() - 2 - 4;
    // Without this cut, a version 1 reader would take the first two bytes of word 3, 33 and 0, for
    // the text.
    old.erase(old.begin() + static_cast<long>(word3), old.begin() + static_cast<long>(word3 + 4));
    auto loaded = load(old);
    ASSERT_NE(loaded, nullptr);
    // Starts at -1 so that the expected 0 must come from the loaded paragraph.
    int32_t w = -1;
    loaded->GetProperty(PROPERTY_PARAGRAPH_HOST3, &w, 4);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(loaded->GetText(), (std::vector<uint8_t>{'x', 'y'}));
    EXPECT_EQ(loaded->GetInternalGroup(), nullptr);

    // The stored text size still says 2, but only one byte of text is left to read.
    const std::vector<uint8_t> shortText(bytes.begin(), bytes.end() - 1);
    EXPECT_NE(core_test::Catch<CArchiveException>([&] { load(shortText); }), nullptr);
}

} // namespace
