// Materials and their shader nodes: descriptions, the blob, the engine
// material and texture scale, VRML with its texture, and archive images with
// their upgrades.
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/cQLOException.h"
#include "core/cQLOobarray.h"
#include "core/cQLOstringarray.h"
#include "core/core_fixture.h"
#include "image/cPixmap.h"
#include "platform/classlib/CStdioFile.h"
#include "platform/rwl/rwl20.h"
#include "scene/cMaterial.h"
#include "scene/cSimpleMaterial.h"

using core_test::Catch;
using core_test::Load;
using core_test::PutU32;
using core_test::Store;
using Bytes = std::vector<uint8_t>;
using R = ShaderNodeRecord;

namespace {

// Only the type and the name are set; the tests below rely on all other words reading as zero. The
// third argument of SetString is the offset just past the name field, so a long name cannot run
// into the words after it.
ShaderNodeRecord Node(int32_t type, const char* name) {
    ShaderNodeRecord r;
    r.SetInt(R::kType, type);
    r.SetString(R::kName, name, R::kName + R::kNameSize);
    return r;
}

// Fills four consecutive float words, so an offset of 40 writes 40, 44, 48 and 52.
void SetV4(ShaderNodeRecord& r, unsigned at, float a, float b, float c, float d) {
    r.SetFloat(at, a);
    r.SetFloat(at + 4, b);
    r.SetFloat(at + 8, c);
    r.SetFloat(at + 12, d);
}

// Goes through a temporary node, so a record can be described without a material or a node array.
std::string Describe(const ShaderNodeRecord& r) {
    return cSimpleMaterial(r).BuildDescription();
}

// A missing file and an empty one both give an empty string, so a test that expects no text must
// create the file itself.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True for folders as well as files; relative parts such as ".." are resolved by the system.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Callback for nftw. A result other than 0 stops the walk, so the first entry that cannot be
// removed ends the clean-up.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

// Works in a folder of its own, the current folder while the test runs.
class MaterialFolder : public testing::Test {
  protected:
    // A failed ASSERT leaves SetUp at once, and the test body is then not run.
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/quilo-material-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        // The old folder is noted before the chdir, since TearDown has no other way to find it
        // again.
        saved_ = cwd;
        ASSERT_EQ(::chdir(folder_.c_str()), 0);
    }
    // FTW_DEPTH hands over the contents of a folder before the folder itself, which remove needs
    // because it deletes only empty folders. FTW_PHYS keeps the walk from following symbolic links
    // out of the tree.
    void TearDown() override {
        // The process leaves the folder before it is deleted. If that fails, ASSERT returns and
        // the folder stays on disk.
        ASSERT_EQ(::chdir(saved_.c_str()), 0);
        ::nftw(folder_.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
    }
    std::string file(const std::string& name) const { return folder_ + "/" + name; }
    // A 2 x 2 24-bit BMP in the folder.
    std::string Texture() const {
        // The path is absolute, so it stays valid whatever the current folder is.
        const std::string path = file("tex.bmp");
        cPixmap p(path.c_str(), 24, 2, 2, 0, 0);
        // Two pixels of 3 bytes make 6, and BMP rows are padded to a multiple of 4, hence 8 bytes
        // per row. The last two are not listed and are therefore zero.
        const uint8_t rows[2][8] = {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}};
        p.WriteRow(0, rows[0]);
        p.WriteRow(1, rows[1]);
        return path;
    }
    // Protected because the tests build paths outside the helper from it.
    std::string folder_;

  private:
    std::string saved_;
};

} // namespace

