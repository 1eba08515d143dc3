// Helpers for the metafile tests: a writer of exact metafile records, field
// by field and little-endian, for the cases no drawing tool writes, and the
// conversion of its bytes into a metafile part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cQLOobarray.h"
#include "geometry/cMeta.h"
#include "platform/classlib/TryScope.h"
#include "platform/win32/win32_metafile.h"
#include "quilo20.h"
#include "scene/cGroup.h"
#include "scene/cMaterial.h"
#include "scene/cScene.h"

namespace meta_test {

class MetaWriter {
  public:
    explicit MetaWriter(uint16_t handles = 8) {
        Begin(EMR_HEADER);
        Words({0,
               0,
               100,
               100,
               0,
               0,
               2646,
               2646,
               ENHMETA_SIGNATURE,
               0x10000,
               0,
               0,
               uint32_t(handles),
               0,
               0,
               0,
               1024,
               768,
               320,
               240,
               0,
               0,
               0,
               320000,
               240000});
        End();
    }
    MetaWriter& Record(uint32_t type, const std::vector<uint32_t>& words) {
        Begin(type);
        Words(words);
        End();
        return *this;
    }
    MetaWriter& Brush(uint32_t handle, uint32_t colour) {
        return Record(EMR_CREATEBRUSHINDIRECT, {handle, 0, colour, 0});
    }
    MetaWriter& Select(uint32_t handle) { return Record(EMR_SELECTOBJECT, {handle}); }
    MetaWriter& Delete(uint32_t handle) { return Record(EMR_DELETEOBJECT, {handle}); }
    // A brush of the colour made in the handle and selected.
    MetaWriter& Fill(uint32_t colour, uint32_t handle = 1) {
        return Brush(handle, colour).Select(handle);
    }
    MetaWriter& Rectangle(int l, int t, int r, int b) {
        return Record(EMR_RECTANGLE, {U(l), U(t), U(r), U(b)});
    }
    MetaWriter& Ellipse(int l, int t, int r, int b) {
        return Record(EMR_ELLIPSE, {U(l), U(t), U(r), U(b)});
    }
    MetaWriter& Pie(int l, int t, int r, int b, int sx, int sy, int ex, int ey) {
        return Record(EMR_PIE, {U(l), U(t), U(r), U(b), U(sx), U(sy), U(ex), U(ey)});
    }
    MetaWriter& MapMode(int mode) { return Record(EMR_SETMAPMODE, {U(mode)}); }
    MetaWriter& WindowExtent(int cx, int cy) { return Record(EMR_SETWINDOWEXTEX, {U(cx), U(cy)}); }
    MetaWriter& WindowOrigin(int x, int y) { return Record(EMR_SETWINDOWORGEX, {U(x), U(y)}); }
    MetaWriter& TextColour(uint32_t colour) { return Record(EMR_SETTEXTCOLOR, {colour}); }
    // Polygons of 32-bit points (16-bit with small), one record.
    MetaWriter& PolyPolygon(const std::vector<std::vector<int>>& polygons, bool small = false) {
        Begin(small ? EMR_POLYPOLYGON16 : EMR_POLYPOLYGON);
        Words({0, 0, 100, 100, U(int(polygons.size()))});
        uint32_t points = 0;
        for (const auto& p : polygons)
            points += uint32_t(p.size() / 2);
        Word(points);
        for (const auto& p : polygons)
            Word(uint32_t(p.size() / 2));
        for (const auto& p : polygons)
            for (size_t i = 0; i < p.size(); i += 2)
                if (small) {
                    Word((uint32_t(p[i]) & 0xFFFF) | uint32_t(p[i + 1]) << 16);
                } else {
                    Word(U(p[i]));
                    Word(U(p[i + 1]));
                }
        End();
        return *this;
    }
    // A font of the height and face in the handle.
    MetaWriter& Font(uint32_t handle, int height, const std::string& face) {
        Begin(EMR_EXTCREATEFONTINDIRECTW);
        Words({handle, U(height), 0, 0, 0, 400, 0x00000000, 0x00000000});
        for (size_t i = 0; i < 32; i += 2) {
            const uint32_t lo = i < face.size() ? uint8_t(face[i]) : 0;
            const uint32_t hi = i + 1 < face.size() ? uint8_t(face[i + 1]) : 0;
            Word(lo | hi << 16);
        }
        End();
        return *this;
    }
    // 16-bit text at the reference point with an advance per character.
    MetaWriter& Text(int x, int y, const std::vector<uint16_t>& chars,
                     const std::vector<int>& advances) {
        Begin(EMR_EXTTEXTOUTW);
        const uint32_t n = uint32_t(chars.size());
        const uint32_t stringAt = 76, dxAt = stringAt + (n * 2 + 3) / 4 * 4;
        Words({0, 0, 100, 100, 1, 0, 0, U(x), U(y), n, stringAt, 0, 0, 0, 100, 100,
               advances.empty() ? 0 : dxAt});
        for (size_t i = 0; i < chars.size(); i += 2)
            Word(chars[i] | uint32_t(i + 1 < chars.size() ? chars[i + 1] : 0) << 16);
        for (int a : advances)
            Word(U(a));
        End();
        return *this;
    }
    MetaWriter& Text(int x, int y, const std::string& text, const std::vector<int>& advances) {
        return Text(x, y, std::vector<uint16_t>(text.begin(), text.end()), advances);
    }
    // The bytes with the end record; the header's byte and record counts set.
    // A count of 0 leaves the header's record count unset.
    std::vector<uint8_t> Finish(bool counted = true) {
        Record(EMR_EOF, {0, 16, 20});
        Patch(48, uint32_t(m_bytes.size()));
        Patch(52, counted ? m_records : 0);
        return m_bytes;
    }

