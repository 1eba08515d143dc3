// Shader nodes: properties, the blob, descriptions and archive images with
// the upgrades of the two earlier record layouts.
#include "scene/cSimpleMaterial.h"

#include <algorithm>
#include <cstring>

#include "core/cQLOException.h"
#include "platform/classlib/CException.h"
#include "scene/FormatText.h"

// Turns a shader node record into one line of renderer text, and keeps the record and its blob
// readable through properties and archives. BuildDescription picks fields by node type at fixed
// byte offsets and passes them to Items, which formats them one after another. Serialize writes
// the newest layout only; on loading it moves an older record into that layout first, so the
// offsets in BuildDescription hold for old archives too. UpgradeOf must therefore agree with those
// offsets. A load fills local copies and hands them to the members at the end.
IMPLEMENT_SERIAL(cSimpleMaterial, cQLOobj, 100)

namespace {
using R = ShaderNodeRecord;

// Appends the items of a description, each formatted on its own.
class Items {
  public:
    // Keeps a reference, not a copy, so the record must outlive the Items object.
    explicit Items(const ShaderNodeRecord& record) : m_r(record) {}
    void Text(const char* text) { m_out += text; }
    // The label is put out as given, blank and equals sign included. A pair is made by a second
    // call whose label is just a comma: values 1 and 0.5 give " scale=1.000,0.500".
    void F(const char* label, unsigned at) {
        m_out += label + FormatText("%.3f", m_r.GetFloat(at));
    }
    void I(const char* label, unsigned at) { m_out += label + FormatText("%d", m_r.GetInt(at)); }
    void V3(const char* label, unsigned at) {
        m_out += label + FormatText("%.3f,%.3f,%.3f", m_r.GetFloat(at), m_r.GetFloat(at + 4),
                                    m_r.GetFloat(at + 8));
    }
    void V4(const char* label, unsigned at) {
        m_out += label + FormatText("%.3f,%.3f,%.3f,%.3f", m_r.GetFloat(at), m_r.GetFloat(at + 4),
                                    m_r.GetFloat(at + 8), m_r.GetFloat(at + 12));
    }
    // A string between double quotes; the tokeniser that reads it has no
    // escape, so a quote inside is refused.
    void S(const char* label, unsigned at) {
        const std::string text = m_r.GetString(at);
        if (text.find('"') != std::string::npos) ThrowException();
        m_out += label + ("\"" + text + "\"");
    }
    // A link to another entry when the reference is set.
    void Ref(const char* name, unsigned refAt) {
        // With name " color", a reference of 3 gives " color@3"; 0 appends nothing at all, so the
        // item is absent from the text.
        const int32_t ref = m_r.GetInt(refAt);
        if (ref != 0) m_out += FormatText("%s@%d", name, ref);
    }
    // A link when the reference is set, else the value.
    void Link(const char* name, unsigned refAt, unsigned valueAt) {
        // The name comes without its equals sign because only the value form has one: " color@3"
        // against " color=1.000,0.000,0.000,1.000".
        if (m_r.GetInt(refAt) != 0)
            Ref(name, refAt);
        else
            V4((std::string(name) + "=").c_str(), valueAt);
    }
    std::string& Out() { return m_out; }

  private:
    const ShaderNodeRecord& m_r;
    std::string m_out;
};

// Characters that end a token or a name where the description is read.
bool IsPlainName(const std::string& name) {
    // An empty name passes, since none of the characters is found in it.
    return name.find_first_of(" \t\"=@") == std::string::npos;
}

// Words of parameters, and where a trailing string lies, per type in the
// earlier layouts (offsets of the current layout; the string follows the words).
struct Upgrade {
    unsigned words;
    bool string;
};
// The word count runs from offset 32 to the end of the last field that BuildDescription prints for
// the type. Phong ends with twosided at 84, so (88 - 32) / 4 = 14. For types with a string the
// words stop where it begins: a texture's name is at 60, so (60 - 32) / 4 = 7. A wrong count would
// drop fields or misplace the string on loading.
Upgrade UpgradeOf(int32_t type) {
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 15:
        return {14, false};
    case 4:
        return {36, false};
    case 5:
        return {20, false};
    case 6:
        return {25, false};
    case 7:
        return {15, false};
    case 8:
    case 10:
        return {7, true};
    case 9:
        return {6, true};
    case 11:
        return {4, true};
    case 12:
        return {23, false};
    case 14:
        return {11, false};
    case 16:
        return {10, false};
    case 17:
    case 18:
        return {0, true};
    default:
        // Cinterp prints no parameters and needs none moved; a type number outside the list loses
        // its parameters here but keeps its name and before link.
        return {0, false};
    }
}

