// Views in real time: the backdrop each view asks for on the one shared
// screen camera, and the camera's references as real views take, forget
// and give them back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "scene/SolidCameraSetup.h"
#include "solid_scene_fixture.h"

using namespace solid_test;

namespace {
std::string Fixture(const char* name) {
    return std::string(QUILO_TEST_DATA_DIR) + "/" + name;
}

bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// A copy of a fixture that a render may delete.
std::string Copy(const char* name) {
    // The process id keeps test processes that run side by side from writing or deleting each
    // other's copy. Within one process the same fixture name gives the same path again, so a
    // second copy overwrites whatever the first left there.
    const std::string path =
        std::string("/tmp/quilo-backdrop-") + std::to_string(::getpid()) + "-" + name;
    std::ifstream in(Fixture(name), std::ios::binary);
    std::ofstream out(path, std::ios::binary);
    // Both streams close as the function returns, so the copy is flushed to disk before the caller
    // hands its path to a view.
    out << in.rdbuf();
    return path;
}

class SolidViews : public SolidScene {
  protected:
    void SetBackdrop(SolidView& view, const std::string& file, int32_t bits) {
        // The size passed includes the terminating null, so an empty name is sent as one byte. The
        // name goes in before the request bits, so the request that the next render finds already
        // has its file.
        view.view->SetProperty(PROPERTY_VIEW_BACKDROP_FILE, file.c_str(),
                               static_cast<int>(file.size() + 1));
        view.SetInt(PROPERTY_VIEW_BACKDROP_REQUEST, bits);
    }
    int32_t Bits(SolidView& view) {
        // Starts at -1 so that a read that writes nothing cannot pass for a cleared request, which
        // is 0.
        int32_t bits = -1;
        view.view->GetProperty(PROPERTY_VIEW_BACKDROP_REQUEST, &bits, 4);
        return bits;
    }
    std::vector<std::string> Placement() const {
        // Groups the logged calls by name, offsets first and placements second, whatever order
        // they were made in. Expected lists must follow that grouping, and an empty result means
        // that neither call was made since the log was last cleared.
        std::vector<std::string> calls = CallsNamed("rwlCameraSetBackdropOffset");
        for (const std::string& c : CallsNamed("rwlCameraPlaceBackdrop"))
            calls.push_back(c);
        return calls;
    }
};
} // namespace

TEST_F(SolidViews, BackdropsAreCentredInTheViewport) {
    struct Case {
        const char* name;
        uint32_t width, height, viewportWidth, viewportHeight;
        std::vector<std::string> placement;
    };
    // Width and height are worked out separately. Where the image is larger, the surplus is halved
    // into the offset and the placement fills the viewport: (800 - 640) / 2 = 80. Where it is
    // smaller, the offset is 0 and the gap is halved into the position: (480 - 400) / 2 = 40.
    // Integer division drops the half, so (64 - 33) / 2 gives 15 and (101 - 64) / 2 gives 18.
    const Case cases[] = {
        {"wider, lower",
         800,
         400,
         640,
         480,
         {"rwlCameraSetBackdropOffset(80,0)", "rwlCameraPlaceBackdrop(0,40,640,400)"}},
        {"smaller, odd halves round down",
         33,
         17,
         64,
         48,
         {"rwlCameraSetBackdropOffset(0,0)", "rwlCameraPlaceBackdrop(15,15,33,17)"}},
        {"the viewport's size",
         64,
         48,
         64,
         48,
         {"rwlCameraSetBackdropOffset(0,0)", "rwlCameraPlaceBackdrop(0,0,64,48)"}},
        {"larger both ways",
         101,
         61,
         64,
         48,
         {"rwlCameraSetBackdropOffset(18,6)", "rwlCameraPlaceBackdrop(0,0,64,48)"}},
    };
    RwlCamera* camera = AcquireSharedCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rwlTestClearLog();
        CentreSolidBackdrop(camera, c.width, c.height, c.viewportWidth, c.viewportHeight);
        EXPECT_EQ(Placement(), c.placement);
    }
    // Gives back the reference taken above, so that the camera counts seen by later tests are not
    // raised by this one.
    ReleaseSharedCamera(camera);
}