    static uint32_t U(int v) { return static_cast<uint32_t>(v); }

  private:
    void Word(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Words(const std::vector<uint32_t>& words) {
        for (uint32_t w : words)
            Word(w);
    }
    void Begin(uint32_t type) {
        m_start = m_bytes.size();
        Word(type);
        Word(0);
    }
    void End() {
        Patch(m_start + 4, uint32_t(m_bytes.size() - m_start));
        ++m_records;
    }
    void Patch(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    }

    std::vector<uint8_t> m_bytes;
    size_t m_start = 0;
    uint32_t m_records = 0;
};

// A scene whose material array holds the given number of materials first.
inline std::unique_ptr<cScene> SceneWith(int materials) {
    auto scene = std::make_unique<cScene>(1);
    for (int i = 0; i < materials; ++i) {
        CObject* m = new cMaterial(nullptr);
        scene->GetMaterials()->Add(&m);
    }
    return scene;
}

// One conversion: the part, or the failure with the metafile handle, which
// stays the caller's (the test deletes it).
struct Conversion {
    std::unique_ptr<cMeta> meta;
    CExceptionPtr failed;
    HENHMETAFILE handle = 0;
    Conversion() = default;
    Conversion(Conversion&& o) noexcept
        : meta(std::move(o.meta)), failed(std::move(o.failed)), handle(o.handle) {
        o.handle = 0;
    }
    Conversion& operator=(Conversion&&) = delete;
    ~Conversion() {
        if (failed && handle) DeleteEnhMetaFile(handle);
    }
};

inline Conversion Convert(HENHMETAFILE handle, void* scene, int32_t flags = kMetaFromMetafile) {
    Conversion out;
    out.handle = handle;
    MetaCreateRecord record{};
    record.flags = flags;
    record.object = reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
    record.u.scene = scene;
    out.failed = TryScope([&] { out.meta = std::make_unique<cMeta>(record); });
    return out;
}

inline Conversion Convert(const std::vector<uint8_t>& bytes, cScene& scene,
                          int32_t flags = kMetaFromMetafile) {
    return Convert(SetEnhMetaFileBits(UINT(bytes.size()), bytes.data()), &scene, flags);
}

// The part of child group i of the group.
template <class T> T* PartAt(const cGroup& group, int i) {
    return dynamic_cast<T*>(group.GetChild(i)->GetPart());
}

} // namespace meta_test