// Blobs are read in pieces, so a length that the stream does not hold ends
// at the stream's end instead of in one huge allocation.
void ReadBlob(CArchive& ar, uint32_t length, std::vector<uint8_t>& blob) {
    constexpr uint32_t kPiece = 1u << 16;
    std::vector<uint8_t> read;
    while (read.size() < length) {
        // The last piece is cut to what is left: a length of 150000 is read as 65536, 65536 and
        // 18928 bytes.
        const uint32_t n = std::min<uint32_t>(kPiece, length - static_cast<uint32_t>(read.size()));
        const size_t at = read.size();
        read.resize(at + n);
        if (ar.Read(read.data() + at, n) != n)
            CArchiveException::Throw(CArchiveException::endOfFile);
    }
    // Reached only when all bytes have arrived, so a short stream leaves the caller's vector as it
    // was.
    blob.swap(read);
}
} // namespace

// Construction
cSimpleMaterial::cSimpleMaterial() : cQLOobj(0) {
    m_nKind = kSimpleMaterialKind;
}

cSimpleMaterial::cSimpleMaterial(const ShaderNodeRecord& record) : cQLOobj(0), m_record(record) {
    m_nKind = kSimpleMaterialKind;
}

cSimpleMaterial::~cSimpleMaterial() = default;

// Properties
void* cSimpleMaterial::GetPropertyAddress(int id, int size) {
    // The base is asked first, so an identifier it answers does not reach the node's own
    // properties.
    if (void* field = cQLOobj::GetPropertyAddress(id, size)) return field;
    if (id == PROPERTY_NODE_RECORD && size == static_cast<int>(ShaderNodeRecord::kSize))
        return m_record.bytes;
    // The type is the record's first word, so it shares the record's address; a write through
    // either pointer changes the node directly.
    if (id == PROPERTY_NODE_TYPE && size == 4) return m_record.bytes;
    return nullptr;
}

int cSimpleMaterial::SetProperty(int id, const void* data, int size) {
    // The blob has no fixed size and so no entry in GetPropertyAddress; it is handled in this
    // method and the two after it.
    if (id == PROPERTY_NODE_BLOB) {
        // Size 0 is accepted even with null data and empties the blob. A negative size, or null
        // data with a positive size, leaves the old blob in place.
        if (size < 0 || (size > 0 && !data)) return kPropertyUnknown;
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_blob.assign(bytes, bytes + size);
        return kPropertyOk;
    }
    return cQLOobj::SetProperty(id, data, size);
}

int cSimpleMaterial::GetProperty(int id, void* buffer, int size) {
    // The size must equal the blob's length exactly, so a caller asks GetPropertySize first. Any
    // other size goes on to the base.
    if (id == PROPERTY_NODE_BLOB && size == static_cast<int>(m_blob.size())) {
        CopyPropertyOut(buffer, m_blob.data(), size);
        return kPropertyOk;
    }
    return cQLOobj::GetProperty(id, buffer, size);
}

int cSimpleMaterial::GetPropertySize(int id) {
    if (id == PROPERTY_NODE_BLOB) return static_cast<int>(m_blob.size());
    return cQLOobj::GetPropertySize(id);
}