TEST_F(SolidViews, ALoadedBackdropIsShownCentredAndTheRequestCleared) {
    one->SetInt(PROPERTY_VIEW_WIDTH, 640);
    one->SetInt(PROPERTY_VIEW_HEIGHT, 480);
    SetBackdrop(*one, Fixture("backdrop_800x400.bmp"), kBackdropLoad);
    // Cleared after the properties are set, so the counts below cover the render alone.
    rwlTestClearLog();
    ASSERT_EQ(Render(*one), QLO_OK);
    EXPECT_EQ(Calls("rwlReadRaster"), 1);
    EXPECT_EQ(Placement(), std::vector<std::string>({"rwlCameraSetBackdropOffset(80,0)",
                                                     "rwlCameraPlaceBackdrop(0,40,640,400)"}));
    RwlRaster* raster = one->view->GetBackdropRaster();
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(rwlCameraGetBackdrop(one->view->GetSolidCamera()), raster);
    EXPECT_EQ(Bits(*one), 0);
    // The request had no delete bit, so the file has to survive the load.
    EXPECT_TRUE(Exists(Fixture("backdrop_800x400.bmp")));

    // The next render neither reads nor places it again.
    rwlTestClearLog();
    ASSERT_EQ(Render(*one), QLO_OK);
    EXPECT_EQ(Calls("rwlReadRaster"), 0);
    EXPECT_TRUE(Placement().empty());

    // A re-centring request uses the raster's own size.
    one->SetInt(PROPERTY_VIEW_WIDTH, 1000);
    // Only the centring bit is set, so the raster already loaded is placed again without a read.
    // The 800 x 400 image now fits the 1000 x 480 view both ways and lands at (1000 - 800) / 2 =
    // 100 and (480 - 400) / 2 = 40.
    one->SetInt(PROPERTY_VIEW_BACKDROP_REQUEST, kBackdropCentre);
    rwlTestClearLog();
    ASSERT_EQ(Render(*one), QLO_OK);
    EXPECT_EQ(Placement(), std::vector<std::string>({"rwlCameraSetBackdropOffset(0,0)",
                                                     "rwlCameraPlaceBackdrop(100,40,800,400)"}));
    EXPECT_EQ(Bits(*one), 0);

    // Loading with no file name leaves the view without a backdrop.
    SetBackdrop(*one, "", kBackdropLoad);
    ASSERT_EQ(Render(*one), QLO_OK);
    EXPECT_EQ(one->view->GetBackdropRaster(), nullptr);
    EXPECT_EQ(rwlCameraGetBackdrop(one->view->GetSolidCamera()), nullptr);
}

TEST_F(SolidViews, AViewGetsItsOwnBackdropBackAfterAnotherUsedTheCamera) {
    SolidView two(camera.get());
    SetBackdrop(*one, Fixture("backdrop_800x400.bmp"), kBackdropLoad);
    SetBackdrop(two, Fixture("backdrop_32x16.bmp"), kBackdropLoad);
    ASSERT_EQ(Render(*one), QLO_OK);
    ASSERT_EQ(Render(two), QLO_OK);
    RwlCamera* shared = one->view->GetSolidCamera();
    ASSERT_EQ(two.view->GetSolidCamera(), shared);
    EXPECT_EQ(rwlCameraGetBackdrop(shared), two.view->GetBackdropRaster());

    rwlTestClearLog();
    // No request is pending here, as the first render cleared it. The view still has to put its
    // own raster back, because the other view's is on the camera. For the 64 x 48 view the offsets
    // are (800 - 64) / 2 = 368 and (400 - 48) / 2 = 176.
    ASSERT_EQ(Render(*one), QLO_OK);
    EXPECT_EQ(Calls("rwlReadRaster"), 0);
    EXPECT_EQ(rwlCameraGetBackdrop(shared), one->view->GetBackdropRaster());
    // Placed for this view again, not where the other view left it.
    EXPECT_EQ(Placement(), std::vector<std::string>({"rwlCameraSetBackdropOffset(368,176)",
                                                     "rwlCameraPlaceBackdrop(0,0,64,48)"}));
    EXPECT_EQ(Bits(*one), 0);
    // A view without a backdrop takes the other's off the camera.
    SolidView plain(camera.get());
    ASSERT_EQ(Render(plain), QLO_OK);
    EXPECT_EQ(rwlCameraGetBackdrop(shared), nullptr);
}

