// Views: defaults and property sizes, archive images of every version,
// duplication, the VRML background node and the own pen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/core_fixture.h"
#include "platform/classlib/CDC.h"
#include "platform/win32/qlowin.h"
#include "scene/cCamera.h"
#include "scene/cFilmpack.h"
#include "scene_fixture.h"

using core_test::Load;
using core_test::PutU32;
using core_test::Store;
using Bytes = std::vector<uint8_t>;

namespace {

// The odd start value matches none of the expected ones, so a refused read also fails the
// comparison that follows.
int32_t GetInt(cFilmpack& v, int id) {
    int32_t i = -12345;
    EXPECT_EQ(v.GetProperty(id, &i, 4), kPropertyOk) << id;
    return i;
}
float GetFloat(cFilmpack& v, int id) {
    float f = -12345.0f;
    EXPECT_EQ(v.GetProperty(id, &f, 4), kPropertyOk) << id;
    return f;
}
void SetInt(cFilmpack& v, int id, int32_t i) {
    ASSERT_EQ(v.SetProperty(id, &i, 4), kPropertyOk) << id;
}
void SetFloat(cFilmpack& v, int id, float f) {
    ASSERT_EQ(v.SetProperty(id, &f, 4), kPropertyOk) << id;
}
void SetText(cFilmpack& v, int id, const char* text) {
    ASSERT_EQ(v.SetProperty(id, text, static_cast<int>(std::strlen(text)) + 1), kPropertyOk);
}
// Asks for the size first, which counts the closing zero: an empty text has size 1 and still gives
// a valid string.
CString GetText(cFilmpack& v, int id) {
    std::vector<char> buffer(static_cast<size_t>(v.GetPropertySize(id)));
    EXPECT_EQ(v.GetProperty(id, buffer.data(), static_cast<int>(buffer.size())), kPropertyOk);
    return CString(buffer.data());
}

// The camera property exchanges the pointer itself, so its size is 4 or 8 depending on the build.
constexpr int kPointer = static_cast<int>(sizeof(void*));

// Archived ints and floats with values unlike their defaults.
struct IntField {
    int id;
    int32_t value;
};
// FillArchived writes these and ExpectArchivedFieldsOf reads them back. An archived int left out
// of the table goes unchecked here, and a value equal to the default would hide a field that was
// not loaded.
constexpr IntField kArchivedInts[] = {
    {PROPERTY_VIEW_RENDER_MODE, 2},
    {PROPERTY_VIEW_SHOW_NORMALS, 1},
    {PROPERTY_VIEW_SHOW_BACK_FACES, 1},
    {PROPERTY_VIEW_BOUNDS_FLAG, 1},
    {PROPERTY_VIEW_WIDTH, 640},
    {PROPERTY_VIEW_HEIGHT, 480},
    {PROPERTY_VIEW_OUTPUT1_CROP_SIZED, 1},
    {PROPERTY_VIEW_OUTPUT2_CROP_SIZED, 1},
    {PROPERTY_VIEW_PEN_STYLE, 2},
    {PROPERTY_VIEW_HIT_MODE, 1},
    {PROPERTY_VIEW_RENDER_OPTIONS, 5},
    {PROPERTY_VIEW_RAY_TRACE, 1},
    {PROPERTY_VIEW_RAY_DEPTH, 7},
};
struct FloatField {
    int id;
    float value;
};
constexpr FloatField kArchivedFloats[] = {
    {PROPERTY_VIEW_ASPECT_X, 2.0f},
    {PROPERTY_VIEW_ASPECT_Y, 0.5f},
    {PROPERTY_VIEW_PICK_TOLERANCE, 4.5f},
    {PROPERTY_VIEW_RAY_THRESHOLD, 0.7f},
};

// A view with every archived field changed, the backdrop included.
void FillArchived(cFilmpack& v) {
    for (const IntField& f : kArchivedInts)
        SetInt(v, f.id, f.value);
    for (const FloatField& f : kArchivedFloats)
        SetFloat(v, f.id, f.value);
    const int32_t crop[4] = {1, 2, 30, 40};
    ASSERT_EQ(v.SetProperty(PROPERTY_VIEW_CROP, crop, 16), kPropertyOk);
    const ColorRGBA background{0.5f, 0.25f, 1.0f, 0.0f}, pen{10.0f, 20.0f, 30.0f, 0.0f};
    ASSERT_EQ(v.SetProperty(PROPERTY_VIEW_BACKGROUND, &background, 16), kPropertyOk);
    ASSERT_EQ(v.SetProperty(PROPERTY_VIEW_PEN_COLOUR, &pen, 16), kPropertyOk);
    SetText(v, PROPERTY_VIEW_BACKDROP_FILE, "sky.bmp");
    SetInt(v, PROPERTY_VIEW_BACKDROP_REQUEST, kBackdropLoad | kBackdropCentre);
    v.SetRowDelivery(1);
}

// The threshold is the one field that only the newest images carry.
void ExpectArchivedFieldsOf(cFilmpack& v, bool withThreshold = true) {
    // The backdrop file and request are left to the callers, since a version 1 image and a
    // duplicate do not carry them.
    for (const IntField& f : kArchivedInts)
        EXPECT_EQ(GetInt(v, f.id), f.value) << f.id;
    for (const FloatField& f : kArchivedFloats)
        if (withThreshold || f.id != PROPERTY_VIEW_RAY_THRESHOLD) {
            EXPECT_EQ(GetFloat(v, f.id), f.value) << f.id;
        }
    int32_t crop[4] = {};
    EXPECT_EQ(v.GetProperty(PROPERTY_VIEW_CROP, crop, 16), kPropertyOk);
    EXPECT_EQ(std::vector<int32_t>(crop, crop + 4), (std::vector<int32_t>{1, 2, 30, 40}));
    ColorRGBA c;
    EXPECT_EQ(v.GetProperty(PROPERTY_VIEW_BACKGROUND, &c, 16), kPropertyOk);
    EXPECT_EQ(c.g, 0.25f);
    EXPECT_EQ(v.GetProperty(PROPERTY_VIEW_PEN_COLOUR, &c, 16), kPropertyOk);
    EXPECT_EQ(c.b, 30.0f);
    EXPECT_EQ(v.GetRowDelivery(), 1);
}

// The bytes of the base object's fields, which every image starts with.
size_t BasePrefix() {
    // Measured rather than written down, so the offsets in the version test follow the base
    // object's own layout. This relies on a plain object storing as many bytes as the base part of
    // a view.
    cQLOobj base(1);
    return Store([&](CArchive& ar) { base.Serialize(ar); }).size();
}

} // namespace

