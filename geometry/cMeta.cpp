// Metafile parts: the two ways of building the shapes, the settings handed
// down, the requests forwarded to the shape group and the archive image.
#include "geometry/cMeta.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/WriteVRMLLine.h"
#include "core/cQLOException.h"
#include "geometry/ExtrusionParts.h"
#include "geometry/MetaPlayer.h"
#include "image/TraceParams.h"
#include "image/cPixmap.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/TryScope.h"
#include "platform/win32/win32_gdi.h"
#include "quilo20.h"
#include "scene/HQRenderTarget.h"
#include "scene/cGroup.h"
#include "scene/cScene.h"

// Builds extruded shapes from a metafile or a pixmap, then serves as a shell around the group that
// holds them. The record constructor picks the path: the image path takes a group from a
// replaceable tracer, the metafile path plays the records through a MetaPlayer into a new group.
// Both set m_pShapes before calling Update, which hands the bevel settings down and takes the
// group's box. The forwarded requests do nothing without a group, and Serialize reads into locals
// before it replaces the fields.
IMPLEMENT_SERIAL(cMeta, cBevelPart, 100)

// The image conversion hands its creation record to the tracer as the
// tracer's request: the two must agree field by field.
static_assert(offsetof(MetaCreateRecord, object) == offsetof(TraceParams, pixmap), "pixmap");
static_assert(offsetof(MetaCreateRecord, u.trace.greyThreshold) ==
                  offsetof(TraceParams, greyThreshold),
              "grey threshold");
static_assert(offsetof(MetaCreateRecord, u.trace.fittingTolerance) ==
                  offsetof(TraceParams, fittingTolerance),
              "fitting tolerance");

namespace {

// Stored metafile bits are read in pieces, so that a size the archive does
// not hold fails at the end of the data instead of asking for it all first.
constexpr uint32_t kBitsChunk = 64 * 1024;
// Byte offsets of the record count and the handle count in the enhanced metafile header. The
// handle count is a 16-bit field, so PlayMetafile masks off the upper half of its word.
constexpr size_t kHeaderRecordsAt = 52, kHeaderHandlesAt = 56;

cQLOobj* TraceWithPixmap(cPixmap* pixmap, const void* request) {
    return pixmap->TraceOutlines(request);
}

struct MetaTracerState {
    MetaTracer tracer = TraceWithPixmap;
};
// Shared by all parts. The pointer is never null, since SetMetaTracer swaps null for
// TraceWithPixmap, so BuildFromImage calls it unchecked.
MetaTracerState g_metaTracer;

// The display context of one playing, deleted when it ends.
struct DisplayContext {
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    DisplayContext() = default;
    DisplayContext(const DisplayContext&) = delete;
    DisplayContext& operator=(const DisplayContext&) = delete;
    ~DisplayContext() {
        if (dc) DeleteDC(dc);
    }
};

// The enumeration's context: the player and whether every record played.
struct Playing {
    MetaPlayer* player;
    bool commit = true;
};

// GDI calls this once per record, and a return of 0 ends the enumeration. TryScope stops an
// exception here so that it does not unwind through GDI; the failure travels back in commit.
// Reaching the shape limit also returns 0 but leaves commit true, so the shapes made so far are
// kept.
int EnumMetaRecord(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    auto* playing = reinterpret_cast<Playing*>(data);
    CExceptionPtr failed = TryScope([&] {
        playing->player->PlayRecord(reinterpret_cast<const uint8_t*>(record), record->nSize);
    });
    if (failed) {
        playing->commit = false;
        return 0;
    }
    return playing->player->AtShapeLimit() ? 0 : 1;
}

// Reads four bytes, lowest first: 01 02 00 00 gives 1 + 2 * 256 = 513. Each byte is widened to
// unsigned before its shift so that the top one cannot overflow a signed int. A word running past
// the end reads as 0.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    if (at + 4 > bytes.size()) return 0;
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// A size of 150000 is read as 65536, 65536 and 18928 bytes; size 0 reads nothing and gives an
// empty vector. A failed allocation leaves as the class library's memory exception.
std::vector<uint8_t> ReadBits(CArchive& ar, uint32_t size) {
    std::vector<uint8_t> bits;
    for (uint32_t at = 0; at < size;) {
        const uint32_t piece = std::min(kBitsChunk, size - at);
        try {
            bits.resize(at + piece);
        } catch (const std::bad_alloc&) {
            CMemoryException::Throw();
        }
        ar.ReadExact(bits.data() + at, piece);
        at += piece;
    }
    return bits;
}

} // namespace