// Description
std::string cSimpleMaterial::BuildDescription() const {
    const std::string name = m_record.GetName();
    // The name is checked before anything is built, because it is appended bare as the last token,
    // without quotes to hold it together.
    if (!IsPlainName(name)) ThrowException();
    Items d(m_record);
    const int32_t type = m_record.GetInt(R::kType);
    switch (type) {
    case NODE_PHONG:
    case NODE_METAL:
        d.Text(type == NODE_PHONG ? "phong" : "metal");
        // Phong, metal, flat and diffuse share one layout, and each prints the part it uses. Print
        // order is not storage order: kr, kt and ior are read from 80, 76 and 72.
        d.F(" ka=", 56);
        if (type == NODE_PHONG) d.F(" kd=", 60);
        d.F(" ks=", 64);
        d.F(" sp=", 68);
        d.F(" kr=", 80);
        d.F(" kt=", 76);
        d.F(" ior=", 72);
        d.I(" twosided=", 84);
        d.Link(" color", 32, 40);
        d.Ref(" envColor", 36);
        d.Ref(" userDef", 28);
        break;
    case NODE_FLAT:
        d.Text("flat");
        d.I(" twosided=", 84);
        d.Link(" color", 32, 40);
        d.Ref(" userDef", 28);
        break;
    case NODE_DIFFUSE:
        d.Text("diffuse");
        d.F(" ka=", 56);
        d.F(" kd=", 60);
        d.I(" twosided=", 84);
        d.Link(" color", 32, 40);
        d.Ref(" userDef", 28);
        break;
    case NODE_ADS:
        d.Text("ADS");
        // The three colours lie 16 bytes apart (44, 60, 76), but only three floats of each are
        // printed; the fourth word is skipped.
        d.V3(" ambColor=", 44);
        d.V3(" diffColor=", 60);
        d.V3(" specColor=", 76);
        d.V4(" shadowColor=", 128);
        d.F(" transparency=", 96);
        d.F(" shininess=", 100);
        d.F(" txtBlend=", 104);
        d.F(" opacBlend=", 108);
        d.F(" envBlend=", 112);
        d.I(" selfIllum=", 116);
        d.I(" twosided=", 120);
        d.I(" type=", 124);
        d.I(" decal=", 160);
        d.F(" reflBlend=", 164);
        d.F(" transBlend=", 168);
        d.F(" ior=", 172);
        d.Ref(" txtColor", 32);
        d.Ref(" opacValue", 40);
        d.Ref(" envColor", 36);
        d.Ref(" userDef", 28);
        break;
    case NODE_WOOD:
        d.Text("wood");
        d.V4(" lightColor=", 32);
        d.V4(" darkColor=", 48);
        d.F(" lightDarkRatio=", 64);
        d.F(" ringDensity=", 68);
        d.F(" ringWidthVariation=", 72);
        d.F(" ringShapeVariation=", 76);
        d.I(" grain=", 80);
        d.V3(" center=", 84);
        d.V3(" scale=", 96);
        d.I(" seed=", 108);
        break;
    case NODE_GRANITE:
        d.Text("granite");
        d.V4(" color1=", 32);
        d.V4(" color2=", 48);
        d.V4(" color3=", 64);
        d.V4(" color4=", 80);
        d.F(" amount1=", 96);
        d.F(" amount2=", 100);
        d.F(" amount3=", 104);
        d.F(" amount4=", 108);
        d.F(" sharpness=", 112);
        d.V3(" scale=", 116);
        d.I(" seed=", 128);
        break;
    case NODE_MARBLE:
        d.Text("marble");
        d.V3(" scale=", 32);
        d.V4(" stoneColor=", 44);
        d.V4(" veinColor=", 60);
        d.I(" turbulence=", 76);
        d.I(" grain=", 80);
        d.F(" sharpness=", 84);
        d.I(" seed=", 88);
        break;
    case NODE_TEXTURE:
    case NODE_BUMPMAP:
        d.Text(type == NODE_TEXTURE ? "texture" : "bumpmap");
        d.F(" scale=", 32);
        d.F(",", 36);
        d.F(" offset=", 40);
        d.F(",", 44);
        // The word at 48 is an integer for a texture and a float for a bump map, so the type
        // decides how the same four bytes are read.
        if (type == NODE_TEXTURE)
            d.I(" blend=", 48);
        else
            d.F(" amp=", 48);
        d.I(" mappingMode=", 52);
        d.I(" sampleType=", 56);
        d.S(" name=", 60);
        break;
    case NODE_OPACITY:
        d.Text("opacity");
        d.F(" scale=", 32);
        d.F(",", 36);
        d.F(" offset=", 40);
        d.F(",", 44);
        // Opacity has no word for blend or amp, so its fields from here on lie 4 bytes lower than
        // a texture's, and the name is at 56 instead of 60.
        d.I(" mappingMode=", 48);
        d.I(" sampleType=", 52);
        d.S(" name=", 56);
        break;
    case NODE_ENVIRONMENT:
        d.Text(" environment");
        d.F(" shininess=", 32);
        d.I(" flip=", 36);
        d.I(" type=", 40);
        d.I(" localMap=", 44);
        d.S(" name=", 48);
        break;
    case NODE_INSET:
        d.Text("inset");
        d.F(" minUV=", 72);
        d.F(",", 76);
        d.F(" maxUV=", 80);
        d.F(",", 84);
        d.F(" blendRegionSize=", 88);
        d.V4(" shadowColor=", 92);
        d.V4(" lineColor=", 108);
        d.Link(" inside", 32, 40);
        d.Link(" outside", 36, 56);
        break;
    case NODE_CINTERP:
        d.Text("cinterp");
        break;
    case NODE_LIRP:
        d.Text("lirp");
        d.F(" blend=", 72);
        d.Link(" shader0", 32, 40);
        d.Link(" shader1", 36, 56);
        break;
    case NODE_SELECT:
        d.Text("select");
        d.V4(" select=", 72);
        d.Link(" shader0", 32, 40);
        d.Link(" shader1", 36, 56);
        break;
    case NODE_OVERLAY:
        d.Text("overlay");
        d.Link(" foreground", 36, 40);
        d.Link(" background", 32, 56);
        break;
    case NODE_TEXT_A:
    case NODE_TEXT_B:
        // The parameter string is itself the node's text and goes in without a label or quotes.
        d.Out() += m_record.GetString(R::kParameters);
        break;
    default:
        break;
    }
    // The before link and the name close the text for all types, in this order.
    d.Ref(" before", R::kBefore);
    d.Out() += " " + name;
    return d.Out();
}

