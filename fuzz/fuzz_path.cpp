// Paths from arbitrary kinds, points, flags and counts through every service:
// flattening with and without a matrix, control-point chains, measuring the
// chain and the raw points, boxes, the derived polyline, drawing and picking,
// the archive image, and the path as the host's bevel profile. Failures are the class library's
// exceptions; nothing may crash or leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/cQLOfltarray.h"
#include "core/cQLOwordarray.h"
#include "core/cVertArray.h"
#include "geometry/cBevelPart.h"
#include "geometry/cPath.h"
#include "platform/classlib/classlib.h"
#include "scene/cFilmpack.h"
#include "scene/cShaper.h"

namespace {
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    float Float() {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = bits << 8 | Byte();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Small coordinates most of the time, so repeats and near points occur.
    float Coordinate() {
        const uint8_t b = Byte();
        if (b < 0xF0) return static_cast<float>(b % 16) * 0.25f - 1.0f + (b & 0x10 ? 1e-7f : 0.0f);
        return Float();
    }
};

void Services(cPath& path) {
    cVertArray out(1, 3);
    path.Flatten(&out, nullptr);
    Matrix4 m;
    m.SetTranslation(1.0f, 2.0f, 3.0f);
    path.Flatten(&out, &m);
    cVertArray chain(2, 0);
    path.GetCubicControlPoints(&chain, &m);
    path.GetCubicControlPoints(&chain, nullptr);
    cQLOfltarray lengths(1);
    path.MeasureCurves(&chain, &lengths);
    path.MeasureCurves(path.GetPoints(), &lengths);
    BoundingBox box;
    path.ComputeBBox(box);
    path.Update();

    // Drawing and picking into a view without a device context, with and
    // without an active lattice.
    static cFilmpack view;
    while (view.PopShaper()) {
    }
    view.SetProjection(100.0f, 100.0f, 50.0f, 50.0f);
    view.SetClipDistances(0.1f, 100.0f);
    Matrix4 identity;
    identity.SetIdentity();
    path.DrawWire(&view, m, identity);
    path.HitTest(&view, POINT{50, 50}, m, identity, nullptr);
    view.PushShaper()->SetFromBox(m, *path.GetBBox());
    path.DrawWire(&view, identity, identity);
    path.HitTest(&view, POINT{50, 50}, identity, identity, nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    const uint8_t formats[] = {1, 2, 4, 8, 3, 0};
    const int format = formats[in.Byte() % sizeof formats];
    const int closed = in.Byte() % 3;
    const int segments = static_cast<int8_t>(in.Byte()) % 40; // -39 to 39
    const int points = in.Byte() | (in.Byte() & 0x3) << 8;
    const int kinds = in.Byte() | (in.Byte() & 0x3) << 8;
    CExceptionPtr failure = TryScope([&] {
        auto path = std::make_unique<cPath>(format);
        path->SetClosed(closed);
        path->SetCurveSegments(segments);
        path->SetZ(in.Coordinate());
        cVertArray* v = path->GetPoints();
        v->SetSize(points);
        for (int i = 0; i < points; ++i)
            for (int c = 0; c < 3; ++c)
                if (v->GetChannel(c)) v->SetValue(c, i, in.Coordinate());
        for (int i = 0; i < kinds; ++i) {
            const uint8_t b = in.Byte();
            const uint16_t kind = b < 0xF8 ? b % 4 : b;
            path->GetKinds()->Add(&kind);
        }
        Services(*path);

        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar.WriteObject(path.get());
            ar.Close();
        }
        CMemFile back(file.GetData(), static_cast<unsigned>(file.GetLength()));
        CArchive ar(&back, CArchive::load);
        std::unique_ptr<CObject> loaded(ar.ReadObject(RUNTIME_CLASS(cPath)));
        Services(*static_cast<cPath*>(loaded.get()));

        cBevelPart part(1);
        part.GetBevelParams()->style = BEVEL_PROFILE;
        cPath* profile = path.get();
        if (part.SetProperty(PROPERTY_BEVEL_PROFILE, &profile, sizeof profile) == 0) path.release();
        part.Update();
    });
    return 0;
}