void SetMetaTracer(MetaTracer tracer) {
    g_metaTracer.tracer = tracer ? tracer : TraceWithPixmap;
}

// Construction
cMeta::cMeta() {
    m_nKind = kMetaKind;
    m_mask.Fill(1);
}

// The image flag wins when both flags are set. Reset runs first so that the cleanup after a
// failure starts from null fields.
cMeta::cMeta(const MetaCreateRecord& record) : cBevelPart(1) {
    Reset();
    CExceptionPtr failed = TryScope([&] {
        if (record.flags & kMetaFromImage)
            BuildFromImage(record);
        else if (record.flags & kMetaFromMetafile)
            BuildFromMetafile(record);
        else
            ThrowException();
    });
    // A constructor that throws does not get its own destructor run, so the group is freed here.
    // The handle is only forgotten: DropMetafile is the last step of BuildFromMetafile, so no
    // failure can follow the deletion.
    if (failed) {
        delete m_pShapes;
        m_pShapes = nullptr;
        m_hMetafile = 0; // still the caller's
        throw failed.release();
    }
}

cMeta::~cMeta() {
    DropMetafile();
    delete m_pShapes;
}

void cMeta::Reset() {
    m_nKind = kMetaKind;
    GetBevelParams()->SetDefaults();
    GetBevelParams()->depth = kMetaDepth;
    GetBevelParams()->size = kMetaBevelSize;
    m_hMetafile = 0;
    m_nFlags = 0;
    m_nMetafileSize = 0;
    m_mask.Fill(1);
    m_pShapes = nullptr;
}

void cMeta::DropMetafile() {
    if (m_hMetafile) DeleteEnhMetaFile(m_hMetafile);
    m_hMetafile = 0;
    m_nMetafileSize = 0;
}

// The image path: the traced outlines, textured across the whole picture.
void cMeta::BuildFromImage(const MetaCreateRecord& record) {
    // The record's own flags are not copied: the stored value is 0x400 | 1 = 0x401.
    m_nFlags = kMetaFromImage | 1;
    auto* pixmap = static_cast<cPixmap*>(record.object);
    if (!pixmap) ThrowException();
    cQLOobj* traced = g_metaTracer.tracer(pixmap, &record);
    if (!traced) ThrowException();
    // Until m_pShapes takes it, the traced object belongs to this function, so a wrong type is
    // deleted before throwing. Afterwards the constructor's cleanup covers it.
    if (!traced->IsKindOf(RUNTIME_CLASS(cGroup))) {
        delete traced;
        ThrowException();
    }
    m_pShapes = static_cast<cGroup*>(traced);
    const PixmapSize size = pixmap->GetSize();
    // A 640 by 480 pixmap gives a box from (0, 0, 0) to (640, 480, 0.000001); the tiny depth keeps
    // the z extent from being zero. The part's texture box and the group's texture space both use
    // it.
    BoundingBox box;
    box.min = Vector3(0.0f, 0.0f, 0.0f);
    box.max = Vector3(static_cast<float>(size.width), static_cast<float>(size.height), 1e-6f);
    SetProperty(PROPERTY_PART_TEXBOX, &box, sizeof box);
    const int32_t follows = 0;
    SetProperty(PROPERTY_PART_TEXBOX_FOLLOWS, &follows, sizeof follows);
    Update();
    Matrix4 identity;
    identity.SetIdentity();
    m_pShapes->PushTextureSpace(box, identity);
}

// The metafile path: the shapes keep the colour materials of their caps.
void cMeta::BuildFromMetafile(const MetaCreateRecord& record) {
    // Zeroed before PlayMetafile, because the Update called there already applies the mask through
    // PropagateBevel.
    m_mask.materialIds[BEVEL_MATERIAL_FRONT] = 0;
    m_mask.materialIds[BEVEL_MATERIAL_BACK] = 0;
    m_nFlags = record.flags;
    m_hMetafile = static_cast<HENHMETAFILE>(reinterpret_cast<uintptr_t>(record.object));
    m_nMetafileSize = static_cast<int32_t>(GetEnhMetaFileBits(m_hMetafile, 0, nullptr));
    PlayMetafile(record);
    if (m_nFlags & kMetaDropMetafile) DropMetafile();
}