TEST(Filmpack, NewViewDefaults) {
    cFilmpack v;
    EXPECT_EQ(v.GetKind(), kFilmpackKind);
    const IntField ints[] = {
        {PROPERTY_VIEW_RENDER_MODE, 3},
        {PROPERTY_VIEW_RAY_DEPTH, 4},
        {PROPERTY_VIEW_OUTPUT1_CONVERSION, 1},
        {PROPERTY_VIEW_OUTPUT2_CONVERSION, 1},
        {PROPERTY_VIEW_HIT_MODE, 0},
        {PROPERTY_VIEW_BOUNDS_FLAG, 0},
        {PROPERTY_VIEW_WIDTH, 0},
        {PROPERTY_VIEW_BACKDROP_REQUEST, 0},
        {PROPERTY_VIEW_RENDER_STATUS, 0},
        {PROPERTY_VIEW_WINDOW, 0},
        {PROPERTY_VIEW_DC, 0},
        {PROPERTY_VIEW_MEMORY, 0},
    };
    for (const IntField& f : ints)
        EXPECT_EQ(GetInt(v, f.id), f.value) << f.id;
    const FloatField floats[] = {{PROPERTY_VIEW_ASPECT_X, 1.0f},
                                 {PROPERTY_VIEW_ASPECT_Y, 1.0f},
                                 {PROPERTY_VIEW_PICK_TOLERANCE, 3.0f},
                                 {PROPERTY_VIEW_RAY_THRESHOLD, 0.2f}};
    for (const FloatField& f : floats)
        EXPECT_EQ(GetFloat(v, f.id), f.value) << f.id;
    ColorRGBA pen;
    EXPECT_EQ(v.GetProperty(PROPERTY_VIEW_PEN_COLOUR, &pen, 16), kPropertyOk);
    EXPECT_EQ(pen.r, 255.0f);
    EXPECT_EQ(pen.a, 0.0f);
    // Starts non-null, so the null must come from the call.
    void* camera = &v;
    EXPECT_EQ(v.GetProperty(PROPERTY_VIEW_CAMERA, &camera, kPointer), kPropertyOk);
    EXPECT_EQ(camera, nullptr);
    EXPECT_EQ(v.GetPropertySize(PROPERTY_VIEW_BACKDROP_FILE), 1);
}