TEST(ShaderNode, DescriptionsOfNodeTypes) {
    // The name labels a failure; the text must match the description to the last blank.
    struct Case {
        const char* name;
        ShaderNodeRecord record;
        const char* text;
    };
    std::vector<Case> cases;
    {
        ShaderNodeRecord r = Node(NODE_FLAT, "top");
        // Word 84 is the twosided flag of the flat, phong, metal and diffuse nodes.
        r.SetInt(84, 1);
        // The colour link at 32 is left at 0, so the colour is printed from the four floats at 40.
        // A link other than 0 would print as color@ and its number instead.
        SetV4(r, 40, 1.0f, 0.5f, 0.0f, 1.0f);
        cases.push_back({"flat", r, "flat twosided=1 color=1.000,0.500,0.000,1.000 top"});
    }
    {
        // The text does not follow the order of the record: kr comes from 80, kt from 76 and ior
        // from 72. The values all differ, so a swapped pair would show.
        ShaderNodeRecord r = Node(NODE_PHONG, "p");
        r.SetFloat(56, 0.1f);
        r.SetFloat(60, 0.2f);
        r.SetFloat(64, 0.3f);
        r.SetFloat(68, 20.0f);
        r.SetFloat(72, 1.5f);
        r.SetFloat(76, 0.4f);
        r.SetFloat(80, 0.5f);
        r.SetInt(32, 3); // colour link
        // Word 36 links the environment colour and word 28 the user-defined node. Both are left
        // out of the text when 0, as the metal case below shows, whereas a colour link of 0 falls
        // back to the inline colour.
        r.SetInt(36, 4);
        r.SetInt(28, 5);
        cases.push_back({"phong with links", r,
                         "phong ka=0.100 kd=0.200 ks=0.300 sp=20.000 kr=0.500 kt=0.400 ior=1.500 "
                         "twosided=0 color@3 envColor@4 userDef@5 p"});
    }
    {
        ShaderNodeRecord r = Node(NODE_METAL, "m");
        // The before link is printed after the node's own items and ahead of the name.
        r.SetInt(R::kBefore, 2);
        cases.push_back({"metal has no kd; a before link ends the items", r,
                         "metal ka=0.000 ks=0.000 sp=0.000 kr=0.000 kt=0.000 ior=0.000 "
                         "twosided=0 color=0.000,0.000,0.000,0.000 before@2 m"});
    }
    // This type has no items, so the keyword is followed directly by the name.
    cases.push_back({"cinterp", Node(NODE_CINTERP, "c"), "cinterp c"});
    // Without a keyword for the type, what remains is the blank that separates the name.
    cases.push_back({"an unknown type", Node(19, "c"), " c"});
    {
        ShaderNodeRecord r = Node(NODE_TEXTURE, "t");
        r.SetFloat(32, 2.0f);
        r.SetFloat(36, 0.25f);
        r.SetInt(48, 1);
        // The file name contains a blank; the quotes in the description keep it one token.
        r.SetString(60, "wood grain.bmp");
        cases.push_back({"texture", r,
                         "texture scale=2.000,0.250 offset=0.000,0.000 blend=1 mappingMode=0 "
                         "sampleType=0 name=\"wood grain.bmp\" t"});
    }
    {
        // The leading blank is part of the expected text, so trimming the description would break
        // this comparison.
        ShaderNodeRecord r = Node(NODE_ENVIRONMENT, "e");
        r.SetString(48, "sky.tga");
        cases.push_back(
            {"environment begins with a blank", r,
             " environment shininess=0.000 flip=0 type=0 localMap=0 name=\"sky.tga\" e"});
    }
    {
        ShaderNodeRecord r = Node(NODE_OVERLAY, "o");
        // Word 32 links the background and word 36 the foreground. Only the background is linked
        // here, so the foreground comes from the floats at 40.
        r.SetInt(32, 7);
        SetV4(r, 40, 1, 1, 1, 1);
        cases.push_back({"overlay takes its foreground from 36 and 40", r,
                         "overlay foreground=1.000,1.000,1.000,1.000 background@7 o"});
    }
    {
        // The text from offset 32 is copied as it stands, with quotes, equals signs and at signs
        // that would be refused in a name.
        ShaderNodeRecord r = Node(NODE_TEXT_A, "u");
        r.SetString(32, "user a=\"q\" b@1");
        cases.push_back({"text nodes pass unchanged", r, "user a=\"q\" b@1 u"});
    }
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.record), c.text) << c.name;
}