// Archive image after the base's: version 4, the record, the blob's length
// and bytes. Versions 3 and 2 hold records of 288 and 172 bytes, version 2
// without the user-defined reference and with every later field 4 bytes lower.
void cSimpleMaterial::Serialize(CArchive& ar) {
    cQLOobj::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kSimpleMaterialVersion;
        ar.Write(m_record.bytes, ShaderNodeRecord::kSize);
        ar << static_cast<uint32_t>(m_blob.size());
        if (!m_blob.empty()) ar.Write(m_blob.data(), static_cast<unsigned>(m_blob.size()));
        return;
    }
    int32_t version = 0;
    ar >> version;
    // The version fixes how many bytes the record takes, so an unknown one must stop the load
    // before anything more is read.
    if (version < 2 || version > 4) CArchiveException::Throw(CArchiveException::badSchema);
    ShaderNodeRecord record;
    if (version == 4) {
        if (ar.Read(record.bytes, ShaderNodeRecord::kSize) != ShaderNodeRecord::kSize)
            CArchiveException::Throw(CArchiveException::endOfFile);
    } else {
        const unsigned size = version == 3 ? 288 : 172;
        uint8_t old[288] = {};
        if (ar.Read(old, size) != size) CArchiveException::Throw(CArchiveException::endOfFile);
        ShaderNodeRecord from;
        std::memcpy(from.bytes, old, size);
        const int32_t type = from.GetInt(R::kType);
        // Fields are moved one by one into a fresh record, so old bytes that belong to no known
        // field are not carried over.
        record.SetInt(R::kType, type);
        record.SetString(R::kName, from.GetString(R::kName, R::kName + R::kNameSize),
                         R::kName + R::kNameSize);
        record.SetInt(R::kBefore, from.GetInt(R::kBefore));
        // In version 2 the word at this place is already the first parameter, so it must not be
        // taken for a reference.
        record.SetInt(R::kUserDef, version == 3 ? from.GetInt(R::kUserDef) : 0);
        const unsigned start = version == 3 ? 32 : 28;
        const Upgrade up = UpgradeOf(type);
        // The largest count, 36 words for ADS, is 144 bytes, exactly what version 2 holds after
        // its start (172 - 28). The minimum keeps the copy inside the old image should a count
        // ever grow.
        const unsigned bytes = std::min(4 * up.words, size > start ? size - start : 0u);
        std::memcpy(record.bytes + R::kParameters, from.bytes + start, bytes);
        if (up.string) {
            // For a texture the old string starts at 28 + 28 = 56 in version 2 and at 32 + 28 = 60
            // in version 3. The old image's size is passed as the end, since the string may reach
            // no further.
            const unsigned oldAt = start + 4 * up.words;
            record.SetString(R::kParameters + 4 * up.words, from.GetString(oldAt, size));
        }
    }
    uint32_t length = 0;
    ar >> length;
    std::vector<uint8_t> blob;
    ReadBlob(ar, length, blob);
    // Assigned only after the blob has been read too, so an exception on the way leaves the node's
    // previous record and blob together.
    m_record = record;
    m_blob.swap(blob);
}

CArchive& operator>>(CArchive& ar, cSimpleMaterial*& node) {
    // The cast relies on ReadObject being given the class that the object must have.
    node = static_cast<cSimpleMaterial*>(ar.ReadObject(RUNTIME_CLASS(cSimpleMaterial)));
    return ar;
}