TEST(Filmpack, UnknownIdsAndWrongSizesAnswerUnknown) {
    cFilmpack v;
    int32_t buffer[4] = {};
    const struct {
        int id, size;
    } cases[] = {
        {91, 4},
        {91, 16},
        {PROPERTY_VIEW_RENDER_MODE, 8},
        {PROPERTY_VIEW_CROP, 4},
        {PROPERTY_VIEW_BACKGROUND, 12},
        {PROPERTY_VIEW_CAMERA, 4 == kPointer ? 8 : 4},
        {99, 4},
    };
    // A property is found by id and size together: a known id with a wrong size is refused like an
    // unknown id. The camera row picks whichever of 4 and 8 is not the pointer size. The buffer
    // holds 16 bytes, the largest size asked for.
    for (const auto& c : cases) {
        EXPECT_EQ(v.GetProperty(c.id, buffer, c.size), kPropertyUnknown) << c.id << "/" << c.size;
        EXPECT_EQ(v.SetProperty(c.id, buffer, c.size), kPropertyUnknown) << c.id << "/" << c.size;
    }
}

TEST(Filmpack, ArchiveKeepsEveryArchivedFieldAndNothingElse) {
    cFilmpack v;
    FillArchived(v);
    cCamera camera(1);
    cCamera* held = &camera;
    ASSERT_EQ(v.SetProperty(PROPERTY_VIEW_CAMERA, &held, kPointer), kPropertyOk);
    // The camera, window, conversion and render status are not archived. Values unlike the
    // defaults make it visible that loading leaves them out: the conversion, set to 3 here, is
    // expected at the constructor's 1.
    SetInt(v, PROPERTY_VIEW_WINDOW, 77);
    SetInt(v, PROPERTY_VIEW_OUTPUT1_CONVERSION, 3);
    v.SetRenderStatus(-1);
    const Bytes image = Store([&](CArchive& ar) { v.Serialize(ar); });

    cFilmpack loaded;
    Load(image, [&](CArchive& ar) { loaded.Serialize(ar); });
    ExpectArchivedFieldsOf(loaded);
    EXPECT_EQ(GetText(loaded, PROPERTY_VIEW_BACKDROP_FILE), "sky.bmp");
    EXPECT_EQ(GetInt(loaded, PROPERTY_VIEW_BACKDROP_REQUEST), kBackdropLoad | kBackdropCentre);
    EXPECT_EQ(loaded.GetCamera(), nullptr);
    EXPECT_EQ(GetInt(loaded, PROPERTY_VIEW_WINDOW), 0);
    EXPECT_EQ(GetInt(loaded, PROPERTY_VIEW_OUTPUT1_CONVERSION), 1);
    EXPECT_EQ(GetInt(loaded, PROPERTY_VIEW_RENDER_STATUS), 0);
    EXPECT_EQ(loaded.GetKind(), kFilmpackKind);
}

// Older images stop early; what they do not carry keeps the new view's value.
TEST(Filmpack, OlderImagesKeepTheConstructorsValuesForLaterFields) {
    cFilmpack v;
    FillArchived(v);
    const Bytes full = Store([&](CArchive& ar) { v.Serialize(ar); });
    // 29 four-byte values: the 13 table ints, three floats without the threshold, four crop
    // numbers, two colours of four components and the row delivery, so 13 + 3 + 4 + 8 + 1.
    const size_t prefix = BasePrefix(), fields = 29 * 4; // the version-1 fields after the version
    ASSERT_GT(full.size(), prefix + 4 + fields);
    const struct {
        int version;
        size_t length; // bytes after the version word
        const char* backdrop;
        int32_t bits;
    } cases[] = {
        {1, fields, "", 0},
        {2, full.size() - prefix - 8, "sky.bmp", kBackdropLoad | kBackdropCentre},
    };
    // A full image holds the base bytes, a 4-byte version, the 116 bytes of version 1 fields, the
    // backdrop and last the 4-byte threshold. Version 2 lacks just the threshold, hence the full
    // size minus prefix minus 4 for the version and 4 for the threshold. Each older image is cut
    // from the full one, with its own version number put in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes image(full.begin(), full.begin() + static_cast<long>(prefix));
        PutU32(image, static_cast<uint32_t>(c.version));
        image.insert(image.end(), full.begin() + static_cast<long>(prefix + 4),
                     full.begin() + static_cast<long>(prefix + 4 + c.length));
        cFilmpack loaded;
        Load(image, [&](CArchive& ar) { loaded.Serialize(ar); });
        ExpectArchivedFieldsOf(loaded, false);
        EXPECT_EQ(GetText(loaded, PROPERTY_VIEW_BACKDROP_FILE), c.backdrop);
        EXPECT_EQ(GetInt(loaded, PROPERTY_VIEW_BACKDROP_REQUEST), c.bits);
        // The source view held 0.7, so 0.2 shows that loading left the constructor's value alone.
        EXPECT_EQ(GetFloat(loaded, PROPERTY_VIEW_RAY_THRESHOLD), 0.2f);
    }
}