// Every parameter word holds its own offset (as a float, or as an int where
// the node reads an int), so each item shows where it was read from.
TEST(ShaderNode, EveryTypeReadsItsParametersFromTheirOffsets) {
    // ints lists the words read as integers and refs the link words with the number to store in
    // them.
    struct Case {
        int32_t type;
        std::vector<unsigned> ints;
        std::vector<std::pair<unsigned, int32_t>> refs;
        unsigned string; // offset of the file name, 0 for none
        const char* text;
    };
    // A link of 0 selects the inline colour. In type 12, word 32 holds 8 and prints inside@8,
    // while word 36 holds 0, so outside is printed from the floats at 56 to 68. Type 16 swaps the
    // roles: 36 gives the foreground link and 32, being 0, the inline background.
    const Case cases[] = {
        {0,
         {84},
         {{28, 7}, {32, 8}, {36, 9}},
         0,
         "phong ka=56.000 kd=60.000 ks=64.000 sp=68.000 kr=80.000 kt=76.000 ior=72.000 twosided=84 "
         "color@8 envColor@9 userDef@7 n"},
        {1,
         {84},
         {{28, 7}, {32, 8}, {36, 9}},
         0,
         "metal ka=56.000 ks=64.000 sp=68.000 kr=80.000 kt=76.000 ior=72.000 twosided=84 color@8 "
         "envColor@9 userDef@7 n"},
        {3,
         {84},
         {{28, 7}, {32, 8}},
         0,
         "diffuse ka=56.000 kd=60.000 twosided=84 color@8 userDef@7 n"},
        {4,
         {116, 120, 124, 160},
         {{28, 7}, {32, 8}, {36, 9}, {40, 10}},
         0,
         "ADS ambColor=44.000,48.000,52.000 diffColor=60.000,64.000,68.000 "
         "specColor=76.000,80.000,84.000 shadowColor=128.000,132.000,136.000,140.000 "
         "transparency=96.000 shininess=100.000 txtBlend=104.000 opacBlend=108.000 "
         "envBlend=112.000 selfIllum=116 twosided=120 type=124 decal=160 reflBlend=164.000 "
         "transBlend=168.000 ior=172.000 txtColor@8 opacValue@10 envColor@9 userDef@7 n"},
        {5,
         {80, 108},
         {},
         0,
         "wood lightColor=32.000,36.000,40.000,44.000 darkColor=48.000,52.000,56.000,60.000 "
         "lightDarkRatio=64.000 ringDensity=68.000 ringWidthVariation=72.000 "
         "ringShapeVariation=76.000 grain=80 center=84.000,88.000,92.000 "
         "scale=96.000,100.000,104.000 seed=108 n"},
        {6,
         {128},
         {},
         0,
         "granite color1=32.000,36.000,40.000,44.000 color2=48.000,52.000,56.000,60.000 "
         "color3=64.000,68.000,72.000,76.000 color4=80.000,84.000,88.000,92.000 amount1=96.000 "
         "amount2=100.000 amount3=104.000 amount4=108.000 sharpness=112.000 "
         "scale=116.000,120.000,124.000 seed=128 n"},
        {7,
         {76, 80, 88},
         {},
         0,
         "marble scale=32.000,36.000,40.000 stoneColor=44.000,48.000,52.000,56.000 "
         "veinColor=60.000,64.000,68.000,72.000 turbulence=76 grain=80 sharpness=84.000 seed=88 n"},
        {8,
         {48, 52, 56},
         {},
         60,
         "texture scale=32.000,36.000 offset=40.000,44.000 blend=48 mappingMode=52 sampleType=56 "
         "name=\"f60.bmp\" n"},
        {9,
         {48, 52},
         {},
         56,
         "opacity scale=32.000,36.000 offset=40.000,44.000 mappingMode=48 sampleType=52 "
         "name=\"f56.bmp\" n"},
        {10,
         {52, 56},
         {},
         60,
         "bumpmap scale=32.000,36.000 offset=40.000,44.000 amp=48.000 mappingMode=52 sampleType=56 "
         "name=\"f60.bmp\" n"},
        {11,
         {36, 40, 44},
         {},
         48,
         " environment shininess=32.000 flip=36 type=40 localMap=44 name=\"f48.bmp\" n"},
        {12,
         {},
         {{32, 8}, {36, 0}},
         0,
         "inset minUV=72.000,76.000 maxUV=80.000,84.000 blendRegionSize=88.000 "
         "shadowColor=92.000,96.000,100.000,104.000 lineColor=108.000,112.000,116.000,120.000 "
         "inside@8 outside=56.000,60.000,64.000,68.000 n"},
        {14,
         {},
         {{32, 8}, {36, 0}},
         0,
         "lirp blend=72.000 shader0@8 shader1=56.000,60.000,64.000,68.000 n"},
        {15,
         {},
         {{32, 8}, {36, 0}},
         0,
         "select select=72.000,76.000,80.000,84.000 shader0@8 shader1=56.000,60.000,64.000,68.000 "
         "n"},
        {16,
         {},
         {{32, 0}, {36, 9}},
         0,
         "overlay foreground@9 background=56.000,60.000,64.000,68.000 n"},
    };
    for (const Case& c : cases) {
        ShaderNodeRecord r = Node(c.type, "n");
        // The word at 56 becomes 56.0f and prints as 56.000, so a wrong offset in the description
        // names itself. This fill must come first, since the loops below overwrite some of the
        // words.
        for (unsigned at = R::kParameters; at < R::kSize; at += 4)
            r.SetFloat(at, float(at));
        // Left as a float, the word at 84 would hold the bits 0x42A80000 and print as 1118306304
        // instead of 84.
        for (unsigned at : c.ints)
            r.SetInt(at, int32_t(at));
        // Link words need real numbers too: the bits of any float other than zero would count as a
        // link. Word 28 carries the user-defined reference.
        for (const auto& ref : c.refs)
            r.SetInt(ref.first, ref.second);
        // The name also tells its offset, for example f60.bmp. The words after it still hold
        // floats, so the description must stop at the end of the string.
        if (c.string) r.SetString(c.string, "f" + std::to_string(c.string) + ".bmp");
        EXPECT_EQ(Describe(r), c.text) << "type " << c.type;
    }
}