TEST_F(SolidViews, OnlyARequestTheHostSetDeletesTheBackdropFile) {
    const std::string hostFile = Copy("backdrop_32x16.bmp");
    SetBackdrop(*one, hostFile, kBackdropLoad | kBackdropDeleteFile);
    ASSERT_EQ(Render(*one), QLO_OK);
    EXPECT_NE(one->view->GetBackdropRaster(), nullptr);
    EXPECT_FALSE(Exists(hostFile));

    // The same request read from a stream loads the file and keeps it.
    const std::string streamFile = Copy("backdrop_32x16.bmp");
    // Set but not rendered, so the request is still pending when the view is saved and goes into
    // the stream. The first view must not be rendered again after this: its own request came from
    // the host and would delete the file.
    SetBackdrop(*one, streamFile, kBackdropLoad | kBackdropDeleteFile);
    int32_t size = 0;
    ASSERT_EQ(QLO_ObjectGetSize(session, one->view.get(), &size), QLO_OK);
    std::vector<char> stream(static_cast<size_t>(size));
    ASSERT_EQ(QLO_ObjectSaveMem(session, one->view.get(), stream.data(), size), QLO_OK);
    QLOOBJECT loaded = nullptr;
    ASSERT_EQ(QLO_ObjectLoadMem(session, stream.data(), size, &loaded), QLO_OK);
    SolidView reread(camera.get());
    // The wrapper drops the view it was built with and owns the loaded one instead. The device
    // context, window and camera are then set on the loaded view before it renders.
    reread.view.reset(static_cast<cFilmpack*>(loaded));
    reread.SetInt(PROPERTY_VIEW_DC, static_cast<int32_t>(reread.dc));
    reread.SetInt(PROPERTY_VIEW_WINDOW, 0x51);
    cCamera* eye = camera.get();
    reread.view->SetProperty(PROPERTY_VIEW_CAMERA, &eye, kPointer);
    ASSERT_EQ(Render(reread), QLO_OK);
    EXPECT_NE(reread.view->GetBackdropRaster(), nullptr);
    // The whole request is cleared, including the delete bit that was not carried out.
    EXPECT_EQ(Bits(reread), 0);
    EXPECT_TRUE(Exists(streamFile));
    std::remove(streamFile.c_str());
}

TEST_F(SolidViews, AFileTheEngineCannotReadLeavesNoBackdrop) {
    const std::string path = Copy("backdrop_32x16.bmp");
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << "BM"; } // truncated
    SetBackdrop(*one, path, kBackdropLoad);
    // An unreadable backdrop does not fail the render. The request is cleared all the same, so
    // later renders do not try the file again, and the centre pixel shows that the scene was still
    // drawn.
    ASSERT_EQ(Render(*one), QLO_OK);
    EXPECT_EQ(one->view->GetBackdropRaster(), nullptr);
    EXPECT_EQ(Bits(*one), 0);
    EXPECT_GT(Red(one->Pixel(kWidth / 2, kHeight / 2)), 200);
    std::remove(path.c_str());
}

TEST_F(SolidViews, ThreeViewsShareOneCameraAndStaleViewsNeverUseAGoneOne) {
    // Held by pointer so that each view can be destroyed by itself further down, where the
    // reference count is checked after each one goes.
    auto two = std::make_unique<SolidView>(camera.get());
    auto three = std::make_unique<SolidView>(camera.get());
    rwlTestClearLog();
    for (SolidView* v : {one.get(), two.get(), three.get()})
        ASSERT_EQ(Render(*v), QLO_OK);
    EXPECT_EQ(Calls("rwlCreateCamera"), 1);
    RwlCamera* first = one->view->GetSolidCamera();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(two->view->GetSolidCamera(), first);
    EXPECT_EQ(three->view->GetSolidCamera(), first);
    EXPECT_EQ(SharedCameraReferences(), 3);

    // Destroys the camera although three views still hold its address. The count drops to 0 at
    // once, and the views are left stale until they forget the camera or render again.
    ASSERT_EQ(QLO_CameraDestroySolid(session), QLO_OK);
    EXPECT_EQ(SharedCameraReferences(), 0);
    // A view that forgot its camera takes a new one, never at the old address.
    ASSERT_EQ(QLO_FilmpackCleanSolidCamera(session, one->view.get()), QLO_OK);
    ASSERT_EQ(Render(*one), QLO_OK);
    RwlCamera* fresh = one->view->GetSolidCamera();
    // The old pointer is only compared from here on, never followed. A different address is what
    // lets a stale view tell its camera from the new one.
    EXPECT_NE(fresh, first);
    EXPECT_EQ(SharedCameraReferences(), 1);
    // One that did not forget gives its stale camera back and takes the new one.
    ASSERT_EQ(Render(*two), QLO_OK);
    EXPECT_EQ(two->view->GetSolidCamera(), fresh);
    // Giving the stale camera back must not lower the new camera's count: it goes from 1 to 2, not
    // back to 1.
    EXPECT_EQ(SharedCameraReferences(), 2);
    EXPECT_GT(Red(two->Pixel(kWidth / 2, kHeight / 2)), 200);
    // A stale view picks nothing and, going, leaves the new camera alone.
    three->SetInt(PROPERTY_VIEW_HIT_MODE, HIT_SOLID);
    EXPECT_EQ(scene->HitDetect(three->view.get(), POINT{kWidth / 2, kHeight / 2}), nullptr);
    // The third view never rendered after the camera was destroyed, so it holds no reference to
    // the new one and the count stays at 2.
    three.reset();
    EXPECT_EQ(SharedCameraHandle(), fresh);
    EXPECT_EQ(SharedCameraReferences(), 2);
    two.reset();
    EXPECT_EQ(SharedCameraReferences(), 1);
    // The last reference goes with this view, and the shared camera goes with it.
    one.reset();
    EXPECT_EQ(SharedCameraHandle(), nullptr);
}