void cMeta::PlayMetafile(const MetaCreateRecord& record) {
    if (!m_hMetafile) ThrowException();
    auto* scene = static_cast<CObject*>(record.u.scene);
    if (!scene || !scene->IsKindOf(RUNTIME_CLASS(cScene))) ThrowException();
    const UINT headerSize = GetEnhMetaFileHeader(m_hMetafile, 0, nullptr);
    if (headerSize == 0) ThrowException();
    std::vector<uint8_t> header(headerSize);
    GetEnhMetaFileHeader(m_hMetafile, headerSize, reinterpret_cast<ENHMETAHEADER*>(header.data()));

    // Owned locally while playing, so a throw below frees the half-built shapes. Declared before
    // the player, which holds a raw pointer to it and is destroyed first.
    auto root = std::make_unique<cGroup>(1);
    MetaPlayer player(static_cast<cScene*>(scene), root.get(),
                      static_cast<int>(Word(header, kHeaderHandlesAt) & 0xFFFF),
                      Word(header, kHeaderRecordsAt));
    {
        const DisplayContext display;
        if (!display.dc) ThrowException();
        RECT bounds{};
        // The bounds rectangle fills bytes 8 to 23 of the header; with a shorter header it stays
        // all zero.
        if (header.size() >= 24) std::memcpy(&bounds, header.data() + 8, sizeof bounds);
        Playing playing{&player};
        // The result is not used, because a failed record and a stop at the shape limit end the
        // enumeration alike; commit tells them apart.
        EnumEnhMetaFile(display.dc, m_hMetafile, EnumMetaRecord, &playing, &bounds);
        if (!playing.commit) ThrowException();
    }
    if (root->GetChildCount() == 0) ThrowException(); // no shape
    m_pShapes = root.release();
    Update();
    // The scene receives the colour materials only once the part stands.
    player.Table().Commit();
}

// Update
void cMeta::Update() {
    if (!m_pShapes) {
        cBevelPart::Update();
        return;
    }
    m_pShapes->SetOwner(this);
    PropagateBevel(m_pShapes, m_mask);
    m_pShapes->Update();
    m_pShapes->UpdateBBox();
    // Copied now and written back after the base Update, so the group's box stands whatever the
    // base class leaves in m_bbox.
    const BoundingBox box = m_pShapes->GetContentBox();
    cBevelPart::Update();
    m_bbox = box;
}

// Recomputes the box on each call and returns the member's address, so a later call or Update
// changes what the caller sees.
BoundingBox* cMeta::GetBBox() {
    if (m_pShapes) {
        m_pShapes->UpdateBBox();
        m_bbox = m_pShapes->GetUndeformedBox();
    } else {
        m_bbox.SetEmpty();
    }
    return &m_bbox;
}

// The base class answers first. An id handled here must come with the exact field size, or the
// result is null.
void* cMeta::GetPropertyAddress(int id, int size) {
    if (void* field = cBevelPart::GetPropertyAddress(id, size)) return field;
    switch (id) {
    case PROPERTY_META_GROUP:
        return size == static_cast<int>(sizeof m_pShapes) ? &m_pShapes : nullptr;
    case PROPERTY_META_FLAGS:
        return size == 4 ? &m_nFlags : nullptr;
    case PROPERTY_META_MASK:
        return size == static_cast<int>(sizeof m_mask) ? &m_mask : nullptr;
    default:
        return nullptr;
    }
}

// Requests forwarded to the group
void cMeta::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    if (!m_pShapes) return;
    std::string line;
    WriteVRMLLine(file, indent, line, "# metafile begin\n");
    m_pShapes->OutputVRML(file, indent, context);
    WriteVRMLLine(file, indent, line, "# metafile end\n");
}

void cMeta::DrawWire(cFilmpack* view, const Matrix4& matrix, const Matrix4& normalMatrix) {
    if (m_pShapes) m_pShapes->DrawWire(view, matrix, normalMatrix, 1);
}

int cMeta::HitTest(cFilmpack* view, const POINT& point, const Matrix4& matrix,
                   const Matrix4& normalMatrix, cQLOobarray* results) {
    return m_pShapes ? m_pShapes->HitTest(view, point, matrix, normalMatrix, results) : 0;
}