TEST(Filmpack, ATruncatedImageRaisesTheArchiveException) {
    cFilmpack v;
    const Bytes full = Store([&](CArchive& ar) { v.Serialize(ar); });
    // Cutting two bytes leaves the last four-byte value half there, so reading it runs out of
    // data.
    const Bytes cut(full.begin(), full.end() - 2);
    cFilmpack loaded;
    auto e = core_test::Catch<CArchiveException>(
        [&] { Load(cut, [&](CArchive& ar) { loaded.Serialize(ar); }); });
    EXPECT_NE(e, nullptr);
}

// Only a request the host makes in this process may delete the backdrop file.
TEST(Filmpack, ADeleteRequestReadFromAStreamNeverCounts) {
    cFilmpack v;
    SetText(v, PROPERTY_VIEW_BACKDROP_FILE, "sky.bmp");
    SetInt(v, PROPERTY_VIEW_BACKDROP_REQUEST, kBackdropLoad | kBackdropDeleteFile);
    EXPECT_TRUE(v.MayDeleteBackdropFile());
    const Bytes image = Store([&](CArchive& ar) { v.Serialize(ar); });
    cFilmpack loaded;
    Load(image, [&](CArchive& ar) { loaded.Serialize(ar); });
    // The bits come back as stored but the permission does not: the view keeps it apart from them,
    // so the delete bit alone does not tell whether the file may go. Setting the request through
    // SetProperty grants it.
    EXPECT_EQ(GetInt(loaded, PROPERTY_VIEW_BACKDROP_REQUEST), kBackdropLoad | kBackdropDeleteFile);
    EXPECT_FALSE(loaded.MayDeleteBackdropFile());
    SetInt(loaded, PROPERTY_VIEW_BACKDROP_REQUEST, kBackdropDeleteFile);
    EXPECT_TRUE(loaded.MayDeleteBackdropFile());
}

TEST(Filmpack, DuplicateCopiesSettingsAndTheCameraButNoHandles) {
    cFilmpack v;
    FillArchived(v);
    cCamera camera(1);
    const float fov = 40.0f;
    camera.SetProperty(PROPERTY_CAMERA_FOV, &fov, 4);
    cCamera* held = &camera;
    v.SetProperty(PROPERTY_VIEW_CAMERA, &held, kPointer);
    SetInt(v, PROPERTY_VIEW_WINDOW, 77);
    SetInt(v, PROPERTY_VIEW_DC, 78);
    SetInt(v, PROPERTY_VIEW_OUTPUT2_CONVERSION, 3);
    v.SetRenderStatus(5);

    std::unique_ptr<cQLOobj> made(v.Duplicate());
    auto* copy = dynamic_cast<cFilmpack*>(made.get());
    ASSERT_NE(copy, nullptr);
    // Duplicate makes a second camera, and the copied view does not free it; without this pointer
    // it would leak.
    std::unique_ptr<cCamera> copiedCamera(copy->GetCamera()); // the host's to destroy
    ASSERT_NE(copiedCamera, nullptr);
    EXPECT_NE(copiedCamera.get(), &camera);
    EXPECT_EQ(copiedCamera->GetFieldOfView(), 40.0f);
    ExpectArchivedFieldsOf(*copy);
    // Duplicates keep the conversions, which archives leave out. The window, the device context
    // and the render status start again at 0.
    EXPECT_EQ(GetInt(*copy, PROPERTY_VIEW_OUTPUT2_CONVERSION), 3);
    EXPECT_EQ(GetInt(*copy, PROPERTY_VIEW_WINDOW), 0);
    EXPECT_EQ(GetInt(*copy, PROPERTY_VIEW_DC), 0);
    EXPECT_EQ(GetInt(*copy, PROPERTY_VIEW_RENDER_STATUS), 0);
    // The backdrop stays behind too, so the copy does not ask for the same file to be loaded or
    // deleted.
    EXPECT_EQ(GetInt(*copy, PROPERTY_VIEW_BACKDROP_REQUEST), 0);
    EXPECT_EQ(copy->GetPropertySize(PROPERTY_VIEW_BACKDROP_FILE), 1);
    // Update creates the pen, and it has not run on the copy.
    EXPECT_EQ(copy->GetOwnPen().GetSafeHandle(), 0u);

    cFilmpack plain;
    std::unique_ptr<cQLOobj> plainCopy(plain.Duplicate());
    EXPECT_EQ(static_cast<cFilmpack*>(plainCopy.get())->GetCamera(), nullptr);
}