TEST(ShaderNode, TextsAreReadOnlyUpToTheRecordsEnd) {
    ShaderNodeRecord r = Node(NODE_TEXT_B, "");
    // The text fills the record to its last byte with no NUL, so the reader has to stop at the
    // record's size.
    std::memset(r.bytes + 32, 'a', R::kSize - 32);
    // The blank before the name is still written although the name is empty.
    EXPECT_EQ(Describe(r), std::string(R::kSize - 32, 'a') + " ");
    ShaderNodeRecord n = Node(NODE_CINTERP, "");
    std::memset(n.bytes + R::kName, 'n', R::kNameSize); // a name without its NUL
    // The name must end with its own field and not run on into the words behind it.
    EXPECT_EQ(Describe(n), "cinterp " + std::string(R::kNameSize, 'n'));
}

TEST(ShaderNode, NamesAndStringsThatWouldSplitTokensAreRefused) {
    // Descriptions are split at blanks and tabs, and use the quote, the equals sign and the at
    // sign to mark values and links. "x ks=9" would otherwise read as a name followed by an extra
    // item.
    for (const char* name : {"x ks=9", "a\tb", "a\"b", "a=b", "a@1"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(Catch<cQLOException>([&] { Describe(Node(NODE_FLAT, name)); }), nullptr);
    }
    ShaderNodeRecord r = Node(NODE_BUMPMAP, "b");
    // The record accepts the quote, as this call stands outside Catch; the refusal comes from the
    // description, where the quote would end the file name early.
    r.SetString(60, "a\"b.bmp");
    EXPECT_NE(Catch<cQLOException>([&] { Describe(r); }), nullptr);
}

TEST(ShaderNode, BlobIsReadAtItsExactSizeOnly) {
    cSimpleMaterial node(Node(NODE_FLAT, "f"));
    EXPECT_EQ(node.GetKind(), kSimpleMaterialKind);
    // Five bytes, so that a blob size rounded to whole words would not pass.
    const uint8_t blob[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(node.SetProperty(PROPERTY_NODE_BLOB, blob, 5), 0);
    EXPECT_EQ(node.GetPropertySize(PROPERTY_NODE_BLOB), 5);
    // Larger than the blob and zeroed, so the refused read of 6 bytes has room and any partial
    // copy can be seen.
    uint8_t out[8] = {};
    EXPECT_EQ(node.GetProperty(PROPERTY_NODE_BLOB, out, 4), kPropertyUnknown);
    EXPECT_EQ(node.GetProperty(PROPERTY_NODE_BLOB, out, 6), kPropertyUnknown);
    // The blob starts with 1, so a 0 here proves that the two refused reads copied nothing.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(node.GetProperty(PROPERTY_NODE_BLOB, out, 5), 0);
    EXPECT_EQ(std::memcmp(out, blob, 5), 0);
    // Starts at a value that is no node type, so the check below cannot pass on a word that was
    // never written.
    int32_t type = -1;
    EXPECT_EQ(node.GetProperty(PROPERTY_NODE_TYPE, &type, 4), 0);
    EXPECT_EQ(type, NODE_FLAT);
}

namespace {
// The stored image of a node with the record's place replaced by an older layout.
Bytes OlderImage(int32_t version, const Bytes& record, uint32_t blobLength = 0) {
    // A node's image opens with that of its base class, so a plain base object supplies those
    // bytes.
    cQLOobj base(0);
    Bytes image = Store([&](CArchive& ar) { base.Serialize(ar); });
    PutU32(image, static_cast<uint32_t>(version));
    // The record goes in raw, with no length of its own: the version alone tells the loader how
    // many bytes to take.
    image.insert(image.end(), record.begin(), record.end());
    // Only the length is written and no blob bytes follow. With 0 the image is complete; any other
    // length runs past the end of the stream.
    PutU32(image, blobLength);
    return image;
}
} // namespace

TEST(ShaderNode, ArchiveImagesAndTheirUpgrades) {
    ShaderNodeRecord r = Node(NODE_TEXTURE, "t");
    r.SetFloat(32, 2.0f);
    r.SetString(60, "a.bmp");
    cSimpleMaterial node(r);
    const uint8_t blob[3] = {9, 8, 7};
    node.SetProperty(PROPERTY_NODE_BLOB, blob, 3);
    // The image holds the record and the blob, so both are compared after loading into a default
    // node.
    const Bytes image = Store([&](CArchive& ar) { node.Serialize(ar); });
    cSimpleMaterial back;
    Load(image, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(std::memcmp(back.GetRecord().bytes, r.bytes, R::kSize), 0);
    EXPECT_EQ(back.GetBlob(), Bytes(blob, blob + 3));

    // Version 2: no user-defined reference, parameters from 28, the name at 56.
    Bytes v2(172, 0);
    // Integers are little-endian, so setting the lowest byte of a zeroed word is enough for small
    // values.
    v2[0] = NODE_TEXTURE;
    // Copies four bytes to include the NUL.
    std::memcpy(&v2[4], "old", 4);
    v2[24] = 6;    // before
    v2[28] = 0x00; // scale u = 2.0f
    // The highest byte of the float at 28: the bytes 00 00 00 40 make 0x40000000, which is 2.0f.
    v2[31] = 0x40;
    std::memcpy(&v2[56], "old.bmp", 8);
    cSimpleMaterial two;
    Load(OlderImage(2, v2), [&](CArchive& ar) { two.Serialize(ar); });
    const ShaderNodeRecord& t = two.GetRecord();
    EXPECT_EQ(t.GetInt(R::kType), NODE_TEXTURE);
    EXPECT_EQ(t.GetName(), "old");
    EXPECT_EQ(t.GetInt(R::kBefore), 6);
    // The old layout has no such word, so the upgrade must supply 0, meaning no link.
    EXPECT_EQ(t.GetInt(R::kUserDef), 0);
    // The inserted user-defined reference moves the parameters up by one word: 28 becomes 32, and
    // the name goes from 56 to 60.
    EXPECT_EQ(t.GetFloat(32), 2.0f);
    EXPECT_EQ(t.GetString(60), "old.bmp");

    // Version 3: the current offsets in a 288-byte record.
    Bytes v3(288, 0);
    v3[0] = NODE_FLAT;
    v3[28] = 4;         // user-defined reference
    v3[84] = 1;         // twosided
    // A flat node has 14 parameter words of 4 bytes from 32 on, so byte 88 is the first one beyond
    // them.
    v3[32 + 56] = 0x7F; // past the 14 words of a flat node: not copied
    cSimpleMaterial three;
    Load(OlderImage(3, v3), [&](CArchive& ar) { three.Serialize(ar); });
    EXPECT_EQ(three.GetRecord().GetInt(R::kUserDef), 4);
    EXPECT_EQ(three.GetRecord().GetInt(84), 1);
    EXPECT_EQ(three.GetRecord().bytes[32 + 56], 0);

    // Versions on either side of those loaded above are refused, although the record that follows
    // is well formed.
    for (int32_t version : {1, 5}) {
        cSimpleMaterial bad;
        EXPECT_NE(Catch<CArchiveException>([&] {
                      Load(OlderImage(version, v3), [&](CArchive& ar) { bad.Serialize(ar); });
                  }),
                  nullptr)
            << version;
    }
    // A blob longer than the stream ends with the archive exception.
    cSimpleMaterial longBlob;
    // The length stays positive as a signed word, so a test for negative values alone would not
    // stop it. The image ends right after the length.
    EXPECT_NE(Catch<CArchiveException>([&] {
                  Load(OlderImage(3, v3, 0x7FFFFFF0u),
                       [&](CArchive& ar) { longBlob.Serialize(ar); });
              }),
              nullptr);
}

TEST(Material, DefaultsAndNodeDescriptions) {
    const ShaderNodeRecord flat = Node(NODE_FLAT, "a");
    // The constructor builds the first node from the record, which is why the node count below is
    // 3 after only two additions.
    cMaterial material(&flat);
    EXPECT_EQ(material.GetKind(), kMaterialKind);
    ColorRGBA colour;
    EXPECT_EQ(material.GetProperty(PROPERTY_MATERIAL_COLOUR, &colour, 16), 0);
    EXPECT_EQ(colour.a, 1.0f);
    SurfaceRecord surface;
    // The size must be the full 336 bytes of the surface record.
    EXPECT_EQ(material.GetProperty(PROPERTY_MATERIAL_SURFACE, &surface, 336), 0);
    EXPECT_EQ(surface.ambient, 0.3f);
    EXPECT_EQ(surface.specular, 0.4f);
    EXPECT_NE(material.GetPen().GetSafeHandle(), HPEN(0));
    ASSERT_NE(material.GetNodes(), nullptr);

    // A null element is allowed in the node array and must not be followed when the descriptions
    // are built.
    CObject* none = nullptr;
    // Add takes the address of the pointer, hence the named variable.
    material.GetNodes()->Add(&none);
    CObject* cinterp = new cSimpleMaterial(Node(NODE_CINTERP, "c"));
    material.GetNodes()->Add(&cinterp);
    // The caller owns the returned array.
    std::unique_ptr<cQLOstringarray> texts(material.BuildNodeDescriptions());
    ASSERT_EQ(texts->GetSize(), 3);
    EXPECT_STREQ(texts->GetText(0), "flat twosided=0 color=0.000,0.000,0.000,0.000 a");
    // The null node still takes a place, so text and node indices stay in step.
    EXPECT_STREQ(texts->GetText(1), "");
    EXPECT_STREQ(texts->GetText(2), "cinterp c");

    // A null record gives an empty node array, not a missing one.
    cMaterial empty(nullptr);
    EXPECT_EQ(empty.GetNodes()->GetSize(), 0);
}

TEST(Material, EngineMaterialAndTextureScale) {
    const ShaderNodeRecord flat = Node(NODE_FLAT, "a");
    cMaterial material(&flat);
    ShaderNodeRecord texture = Node(NODE_TEXTURE, "t");
    texture.SetFloat(32, 2.0f);
    texture.SetFloat(36, 0.25f);
    CObject* node = new cSimpleMaterial(texture);
    material.GetNodes()->Add(&node);
    SurfaceRecord s;
    s.red = 0.5f;
    s.opacity = 1.0f;
    s.surfaceFlag = 1;
    // The file does not exist, so the engine material must be built even though its texture cannot
    // be read.
    std::strcpy(s.textureName, "/no/such/texture.bmp");
    material.SetSurface(s);

    float u = 0, v = 0;
    // The scale of the texture node is not taken up until the engine material is filled, so this
    // first query still gives 1 and 1.
    material.GetTextureScale(u, v);
    EXPECT_EQ(u, 1.0f);
    EXPECT_EQ(v, 1.0f);
    // Drops whatever was logged earlier, because the checks below go by position in the log.
    rwlTestClearLog();
    ASSERT_NE(material.GetSolidMaterial(), nullptr);
    std::vector<std::string> log;
    for (int i = 0; i < rwlTestLogCount(); ++i)
        log.emplace_back(rwlTestLogEntry(i));
    // An ASSERT, since the checks below index up to entry 4.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[1], "rwlMaterialSetColor(0.500000,0.000000,0.000000)");
    // The ambient, diffuse and specular defaults of the surface, which the test leaves untouched.
    EXPECT_EQ(log[3], "rwlMaterialSetFactors(0.300000,0.300000,0.400000)");
    EXPECT_EQ(log[4], "rwlMaterialSetSurfaceFlag(8,1)");
    material.GetTextureScale(u, v);
    // The scale is inverted: 1 / 2.0 gives 0.5 for u and 1 / 0.25 gives 4 for v.
    EXPECT_EQ(u, 0.5f);
    EXPECT_EQ(v, 4.0f);

    // Filled once; an Update makes the next use fill it again.
    rwlTestClearLog();
    material.GetSolidMaterial();
    // The second request returns the filled material without a single engine call.
    EXPECT_EQ(rwlTestLogCount(), 0);
    // Changes to a material in use need this call, or the engine keeps the old values.
    material.Update();
    material.GetSolidMaterial();
    EXPECT_GT(rwlTestLogCount(), 0);
    rwlTestClearLog();
}

namespace {
// Materials go into streams as objects, so that the loading archive sees the
// material take its nodes.
Bytes StoreObject(const CObject& object) {
    // WriteObject puts class information ahead of the object's own data, which makes this image
    // longer than that of a bare Serialize.
    return Store([&](CArchive& ar) { ar.WriteObject(&object); });
}
// The caller owns the material. An exception from the archive passes through to the test.
std::unique_ptr<cMaterial> LoadMaterial(const Bytes& image) {
    std::unique_ptr<cMaterial> out;
    Load(image, [&](CArchive& ar) {
        // ReadObject is given the expected class, which is what makes the static_cast valid.
        out.reset(static_cast<cMaterial*>(ar.ReadObject(RUNTIME_CLASS(cMaterial))));
    });
    return out;
}
} // namespace

TEST(Material, ArchiveImagesAndSurfaceUpgrades) {
    const ShaderNodeRecord flat = Node(NODE_FLAT, "a");
    cMaterial material(&flat);
    SurfaceRecord s;
    s.red = 0.25f;
    s.textureMode = 1;
    s.surfaceFlag = 1;
    std::strcpy(s.textureName, "t.bmp");
    material.SetSurface(s);
    const Bytes image = StoreObject(material);
    const auto back = LoadMaterial(image);
    ASSERT_NE(back, nullptr);
    // Compares the raw bytes of the whole record, the unused end of the texture name included.
    EXPECT_EQ(std::memcmp(&back->GetSurface(), &s, sizeof s), 0);
    ASSERT_NE(back->GetNodes(), nullptr);
    ASSERT_EQ(back->GetNodes()->GetSize(), 1);
    std::unique_ptr<cQLOstringarray> texts(back->BuildNodeDescriptions());
    EXPECT_STREQ(texts->GetText(0), "flat twosided=0 color=0.000,0.000,0.000,0.000 a");

    // Versions 1 and 2 store 128 and 132 bytes of surface.
    cMaterial blank;
    // The length of the class information: the same blank material stored as an object, less its
    // bare image.
    const size_t prefix =
        StoreObject(blank).size() - Store([&](CArchive& ar) { blank.Serialize(ar); }).size();
    cQLOobj base(0);
    // The version word follows directly after the base object's image.
    const size_t versionAt = prefix + Store([&](CArchive& ar) { base.Serialize(ar); }).size();
    // The surface is the last thing in the image, so it is found by counting back from the end.
    const size_t surfaceAt = image.size() - 336;
    for (int32_t version : {1, 2}) {
        SCOPED_TRACE(version);
        Bytes old(image.begin(), image.begin() + surfaceAt);
        // Only the lowest byte changes, which suffices as both versions fit in it.
        old[versionAt] = uint8_t(version);
        // The first 28 bytes of the surface are the same in old and current layouts and hold the
        // red value checked below.
        old.insert(old.end(), image.begin() + surfaceAt, image.begin() + surfaceAt + 28);
        // Version 2 has the texture mode before the name: 28 + 4 + 100 makes 132 bytes, against
        // 128 for version 1.
        if (version == 2) PutU32(old, 1);
        Bytes name(100, 0);
        std::memcpy(name.data(), "old.bmp", 7);
        old.insert(old.end(), name.begin(), name.end());
        const auto m = LoadMaterial(old);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetSurface().red, 0.25f);
        // Version 1 has no texture mode, so it must load as 0 and not as the 1 set above.
        EXPECT_EQ(m->GetSurface().textureMode, version == 2 ? 1 : 0);
        // The original material had 1, but neither old layout carries the flag.
        EXPECT_EQ(m->GetSurface().surfaceFlag, 0);
        EXPECT_EQ(m->GetSurface().GetTextureName(), "old.bmp");
        EXPECT_EQ(m->GetNodes()->GetSize(), 1);
    }
}

TEST(Material, ANodeArrayHoldingAnotherClassIsRefused) {
    cMaterial material(nullptr);
    // A plain base object can be added and stored; it is the loading side that checks the class of
    // each node.
    CObject* other = new cQLOobj(0);
    material.GetNodes()->Add(&other);
    const Bytes image = StoreObject(material);
    EXPECT_NE(Catch<CArchiveException>([&] { LoadMaterial(image); }), nullptr);
}

TEST_F(MaterialFolder, VRMLWithTheTextureInline) {
    cMaterial material(nullptr);
    SurfaceRecord s;
    s.red = 1.0f;
    s.green = 0.5f;
    s.opacity = 0.75f;
    // The name field has a fixed size; the short folder name under /tmp keeps the path within it.
    std::strcpy(s.textureName, Texture().c_str());
    material.SetSurface(s);
    // The texture is written because this flag is set as well as the name.
    const int32_t textured = kMaterialTextured;
    material.SetProperty(PROPERTY_MATERIAL_FLAGS, &textured, 4);
    {
        // The file lives in a block of its own and is closed before the text is read back, so
        // nothing is left in its buffer.
        CStdioFile out(file("m.wrl").c_str(), CFile::modeCreate | CFile::modeWrite);
        material.OutputVRML(&out, 0, nullptr);
        out.Close();
    }
    const std::string text = ReadText(file("m.wrl"));
    // The surface colour is 1, 0.5, 0. Times the factor 0.3 this gives 0.300 0.150 0.000, and
    // times the specular 0.4 it gives 0.400 0.200 0.000. Transparency is 1 - 0.75.
    EXPECT_EQ(text.substr(0, text.find("Texture2")), "Material  { \n"
                                                     "\tambientColor  0.300 0.150 0.000\n"
                                                     "\tdiffuseColor  0.300 0.150 0.000\n"
                                                     "\tspecularColor  0.400 0.200 0.000\n"
                                                     "\ttransparency  0.250\n"
                                                     "} \n");
    // Width, height and components per pixel: four, although the bitmap has 24 bits.
    EXPECT_NE(text.find("\timage  2 2 4\n"), std::string::npos);
}

TEST_F(MaterialFolder, VRMLWithAnInlineTextureFile) {
    cMaterial material(nullptr);
    SurfaceRecord s;
    std::strcpy(s.textureName, Texture().c_str());
    material.SetSurface(s);
    const int32_t on = 1, textured = kMaterialTextured;
    material.SetProperty(PROPERTY_MATERIAL_FLAGS, &textured, 4);
    material.SetProperty(PROPERTY_VRML_INLINE, &on, 4);
    // Blank and quotes are legal in a file name but need escaping inside a VRML string.
    const std::string inlineName = "tex \"1\".wrl";
    // The size includes the NUL.
    material.SetProperty(PROPERTY_VRML_INLINE_FILE, inlineName.c_str(), int(inlineName.size() + 1));
    {
        CStdioFile out(file("m.wrl").c_str(), CFile::modeCreate | CFile::modeWrite);
        // The second argument indents the output by that many tabs, as the expected text below
        // shows.
        material.OutputVRML(&out, 1, nullptr);
        out.Close();
    }
    const std::string text = ReadText(file("m.wrl"));
    // The quotes are escaped in the reference only; the file itself is opened below under its
    // unescaped name.
    EXPECT_NE(text.find("\tTexture2  { \n\t\tfileName  \"tex \\\"1\\\".wrl\"\n\t} \n"),
              std::string::npos)
        << text;
    const std::string inlined = ReadText(file(inlineName));
    // Searching backwards from position 0 makes this a test of how the file begins. It is a
    // complete VRML file with its own header line.
    EXPECT_EQ(inlined.rfind("#VRML V1.0 ascii\n\n\nTexture2  { \n", 0), 0u) << inlined;

    // Names with a folder part are refused before anything is written.
    for (const char* bad : {"../up.wrl", "sub/x.wrl", "..", "/tmp/abs.wrl"}) {
        SCOPED_TRACE(bad);
        material.SetProperty(PROPERTY_VRML_INLINE_FILE, bad, int(std::strlen(bad) + 1));
        const std::string path = file("refused.wrl");
        {
            CStdioFile out(path.c_str(), CFile::modeCreate | CFile::modeWrite);
            // The refusal has to come before the material's first line, or the file read below
            // would not be empty.
            EXPECT_NE(Catch<cQLOException>([&] { material.OutputVRML(&out, 0, nullptr); }),
                      nullptr);
            out.Close();
        }
        EXPECT_EQ(ReadText(path), "");
    }
    EXPECT_FALSE(Exists(folder_ + "/../up.wrl"));
}

#ifdef QUILO_VRML_READER
TEST_F(MaterialFolder, TheVRMLReadsInAnIndependentReader) {
    cMaterial material(nullptr);
    SurfaceRecord s;
    std::strcpy(s.textureName, Texture().c_str());
    material.SetSurface(s);
    const int32_t textured = kMaterialTextured;
    material.SetProperty(PROPERTY_MATERIAL_FLAGS, &textured, 4);
    {
        CStdioFile out(file("m.wrl").c_str(), CFile::modeCreate | CFile::modeWrite);
        // The material's output has no header or enclosing node, so the test adds them to make a
        // complete file.
        out.WriteString("#VRML V1.0 ascii\n\nSeparator {\n");
        material.OutputVRML(&out, 1, nullptr);
        out.WriteString("Cube { }\n}\n");
        out.Close();
    }
    std::string out;
    // The setting applies to the reader process alone. The echo adds its exit status to the
    // output, so a crash shows in the comparison below.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" + std::string(QUILO_VRML_READER) +
                                "' '" + file("m.wrl") + "'; echo status $?";
    // If the reader cannot be started, the output stays empty and the comparison fails.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    EXPECT_EQ(out, "Material\nTexture2\nCube\nstatus 0\n"); // inside the one Separator
}
#else
// Defined under the same name, so the test is listed as skipped instead of vanishing from the run.
TEST_F(MaterialFolder, TheVRMLReadsInAnIndependentReader) {
    GTEST_SKIP() << "no VRML reader: libcoin-dev is not installed";
}
#endif

TEST(Material, NodesAreKnownByTheirClassNotTheirKindCode) {
    cMaterial material(nullptr);
    auto* impostor = new cQLOobj(0);
    const int32_t kind = kSimpleMaterialKind;
    // The object now reports the kind of a shader node although its class is another. Casting it
    // on the strength of the kind would read a record it does not have.
    impostor->SetProperty(PROPERTY_KIND, &kind, 4);
    // Add needs the address of a CObject pointer, which the address of a derived pointer is not.
    CObject* element = impostor;
    material.GetNodes()->Add(&element);
    std::unique_ptr<cQLOstringarray> texts(material.BuildNodeDescriptions());
    ASSERT_EQ(texts->GetSize(), 1);
    EXPECT_STREQ(texts->GetText(0), "");
}

TEST(Material, ATextureNameWithoutItsNulEndsAtTheField) {
    SurfaceRecord s;
    // Leaves no NUL anywhere in the field, so the length must come from kNameSize.
    std::memset(s.textureName, 'x', sizeof s.textureName);
    EXPECT_EQ(s.GetTextureName(), std::string(SurfaceRecord::kNameSize, 'x'));
}