void cMeta::DrawBounds(cFilmpack* view, const Matrix4& matrix, const Matrix4* normalMatrix,
                       int recurse, int top) {
    if (m_pShapes) m_pShapes->DrawBounds(view, matrix, normalMatrix, recurse, top);
}

void cMeta::DrawBoundsCulled(cFilmpack* view, const Matrix4& matrix, const Matrix4* normalMatrix,
                             int recurse, int top) {
    if (m_pShapes) m_pShapes->DrawBoundsCulled(view, matrix, normalMatrix, recurse, top);
}

void cMeta::ChangeMaterial(const MaterialChange& request, cMaterialRecord* record) {
    // The part's own settings and the shapes both get the request, since Update hands the part's
    // settings down again.
    cBevelPart::ChangeMaterial(request, record);
    if (m_pShapes) m_pShapes->ChangeMaterial(request, record);
}

void cMeta::SetLOD(int level) {
    cPart::SetLOD(level);
    if (m_pShapes) m_pShapes->SetLOD(level);
}

cPart* cMeta::CreateMesh() {
    return m_pShapes ? m_pShapes->CreateMesh() : nullptr;
}

RwlNodeRec* cMeta::BuildSolid(cScene* scene, cGroup* latticeGroup) {
    return m_pShapes ? BuildGroupSolid(*m_pShapes, scene, latticeGroup, 1) : nullptr;
}

void cMeta::ReleaseSolid() {
    if (m_pShapes) m_pShapes->ReleaseSolid();
}

void cMeta::UpdateSolid(RwlNodeRec* node, cScene* scene, int, cGroup* latticeGroup) {
    if (m_pShapes && node) UpdateGroupSolid(*m_pShapes, node, scene, latticeGroup);
}

void cMeta::SubmitHQ(cScene*, cGroup*, HQRenderTarget* render, cGroup* latticeGroup) {
    if (m_pShapes) render->SubmitGroup(m_pShapes, latticeGroup);
}

// Archive image: after the bevelled part, version 2, the group as an object,
// the metafile size, the flags, the copy mask and the kept metafile's bits.
// A version-1 image's bits are read and dropped.
void cMeta::Serialize(CArchive& ar) {
    cBevelPart::Serialize(ar);
    if (ar.IsStoring()) {
        const int32_t size = m_hMetafile ? m_nMetafileSize : 0;
        ar << kMetaVersion;
        ar.WriteObject(m_pShapes);
        ar << size << m_nFlags << m_mask;
        if (size > 0) {
            std::vector<uint8_t> bits(static_cast<size_t>(size));
            GetEnhMetaFileBits(m_hMetafile, static_cast<UINT>(size), bits.data());
            ar.Write(bits.data(), static_cast<unsigned>(size));
        }
        return;
    }
    // Everything is read into locals, so a throw on the way leaves the fields of this class as
    // they were.
    int32_t version = 0, size = 0, flags = 0;
    ar >> version;
    std::unique_ptr<cGroup> group(static_cast<cGroup*>(ar.ReadOwnedObject(RUNTIME_CLASS(cGroup))));
    BevelParams mask;
    ar >> size >> flags >> mask;
    // Tested before the cast below, where -1 would turn into 4294967295 bytes.
    if (size < 0) CArchiveException::Throw(CArchiveException::badSchema);
    const std::vector<uint8_t> bits = ReadBits(ar, static_cast<uint32_t>(size));
    HENHMETAFILE metafile = 0;
    if (size > 0 && version >= 2) {
        metafile = SetEnhMetaFileBits(static_cast<UINT>(size), bits.data());
        if (!metafile) CArchiveException::Throw(CArchiveException::badSchema);
    } else if (size > 0) {
        // The version-1 bits had to be read to move the archive past them. The size goes to 0 to
        // match the null handle, and the drop flag is cleared: 0x201 becomes 0x200.
        size = 0;
        flags &= ~kMetaDropMetafile;
    }
    // The old handle and group are freed before the new ones are adopted. The next Update sets the
    // new group's owner.
    DropMetafile();
    delete m_pShapes;
    m_pShapes = group.release();
    m_hMetafile = metafile;
    m_nMetafileSize = size;
    m_nFlags = flags;
    m_mask = mask;
}