TEST(Filmpack, BackgroundVRMLText) {
    cFilmpack v;
    const ColorRGBA background{0.5f, 0.0f, 1.0f, 0.0f};
    v.SetProperty(PROPERTY_VIEW_BACKGROUND, &background, 16);
    // Three different components fix the order red, green, blue; the fourth is not written.
    EXPECT_EQ(scene_test::VRMLText(v, 1),
              "\tDEF  BackgroundColor  Info  { \n\t\tstring  \"0.5 0.0 1.0\" \n\t} \n\n");
}

// The own pen draws in the colour of its components; the default gives
// what the conversion makes of 255 in each channel.
TEST(Filmpack, OwnPenDrawsInItsColour) {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
    // The earlier bitmap is kept to be selected again at the end, because GDI does not delete a
    // bitmap that is still selected into a device context.
    HGDIOBJ old = SelectObject(dc, bitmap);
    cFilmpack v;
    CDC wrapper;
    wrapper.Attach(dc);
    v.SetPassState(&wrapper, nullptr);
    // Creates the pen from the colour property, so it has to run before SelectOwnPen and again
    // after the colour changes.
    v.Update();
    ASSERT_NE(v.GetOwnPen().GetSafeHandle(), 0u);
    const HGDIOBJ previous = v.SelectOwnPen();
    EXPECT_NE(previous, 0u);
    // With scale 1, no offset and z = 1, screen coordinates equal x and y, so the first line runs
    // along row 1 from x = 1 towards 6 and pixel (2, 1) lies on it.
    v.SetProjection(1, 1, 0, 0);
    v.SetClipDistances(1, 100);
    v.DrawLineDirect(Vector3(1.f, 1.f, 1.f), Vector3(6.f, 1.f, 1.f));
    EXPECT_EQ(GetPixel(dc, 2, 1), Vector3(255.0f, 255.0f, 255.0f).ToColorRef());
    const ColorRGBA red{1.0f, 0.0f, 0.0f, 0.0f};
    v.SetProperty(PROPERTY_VIEW_PEN_COLOUR, &red, 16);
    // The earlier pen goes back in before Update replaces the own one, since a pen must not be
    // deleted while it is selected.
    v.RestorePen(previous);
    v.Update();
    v.SelectOwnPen();
    v.DrawLineDirect(Vector3(1.f, 3.f, 1.f), Vector3(6.f, 3.f, 1.f));
    EXPECT_EQ(GetPixel(dc, 2, 3), RGB(255, 0, 0));
    v.RestorePen(previous);
    // The test deletes the device context itself, so the wrapper has to let go of it first.
    wrapper.Detach();
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// Points that project to no screen coordinate (behind the eye's plane, NaN)
// are drawn at the conversion's limit instead of through an undefined cast.
TEST(Filmpack, UnrepresentableScreenPointsAreDrawnAtTheLimit) {
    cFilmpack v;
    v.SetProjection(10.0f, 10.0f, 16.0f, 16.0f);
    const float nan = std::nanf("");
    const Vector3 points[3] = {Vector3(1.0f, 1.0f, 0.0f), Vector3(nan, nan, 1.0f),
                               Vector3(1e30f, -1e30f, 1.0f)};
    // The first point divides by a depth of 0, the second is NaN on screen, and the third stays
    // finite at about 1e31, far beyond a 32-bit int. All three must still reach the batch.
    v.DrawPolyline(points, 3);
    EXPECT_EQ(v.GetBatch().GetPointCount(), 3u);
    v.GetBatch().Flush();
}
